#include "platform/physics/ForestColliders.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/Scene.h"
#include "platform/physics/HeightFieldCollider.h"
#include "platform/physics/SceneryCollider.h"

namespace vz::physics {

ForestObjects AddForestColliders(Scene& scene, const terrain::Forest& forest,
                                 std::string_view terrainTag, Transform* parent) {
    ForestObjects out;
    // The colliders enter the world together once every object is placed.
    Scene::BuildScope build(scene);
    out.root = &scene.CreateObject("Forest", parent);
    Transform* root = &out.root->transform();

    out.terrain = &scene.CreateObject("Terrain", root);
    out.terrain->tag = std::string(terrainTag);
    out.terrain->AddComponent<HeightFieldCollider>(forest.ground).isStatic = true;

    // The trunk capsule runs from the base to the crown top; its lower cap sinks into the
    // ground, which on a slope is where the base already is.
    std::vector<SceneryShape> trunks;
    trunks.reserve(forest.trees.size());
    for (const terrain::Tree& t : forest.trees) {
        SceneryShape s;
        s.shape.kind = ShapeDesc::Kind::Capsule;
        s.shape.radius = t.trunkRadius;
        s.shape.height = std::max(t.height, 2 * t.trunkRadius);
        s.position = t.position + Vector3(0, 0.5f * s.shape.height, 0);
        s.layer = t.layer;
        trunks.push_back(s);
    }
    out.trees = &scene.CreateObject("Trees", root).AddComponent<SceneryCollider>(std::move(trunks));

    std::vector<SceneryShape> stones;
    stones.reserve(forest.rocks.size());
    for (const terrain::Rock& r : forest.rocks) {
        SceneryShape s;
        s.shape.kind = ShapeDesc::Kind::Box;
        s.shape.halfExtents = r.halfExtents;
        s.position = r.centre;
        s.yawDegrees = r.yawDegrees;
        s.layer = r.layer;
        stones.push_back(s);
    }
    out.rocks = &scene.CreateObject("Rocks", root).AddComponent<SceneryCollider>(std::move(stones));
    return out;
}

}  // namespace vz::physics
