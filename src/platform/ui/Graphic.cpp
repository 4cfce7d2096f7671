/*
 * Looks up the rectangle on each call and fades a copy of the tint, leaving `color` itself
 * unchanged.
 */
#include "platform/ui/Graphic.h"

#include "platform/engine/GameObject.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiQueries.h"

namespace vz::ui {

RectTransform* Graphic::rectTransform() const { return gameObject().GetComponent<RectTransform>(); }

Color Graphic::DrawnColor() const {
    Color c = color;
    c.a *= GroupAlpha(gameObject());
    return c;
}

}  // namespace vz::ui
