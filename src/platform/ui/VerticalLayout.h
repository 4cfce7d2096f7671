// Stacks the active children of its element from the bottom up, newest (last) child lowest,
// each `spacing` canvas units above the next: chat lines pile up under each other this way.
#pragma once

#include "platform/engine/Component.h"

namespace vz::ui {

class VerticalLayout : public Component {
  public:
    float spacing = 28;  ///< canvas units from one line's centre to the next
    float padding = 4;   ///< canvas units kept free at the bottom

    /// Places the children now (also done every frame after the updates).
    void Arrange();
    void LateUpdate() override { Arrange(); }
};

}  // namespace vz::ui
