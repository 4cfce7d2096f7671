// The root of a UI tree: lays its rectangle over the whole screen and scales its canvas units
// to pixels. Disabling the component hides the tree and stops its hit tests; the objects stay
// active. A canvas under another canvas only switches its own subtree on and off.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vz::ui {

class Canvas final : public Component {
  public:
    /// Draw and hit-test order among root canvases; higher is on top. Ties: creation order.
    int sortingOrder = 0;
    /// The layout size in canvas units that the scene's numbers are written for.
    Vector2 referenceResolution{1280, 720};
    /// 0 scales with the screen's width, 1 with its height, in between a blend.
    float matchWidthOrHeight = 1;

    /// Pixels per canvas unit for the present screen.
    float scaleFactor() const { return scale_; }
    const Vector2& screenSize() const { return screen_; }
    /// Lays the root rectangle over a screen of this many pixels, keeping every anchored
    /// position in the tree. Sizes below one pixel are refused.
    void SetScreenSize(const Vector2& pixels);
    /// This canvas sits under another one.
    bool nested() const;

    void OnEnable() override;

  private:
    Vector2 screen_{1280, 720};
    float scale_ = 1;
};

}  // namespace vz::ui
