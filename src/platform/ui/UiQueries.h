// What the tree above an element says about it: shown at all, how opaque, whether it may react.
#pragma once

namespace vz {
class GameObject;
}

namespace vz::ui {

class Canvas;

/// Active in the hierarchy, under at least one canvas, and every canvas on the way enabled.
bool ShownOnCanvas(const GameObject& o);
/// The root canvas the element is drawn on, nullptr when there is none.
Canvas* RootCanvas(const GameObject& o);
/// Product of the alphas of the enabled groups on the element and above it.
float GroupAlpha(const GameObject& o);
/// No enabled group on the element or above it forbids interaction.
bool GroupsAllowInteraction(const GameObject& o);
/// No enabled group on the element or above it lets touches through.
bool GroupsBlockRaycasts(const GameObject& o);

}  // namespace vz::ui
