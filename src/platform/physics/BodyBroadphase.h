// The world's broadphase: Bullet's two-tree broadphase with every pair search started from a body.
#pragma once

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

namespace vz::physics::detail {

/// Only a body ever pairs with anything (solid colliders pair with bodies alone, triggers with
/// nothing), yet Bullet's own broadphase collides every proxy that moved against both of its
/// trees each step, and moves each such proxy into its moving tree and back out two steps later.
/// With a hundred animals carrying two colliders each about, that was most of a step.
///
/// Here the proxies of bodies (filter group in `seekers`) live in the moving tree and never
/// leave it; every other proxy lives in the fixed tree and is refitted there when it leaves its
/// leaf. A step collides the moving tree against both trees, so its cost follows the number of
/// bodies. Pairs whose boxes no longer overlap are all dropped at the end of the step. Queries
/// (rays, sweeps, contact tests) walk both trees as before and see every proxy.
struct BodyBroadphase : btDbvtBroadphase {
    explicit BodyBroadphase(int seekers) : seekers_(seekers) { m_deferedcollide = true; }

    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax,
                                   int shapeType, void* userPtr, int collisionFilterGroup,
                                   int collisionFilterMask, btDispatcher* dispatcher) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;

    /// Metres a fixed proxy's leaf reaches past its box once the box has left the leaf.
    static constexpr btScalar kLeafPad = 0.25f;

  private:
    int seekers_;
    bool fixedMoved_ = false;  // a fixed proxy was refitted since the last step
};

}  // namespace vz::physics::detail
