// Small helpers for scene builders and tests that put UI trees together.
#pragma once

#include <string>

#include "platform/engine/Math.h"

namespace vz {
class GameObject;
class Scene;
}  // namespace vz

namespace vz::ui {

class RectTransform;

/// A root object with a rectangle and a canvas, laid over the scene's screen.
GameObject& CreateCanvas(Scene& scene, std::string name, int sortingOrder = 0);
/// A child element with a rectangle anchored at the parent's centre.
RectTransform& CreateRect(GameObject& parent, std::string name, const Vector2& anchoredPosition,
                          const Vector2& size);

}  // namespace vz::ui
