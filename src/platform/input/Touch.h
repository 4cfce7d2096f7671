// One finger on the screen during one frame.
#pragma once

#include "platform/engine/Math.h"

namespace vz::input {

enum class TouchPhase {
    Began,       ///< put down this frame
    Moved,       ///< moved this frame
    Stationary,  ///< held still this frame
    Ended,       ///< lifted this frame (gone next frame)
    Canceled,    ///< taken away by the system this frame (gone next frame)
};

struct Touch {
    int fingerId = 0;
    Vector2 position{0, 0};       ///< screen pixels, origin bottom-left, y up
    Vector2 deltaPosition{0, 0};  ///< pixels moved since the last frame
    TouchPhase phase = TouchPhase::Began;
};

}  // namespace vz::input
