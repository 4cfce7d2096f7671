// Fades and locks a whole subtree of UI elements at once: its alpha multiplies down the tree,
// and a group that is not interactable (or lets touches through) does so for everything below.
#pragma once

#include "platform/engine/Component.h"

namespace vz::ui {

class CanvasGroup final : public Component {
  public:
    float alpha = 1;             ///< 0 invisible … 1 opaque; multiplies with the groups above
    bool interactable = true;    ///< false: no button or field below reacts
    bool blocksRaycasts = true;  ///< false: touches pass through the subtree
    bool ignoreParentGroups = false;  ///< the groups above no longer count
};

}  // namespace vz::ui
