// Puts the generated forest into a scene's physics: the ground as a height field tagged
// "Terrain", a capsule per trunk and a box per rock, each on its own object and render layer.
// Bushes and grass are walked through and get no collider.
#pragma once

#include <vector>

#include "platform/terrain/Forest.h"

namespace vz {
class GameObject;
class Scene;
class Transform;
}  // namespace vz

namespace vz::physics {

struct ForestObjects {
    GameObject* root = nullptr;     ///< "Forest", parent of everything below
    GameObject* terrain = nullptr;  ///< "Terrain": tag "Terrain", layer 0, HeightFieldCollider
    std::vector<GameObject*> trees; ///< "Tree", one per forest.trees entry, same order, layer 13/14
    std::vector<GameObject*> rocks; ///< "Rock", one per forest.rocks entry, same order, layer 13/14
};

/// Creates the objects (static colliders) under a new "Forest" object under `parent`. The
/// objects are plain scene objects; renderers may be added to them.
ForestObjects AddForestColliders(Scene& scene, const terrain::Forest& forest, Transform* parent = nullptr);

}  // namespace vz::physics
