// What a component implements to receive touches (and the mouse as one more pointer). A press
// goes to the first enabled handler on the touched element or above it; that handler then owns
// the pointer: every move and the release go to it, wherever the finger wanders.
#pragma once

#include "platform/engine/Math.h"

namespace vz::ui {

struct PointerEvent {
    int pointerId = 0;            ///< the finger's id; the mouse is kMousePointerId
    Vector2 position{0, 0};       ///< screen pixels, origin bottom-left
    Vector2 delta{0, 0};          ///< pixels moved since the last event of this pointer
    Vector2 pressPosition{0, 0};  ///< where the press began
    bool overTarget = false;      ///< release: the finger lifted over the handler that owns it
    bool cancelled = false;       ///< release: taken away (the element was hidden), not lifted
};

inline constexpr int kMousePointerId = -1;

class PointerHandler {
  public:
    virtual ~PointerHandler() = default;
    virtual void OnPointerDown(const PointerEvent& /*e*/) {}
    virtual void OnDrag(const PointerEvent& /*e*/) {}
    virtual void OnPointerUp(const PointerEvent& /*e*/) {}
};

}  // namespace vz::ui
