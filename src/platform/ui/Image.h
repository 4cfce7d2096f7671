// A picture on a canvas, tinted by its colour; a filled image shows only part of itself, which
// is how the health, stand-up and healing bars are drawn.
#pragma once

#include "platform/ui/Graphic.h"
#include "platform/ui/Sprite.h"

namespace vz::ui {

class Image final : public Graphic {
  public:
    enum class Type { Simple, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial360 };

    SpriteRef sprite;  ///< none: a plain rectangle of the colour
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    /// Horizontal: 0 fills from the left, 1 from the right; vertical: 0 bottom, 1 top;
    /// radial: 0 from the bottom, 1 right, 2 top, 3 left.
    int fillOrigin = 0;
    bool fillClockwise = true;

    /// Shown part of a filled image, 0..1.
    float fillAmount() const { return fillAmount_; }
    /// Limited to 0..1 (a negative health shows an empty bar); not a number reads as 0.
    void SetFillAmount(float amount);

  private:
    float fillAmount_ = 1;
};

}  // namespace vz::ui
