// Clips what is drawn under this element to its rectangle: the minimap's large map picture is
// scrolled under a small frame and only the frame's window of it shows.
#pragma once

#include "platform/engine/Component.h"

namespace vz::ui {

class RectMask final : public Component {};

}  // namespace vz::ui
