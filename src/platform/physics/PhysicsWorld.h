// One physics world per scene: the colliders of its active objects, its bodies, ray casts and
// overlap tests, and the trigger contacts delivered after each fixed step. Created on first use
// by PhysicsWorld::Of(scene) and destroyed with the scene.
#pragma once

#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/SceneSystem.h"
#include "platform/physics/Layers.h"
#include "platform/physics/RaycastHit.h"

namespace vz {
class Scene;
}

namespace vz::physics {

class Collider;
class Rigidbody;
class CharacterController;

class PhysicsWorld : public SceneSystem {
  public:
    /// Use Of(scene); a scene has at most one world.
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    /// The scene's world, created on first use.
    static PhysicsWorld& Of(Scene& scene);

    /// The first collider along the ray within `maxDistance` metres (direction need not be
    /// unit length; a zero direction or a distance <= 0 finds nothing; an infinite distance is
    /// cut to 100 km). Only colliders whose object's layer is in `layerMask` count. A collider
    /// that contains the origin is not hit (a ray from a player's eyes passes its own capsule).
    [[nodiscard]] std::optional<RaycastHit> Raycast(
        const Vector3& origin, const Vector3& direction,
        float maxDistance = std::numeric_limits<float>::infinity(),
        LayerMask layerMask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::Hit);

    /// Every collider touching the sphere (any part of its surface or volume inside it), each
    /// once, in the order the colliders entered the world. The pointers are this frame's.
    std::vector<Collider*> OverlapSphere(const Vector3& centre, float radius,
                                         LayerMask layerMask = kAllLayers,
                                         QueryTriggers triggers = QueryTriggers::Hit);

    /// Metres per second squared [default (0, -9.81, 0)].
    Vector3 gravity() const;
    void SetGravity(const Vector3& g);

    /// Brings every moving collider and body up to its object's transform. Queries and the
    /// fixed step do this themselves; it is public for code that must see a pose at once.
    void SyncTransforms();

    size_t colliderCount() const;
    size_t bodyCount() const;
    /// Objects Bullet walks each step: bodies, moving colliders, and static scenery gathered
    /// into one object per 128 m square of ground.
    size_t simulatedObjectCount() const;

    /// Moves the bodies one step, then delivers trigger contacts that started in it.
    void FixedStep(float dt) override;

    /// The Bullet side; defined and used only inside the physics module.
    struct Impl;

  private:
    friend class Collider;
    friend class Rigidbody;
    friend class CharacterController;
    void Add(Collider& c);
    void Remove(Collider& c);
    void Rebuild(Collider& c);
    void Add(Rigidbody& b);
    void Remove(Rigidbody& b);
    void Configure(Rigidbody& b);

    std::unique_ptr<Impl> impl_;
};

}  // namespace vz::physics
