// The character controller's queries: a capsule swept through the world, the surface under it,
// and the push out of whatever it overlaps.
#include "platform/physics/PhysicsInternal.h"

namespace vz::physics {

using detail::BodyRecord;
using detail::ColliderRecord;
using detail::FromBt;
using detail::ToBt;
using detail::TouchCallback;

namespace {

// The test runs one way: an object that self is parented under does not count as its own and can
// still block it.
bool SameOrBelow(const GameObject& other, const GameObject& self) {
    return other.transform().IsChildOf(self.transform());
}

/// A static group's child that belongs to the moving object itself (or below it).
bool OwnChild(const btCollisionObject* o, int child, const GameObject& self) {
    // Objects outside a group were already judged whole by needsCollision, so they are not refused
    // here.
    if (!detail::GroupOf(o)) return false;
    const ColliderRecord* r = detail::RecordOf(o, child);
    // A child without a record counts as own, so the callers skip it.
    return !r || SameOrBelow(r->gameObject(), self);
}

}  // namespace

namespace {

// Collects the nearest hit that opposes the motion; hit stays empty when nothing qualifies.
struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    SweepCallback(const GameObject& s, const btVector3& d) : self(s), dir(d) {}
    const GameObject& self;
    // Unit direction of travel in world space. Moving along +x, a wall normal of (-1, 0, 0) gives
    // a dot product of -1 and stops the sweep, while a floor normal of (0, 1, 0) gives 0 and is
    // passed over.
    btVector3 dir;
    std::optional<detail::SweepHit> hit;

    // This replaces Bullet's group and mask test, so triggers and the mover's own parts have to be
    // refused by hand.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // One group can hold children of several game objects, so it is let through whole and
        // addSingleResult judges the child that was hit.
        if (detail::GroupOf(o)) return true;
        const GameObject* go = detail::ObjectOf(o);
        if (!go || SameOrBelow(*go, self)) return false;
        // The user pointer is a ColliderRecord only under this index; a body's points to a
        // BodyRecord, so the index must be checked before the cast.
        if (o->getUserIndex() == detail::kColliderObject &&
            static_cast<const ColliderRecord*>(o->getUserPointer())->collider->isTrigger())
            return false;
        return true;
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result,
                             bool normalInWorldSpace) override {
        // dir is in world space, so a normal given in the object's own frame is rotated before the
        // two are compared.
        btVector3 n = normalInWorldSpace
                          ? result.m_hitNormalLocal
                          : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                result.m_hitNormalLocal;
        // Surfaces the capsule slides along or moves away from do not stop it.
        if (n.dot(dir) > -1e-4f) return m_closestHitFraction;
        // Hits can arrive in any order. Only a strictly nearer one replaces the stored hit, so the
        // first of two equal fractions stays.
        if (result.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        const int child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        // This must come before the fraction is lowered, or the mover's own child would hide a
        // wall behind it.
        if (OwnChild(result.m_hitCollisionObject, child, self)) return m_closestHitFraction;
        m_closestHitFraction = result.m_hitFraction;
        const float nl = static_cast<float>(n.length());
        // The fraction is a share of the whole path: 0.25 on a 2 unit sweep means contact after
        // 0.5 units.
        hit = detail::SweepHit{result.m_hitFraction, nl > 0 ? FromBt(n) / nl : Vector3(0, 1, 0),
                               FromBt(result.m_hitPointLocal),
                               detail::RecordOf(result.m_hitCollisionObject, child)};
        return result.m_hitFraction;
    }
};

}  // namespace

// Sweeps the collider's shape, unrotated, between the two given points; the collider's current
// pose plays no part. The shape must be convex, because the cast below is unchecked.
std::optional<detail::SweepHit> PhysicsWorld::Impl::Sweep(const ColliderRecord& self,
                                                          const Vector3& from,
                                                          const Vector3& to) const {
    const Vector3 d = to - from;
    // Moves shorter than about 1e-6 units have no usable direction, and normalizing a zero vector
    // would divide by zero.
    if (glm::dot(d, d) < 1e-12f) return std::nullopt;
    SweepCallback cb(self.gameObject(), ToBt(glm::normalize(d)));
    const btTransform a(btQuaternion::getIdentity(), ToBt(from));
    const btTransform b(btQuaternion::getIdentity(), ToBt(to));
    world.convexSweepTest(static_cast<const btConvexShape*>(self.shape.get()), a, b, cb);
    return cb.hit;
}

// Casts a single ray straight down, not the whole shape, so ground beside the ray is not seen.
// From y = 2 with depth 0.5 it ends at y = 1.5. Only the surface's unit normal comes back, not its
// distance.
std::optional<Vector3> PhysicsWorld::Impl::SurfaceBelow(const ColliderRecord& self,
                                                        const Vector3& from, float depth) const {
    struct Probe : btCollisionWorld::ClosestRayResultCallback {
        Probe(const btVector3& a, const btVector3& b, const GameObject& s)
            : ClosestRayResultCallback(a, b), self(s) {}
        const GameObject& self;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (detail::GroupOf(o)) return true;
            const GameObject* go = detail::ObjectOf(o);
            if (!go || SameOrBelow(*go, self)) return false;
            return !(
                o->getUserIndex() == detail::kColliderObject &&
                static_cast<const ColliderRecord*>(o->getUserPointer())->collider->isTrigger());
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& result,
                                 bool normalInWorldSpace) override {
            const int child =
                result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
            // Keeping the fraction unchanged lets the ray go on to the ground beneath the mover's
            // own child.
            if (OwnChild(result.m_collisionObject, child, self)) return m_closestHitFraction;
            return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
        }
    };
    const btVector3 a = ToBt(from), b = ToBt(from - Vector3(0, depth, 0));
    Probe cb(a, b, self.gameObject());
    world.rayTest(a, b, cb);
    if (!cb.hasHit()) return std::nullopt;
    return glm::normalize(FromBt(cb.m_hitNormalWorld));
}

// Tests the shape at centre through a temporary object that is never added to the world, so the
// collider's registered pose stays untouched. Returns the offset that pushes it out, or zero when
// nothing overlaps.
Vector3 PhysicsWorld::Impl::Penetration(const ColliderRecord& self, const Vector3& centre) {
    btCollisionObject probe;
    probe.setCollisionShape(self.shape.get());
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(centre)));
    struct Deepest : btCollisionWorld::ContactResultCallback {
        const btCollisionObject* probe;
        const GameObject* self;
        // Signed push per axis, built up over the contacts.
        btVector3 push{0, 0, 0};
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (o == probe) return false;
            if (detail::GroupOf(o)) return true;
            const GameObject* go = detail::ObjectOf(o);
            if (!go || SameOrBelow(*go, *self)) return false;
            return !(
                o->getUserIndex() == detail::kColliderObject &&
                static_cast<const ColliderRecord*>(o->getUserPointer())->collider->isTrigger());
        }
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int,
                                 int index0, const btCollisionObjectWrapper* w1, int,
                                 int index1) override {
            // Bullet reports overlap as a negative distance: -0.03 becomes a depth of 0.03.
            // Contacts that merely touch or are still apart are dropped below.
            const float depth = -static_cast<float>(cp.getDistance());
            if (depth <= 0) return 0;
            // The probe may be either side of the pair, and each index belongs to its own side, so
            // object and index are picked together.
            const bool firstIsProbe = w0->getCollisionObject() == probe;
            if (OwnChild(firstIsProbe ? w1->getCollisionObject() : w0->getCollisionObject(),
                         firstIsProbe ? index1 : index0, *self))
                return 0;
            // The normal on B points from B toward A.
            const btVector3 out =
                w0->getCollisionObject() == probe ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
            // Pushes of (0.1, 0, 0) and (0.06, 0.08, 0) give (0.1, 0.08, 0), where a sum would
            // move 0.16 along x. Of two opposing pushes on an axis the larger wins.
            const btVector3 p = out * depth;
            // Keep the largest push along each axis rather than summing overlapping contacts.
            for (int i = 0; i < 3; ++i)
                if (std::fabs(p[i]) > std::fabs(push[i])) push[i] = p[i];
            return 0;
        }
    } cb;
    // Both pointers must be set before contactTest, since needsCollision reads them for the
    // objects it is offered.
    cb.probe = &probe;
    cb.self = &self.gameObject();
    world.contactTest(&probe, cb);
    return FromBt(cb.push);
}

}  // namespace vz::physics
