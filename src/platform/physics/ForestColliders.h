// Puts the generated forest into a scene's physics: the ground as a height field with the tag
// the game gives it, and every trunk (a capsule) and rock (a box) as one shape of a
// SceneryCollider, on the tree's or rock's own layer. Bushes and grass are walked through and get
// no collider.
#pragma once

#include <string_view>

#include "platform/terrain/Forest.h"

namespace vz {
class GameObject;
class Scene;
class Transform;
}  // namespace vz

namespace vz::physics {

class SceneryCollider;

struct ForestObjects {
    GameObject* root = nullptr;     ///< "Forest", parent of everything below
    GameObject* terrain = nullptr;  ///< "Terrain": the given tag, layer 0, HeightFieldCollider
    SceneryCollider* trees =
        nullptr;  ///< on "Trees": shape i is forest.trees[i], on its layer (13/14)
    SceneryCollider* rocks =
        nullptr;  ///< on "Rocks": shape i is forest.rocks[i], on its layer (13/14)
};

/// Creates the objects (static colliders) under a new "Forest" object under `parent`; the
/// ground carries `terrainTag` (game code finds it by that tag).
ForestObjects AddForestColliders(Scene& scene, const terrain::Forest& forest,
                                 std::string_view terrainTag, Transform* parent = nullptr);

}  // namespace vz::physics
