#include "platform/physics/ForestColliders.h"

#include "platform/engine/Scene.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/HeightFieldCollider.h"

namespace vz::physics {

ForestObjects AddForestColliders(Scene& scene, const terrain::Forest& forest, Transform* parent) {
    ForestObjects out;
    // The colliders enter the world together once every object is placed and marked static.
    Scene::BuildScope build(scene);
    out.root = &scene.CreateObject("Forest", parent);
    Transform* root = &out.root->transform();

    out.terrain = &scene.CreateObject("Terrain", root);
    out.terrain->tag = "Terrain";
    out.terrain->AddComponent<HeightFieldCollider>(forest.ground).isStatic = true;

    // The trunk capsule runs from the base to the crown top; its lower cap sinks into the
    // ground, which on a slope is where the base already is.
    out.trees.reserve(forest.trees.size());
    for (const terrain::Tree& t : forest.trees) {
        GameObject& o = scene.CreateObject("Tree", root);
        o.SetLayer(t.layer);
        o.transform().SetLocalPosition(t.position);
        const float height = std::max(t.height, 2 * t.trunkRadius);
        o.AddComponent<CapsuleCollider>(t.trunkRadius, height, Vector3(0, 0.5f * height, 0)).isStatic = true;
        out.trees.push_back(&o);
    }
    out.rocks.reserve(forest.rocks.size());
    for (const terrain::Rock& r : forest.rocks) {
        GameObject& o = scene.CreateObject("Rock", root);
        o.SetLayer(r.layer);
        o.transform().SetLocalPosition(r.centre);
        o.transform().SetLocalEulerAngles(Vector3(0, r.yawDegrees, 0));
        o.AddComponent<BoxCollider>(r.halfExtents * 2.0f).isStatic = true;
        out.rocks.push_back(&o);
    }
    return out;
}

}  // namespace vz::physics
