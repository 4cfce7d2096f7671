// Stacks the active children of its element from the bottom up, newest (last) child lowest, each
// `gap` canvas units above the next: chat lines pile up under each other this way. A child that
// carries a text is made as tall as that text's wrapped rows, so a long line takes two rows
// of room rather than spilling over its neighbours.
#pragma once

#include "platform/engine/Component.h"

namespace vz::ui {

class VerticalLayout : public Component {
  public:
    float gap = 0;          ///< canvas units between one child's box and the next
    float padding = 4;      ///< canvas units kept free at the bottom
    float textMargin = 10;  ///< canvas units a text child takes beyond its rows of letters

    /// Places the children now (also done every frame after the updates).
    void Arrange();
    void LateUpdate() override { Arrange(); }
};

}  // namespace vz::ui
