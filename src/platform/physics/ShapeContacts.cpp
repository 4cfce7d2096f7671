// Exact contact answers for the simple pairs a trigger meets most: spheres and capsules with each
// other, and a sphere with a box. A hundred animals' senses meet their herd, the trunks around
// them and the pickups every step; Bullet's general pair test (an algorithm looked up, built and
// freed, a manifold, GJK) cost several times what the geometry does.
#include <algorithm>
#include <cmath>

#include "platform/physics/PhysicsInternal.h"

namespace vz::physics::detail {

namespace {

/// A sphere or a capsule as the segment its surface keeps `radius` away from.
struct Swept {
    btVector3 a, b;
    float radius;
};

std::optional<Swept> SweptOf(const ColliderRecord& r, const btTransform& pose) {
    switch (r.desc.kind) {
        case ShapeDesc::Kind::Sphere:
            return Swept{pose.getOrigin(), pose.getOrigin(), r.radius};
        case ShapeDesc::Kind::Capsule: {
            const btVector3 axis = pose.getBasis().getColumn(1) * r.halfSegment;
            return Swept{pose.getOrigin() - axis, pose.getOrigin() + axis, r.radius};
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

float SegmentDistance2(const btVector3& p1, const btVector3& q1, const btVector3& p2,
                       const btVector3& q2) {
    // The closest points s on the first segment and t on the second, each clamped to its
    // segment; the other parameter is then re-solved for the clamped one.
    const btVector3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    const float a = d1.dot(d1), e = d2.dot(d2), f = d2.dot(r);
    constexpr float kTiny = 1e-12f;
    float s = 0, t = 0;
    if (a <= kTiny && e <= kTiny) return r.length2();
    if (a <= kTiny) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        const float c = d1.dot(r);
        if (e <= kTiny) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            const float b = d1.dot(d2);
            const float denom = a * e - b * b;
            // Parallel (or nearly): any s will do, the distance is the same along the overlap.
            s = denom > 1e-6f * a * e ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1) {
                t = 1;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    return ((p1 + d1 * s) - (p2 + d2 * t)).length2();
}

std::optional<bool> PrimitivesTouch(const ColliderRecord& a, const btTransform& pa,
                                    const ColliderRecord& b, const btTransform& pb) {
    const std::optional<Swept> sa = SweptOf(a, pa);
    const std::optional<Swept> sb = SweptOf(b, pb);
    if (sa && sb) {
        const float reach = sa->radius + sb->radius + kTouchSlop;
        return SegmentDistance2(sa->a, sa->b, sb->a, sb->b) <= reach * reach;
    }
    // A sphere and a box: the box's nearest point to the centre, in the box's own axes.
    const bool sphereBox =
        a.desc.kind == ShapeDesc::Kind::Sphere && b.desc.kind == ShapeDesc::Kind::Box;
    const bool boxSphere =
        a.desc.kind == ShapeDesc::Kind::Box && b.desc.kind == ShapeDesc::Kind::Sphere;
    if (!sphereBox && !boxSphere) return std::nullopt;
    const ColliderRecord& sphere = sphereBox ? a : b;
    const ColliderRecord& box = sphereBox ? b : a;
    const btTransform& boxPose = sphereBox ? pb : pa;
    const btVector3 local = boxPose.invXform((sphereBox ? pa : pb).getOrigin());
    const btVector3 e = ToBt(box.halfExtents);
    const btVector3 nearest(std::clamp(local.x(), -e.x(), e.x()),
                            std::clamp(local.y(), -e.y(), e.y()),
                            std::clamp(local.z(), -e.z(), e.z()));
    const float reach = sphere.radius + kTouchSlop;
    return (local - nearest).length2() <= reach * reach;
}

}  // namespace vz::physics::detail
