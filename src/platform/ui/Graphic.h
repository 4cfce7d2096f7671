// Base of everything drawn on a canvas (images, texts): a tint colour and whether touches stop
// on it. The element's rectangle is the RectTransform on the same object.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vz::ui {

class RectTransform;

class Graphic : public Component {
  public:
    Color color = colors::white;
    /// Touches stop on this element (and reach the handler on it or above it).
    bool raycastTarget = true;

    RectTransform* rectTransform() const;
    /// The colour as drawn: the tint with its alpha times the groups' alpha above.
    Color DrawnColor() const;
};

}  // namespace vz::ui
