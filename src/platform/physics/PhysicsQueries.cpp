// Ray casts and overlap spheres. The ground's height fields are walked cell by cell here, not by
// Bullet, so a ray stops at the first cell it hits.
#include <cmath>
#include <limits>

#include "platform/physics/PhysicsInternal.h"

namespace vz::physics {

using detail::BodyRecord;
using detail::ColliderRecord;
using detail::FromBt;
using detail::ToBt;
using detail::TouchCallback;

namespace {

// Answers two questions about the physics world: what a ray meets first, and which colliders a
// sphere touches. Both queries sync the world before they search. A ray is tried against the
// height fields first and each hit shortens it; Bullet then tests what is left through
// RayCallback, which refuses height fields, so a Bullet hit replaces the ground's only when it is
// nearer. The sphere query tries to settle one height field with cheap tests before Bullet's
// contact test, then sorts the colliders found and drops repeats.
constexpr float kMaxRayLength = 100000;
constexpr float kMinSize = 1e-4f;

}  // namespace

// ---- queries --------------------------------------------------------------------------------

namespace {

bool Admits(const ColliderRecord& r, LayerMask mask, QueryTriggers triggers) {
    if (!(mask & LayerBit(r.Layer()))) return false;
    if (triggers == QueryTriggers::Ignore && r.collider->isTrigger()) return false;
    return true;
}

// `distance` runs along the unit ray direction in world metres; `normal` is a unit world vector
// turned against the ray, whichever face was hit.
struct GroundHit {
    float distance;
    Vector3 normal;
};

/// First crossing of a ray with a height field's triangles. Walks the grid cells in the order
/// the ray meets them, so the first cell with a hit ends the walk; Bullet's own walk visits
/// every cell to the end of the ray. `dir` is unit length; distances are world metres.
std::optional<GroundHit> RayHeightField(const ColliderRecord& r, const Vector3& origin,
                                        const Vector3& dir, float maxDistance) {
    const ShapeDesc& d = r.desc;
    const int n = d.resolution;
    // The sample count must match exactly, because vertex() below indexes the array with no bounds
    // check of its own.
    if (!d.heights || n < 2 || d.heights->size() != static_cast<size_t>(n) * static_cast<size_t>(n))
        return std::nullopt;
    const Vector3& s = r.scale;
    if (std::fabs(s.x) < 1e-6f || std::fabs(s.y) < 1e-6f || std::fabs(s.z) < 1e-6f)
        return std::nullopt;
    // Into the grid's unscaled local space; a world metre along `dir` is `v` there.
    const Quaternion inv = glm::inverse(r.rotation);
    // Undoes the pose in reverse: translation, rotation, scale, then the centre, which is itself
    // in unscaled units. `v` is deliberately not normalised, so t stays in world metres: with
    // scale 2 on x, a ray along x has v.x = 0.5, and t = 4 covers 2 local units.
    const Vector3 o = (inv * (origin - r.position)) / s - r.collider->center();
    const Vector3 v = (inv * dir) / s;
    const float sp = d.spacing;
    // In grid units sample (i, j) sits at whole numbers, so the floor of a position gives its
    // cell.
    const float gx = (o.x - d.minX) / sp, gz = (o.z - d.minZ) / sp;
    const float vx = v.x / sp, vz = v.z / sp;
    const float last = static_cast<float>(n - 1);

    float t0 = 0, t1 = maxDistance;
    // Narrows [t0, t1] to the stretch inside the grid on one axis. With g = -2, vg = 0.5 and last
    // = 4 the lines are crossed at t = 4 and t = 12, so a ray of length 10 keeps [4, 10]. A ray
    // parallel to the axis' lines never crosses them and passes only if it starts between them.
    auto clip = [&](float g, float vg) {
        if (std::fabs(vg) < 1e-12f) return g >= 0 && g <= last;
        const float a = (0 - g) / vg, b = (last - g) / vg;
        t0 = std::max(t0, std::min(a, b));
        t1 = std::min(t1, std::max(a, b));
        return t0 <= t1;
    };
    if (!clip(gx, vx) || !clip(gz, vz)) return std::nullopt;

    const float* h = d.heights->data();
    auto vertex = [&](int i, int j) {
        return Vector3(d.minX + static_cast<float>(i) * sp, h[static_cast<size_t>(j) * n + i],
                       d.minZ + static_cast<float>(j) * sp);
    };
    // Both faces count: a ray from below the ground still stops at it.
    auto triangle = [&](const Vector3& a, const Vector3& b, const Vector3& c, float& bestT,
                        Vector3& bestN) {
        // Solves for the crossing with barycentric weights u and w. The small tolerance on both
        // keeps a ray that runs exactly through a shared edge from slipping between the two
        // triangles.
        const Vector3 e1 = b - a, e2 = c - a;
        const Vector3 p = glm::cross(v, e2);
        const float det = glm::dot(e1, p);
        if (std::fabs(det) < 1e-12f) return;
        const float invDet = 1.0f / det;
        const Vector3 q = o - a;
        const float u = glm::dot(q, p) * invDet;
        if (u < -1e-6f || u > 1 + 1e-6f) return;
        const Vector3 qe = glm::cross(q, e1);
        const float w = glm::dot(v, qe) * invDet;
        if (w < -1e-6f || u + w > 1 + 1e-6f) return;
        const float t = glm::dot(e2, qe) * invDet;
        if (t < 0 || t > bestT) return;
        bestT = t;
        // Left unnormalised; a non-zero value doubles as the sign that something was hit.
        bestN = glm::cross(e1, e2);
    };

    // The clamp matters on the far edge: with n = 5 a ray entering at g = 4 would floor to cell 4,
    // but the last cell is 3.
    int i = std::clamp(static_cast<int>(std::floor(gx + vx * t0)), 0, n - 2);
    int j = std::clamp(static_cast<int>(std::floor(gz + vz * t0)), 0, n - 2);
    const int si = vx > 0 ? 1 : -1, sj = vz > 0 ? 1 : -1;
    const float inf = std::numeric_limits<float>::infinity();
    // dti and dtj are the t needed to cross one cell, nextI and nextJ the t of the next grid line
    // on each axis. With gx = 0.25 and vx = 0.5 the first line is met at t = 1.5 and later ones
    // every 2. Infinity keeps an axis the ray does not move along from ever being stepped.
    const float dti = std::fabs(vx) > 1e-12f ? std::fabs(1 / vx) : inf;
    const float dtj = std::fabs(vz) > 1e-12f ? std::fabs(1 / vz) : inf;
    float nextI = std::fabs(vx) > 1e-12f ? (static_cast<float>(vx > 0 ? i + 1 : i) - gx) / vx : inf;
    float nextJ = std::fabs(vz) > 1e-12f ? (static_cast<float>(vz > 0 ? j + 1 : j) - gz) / vz : inf;
    float t = t0;
    while (t <= t1) {
        const float exit = std::min({nextI, nextJ, t1});
        // Skip cells the ray passes wholly above or below.
        const Vector3 a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1),
                      e = vertex(i, j + 1);
        // The ray is straight, so its heights on entering and leaving the cell bound all those
        // between. The slack below keeps a level ray lying on flat ground from being skipped by
        // rounding.
        const float y0 = o.y + v.y * t, y1 = o.y + v.y * exit;
        const float lo = std::min({a.y, b.y, c.y, e.y}), hi = std::max({a.y, b.y, c.y, e.y});
        if (std::max(y0, y1) >= lo - 1e-4f && std::min(y0, y1) <= hi + 1e-4f) {
            // Starting from t1 refuses hits beyond the end of the ray.
            float bestT = t1;
            Vector3 bestN(0);
            // Split along (i, j)-(i+1, j+1), like the terrain mesh.
            triangle(a, c, b, bestT, bestN);
            triangle(a, e, c, bestT, bestN);
            if (bestN != Vector3(0)) {
                // Normals take the inverse scale: a slope with local normal (1, 1, 0) stretched by
                // 2 on x gets (0.5, 1, 0), which leans less, as the flatter slope should.
                Vector3 nw = r.rotation * (bestN / s);
                nw = glm::normalize(nw);
                if (glm::dot(nw, dir) > 0) nw = -nw;
                return GroundHit{bestT, nw};
            }
        }
        if (exit >= t1) break;
        // On a tie, where the ray passes through a grid corner, j steps first and i follows on the
        // next turn with t unchanged.
        if (nextI < nextJ) {
            i += si;
            t = nextI;
            nextI += dti;
        } else {
            j += sj;
            t = nextJ;
            nextJ += dtj;
        }
        if (i < 0 || i > n - 2 || j < 0 || j > n - 2) break;
    }
    return std::nullopt;
}

// Keeps the nearest hit Bullet reports. Filtering has two stages: needsCollision judges whole
// Bullet objects, addSingleResult the single colliders inside a body or group, which are not known
// until one is hit.
struct RayCallback : btCollisionWorld::RayResultCallback {
    RayCallback(const Vector3& o, LayerMask m, QueryTriggers t) : origin(o), mask(m), triggers(t) {}
    Vector3 origin;
    LayerMask mask;
    QueryTriggers triggers;
    ColliderRecord* hit = nullptr;
    btVector3 normal;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o->getUserIndex() == detail::kColliderObject) {
            const auto& r = *static_cast<const ColliderRecord*>(o->getUserPointer());
            if (r.desc.kind == ShapeDesc::Kind::HeightField)
                return false;  // walked by RayHeightField
            // A collider that holds the ray's origin is left out, so a ray cast from inside a
            // shape goes on to what lies beyond it.
            return Admits(r, mask, triggers) && !r.Contains(origin);
        }
        if (o->getUserIndex() == detail::kBodyObject)
            return mask & LayerBit(static_cast<const BodyRecord*>(o->getUserPointer())
                                       ->rigidbody->gameObject()
                                       .layer());
        return o->getUserIndex() ==
               detail::kGroupObject;  // its children are filtered as they are hit
    }

    // Bullet goes on with the fraction returned here, so a refused hit must return the old closest
    // fraction; returning its own would let an ignored shape shorten the ray.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result,
                             bool normalInWorldSpace) override {
        const int child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        ColliderRecord* r = detail::RecordOf(result.m_collisionObject, child);
        if (!r) return m_closestHitFraction;
        if (r->body && r->Contains(origin)) return m_closestHitFraction;
        // A group object passed needsCollision unchecked, so the layer and trigger tests happen
        // here for the child that was hit.
        if (r->group && (!Admits(*r, mask, triggers) || r->Contains(origin)))
            return m_closestHitFraction;
        if (result.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = result.m_hitFraction;
        m_collisionObject = result.m_collisionObject;
        hit = r;
        normal = normalInWorldSpace ? result.m_hitNormalLocal
                                    : result.m_collisionObject->getWorldTransform().getBasis() *
                                          result.m_hitNormalLocal;
        return result.m_hitFraction;
    }
};

}  // namespace

std::optional<RaycastHit> PhysicsWorld::Raycast(const Vector3& origin, const Vector3& direction,
                                                float maxDistance, LayerMask layerMask,
                                                QueryTriggers triggers) {
    const float len = glm::length(direction);
    // The negated comparisons also turn away NaN, and a zero direction would otherwise be divided
    // by below.
    if (!(maxDistance > 0) || !(len > 1e-12f) || !std::isfinite(len)) return std::nullopt;
    Impl& m = *impl_;
    m.SyncAll();
    m.MaybeOptimize();
    const Vector3 dir = direction / len;
    // Shrinks with each ground hit, so after the loop `ground` is the nearest one and no farther
    // ground can replace it.
    float reach = std::min(maxDistance, kMaxRayLength);
    // The ground first: the rest of the world is then only searched up to where it is hit.
    ColliderRecord* ground = nullptr;
    Vector3 groundNormal(0, 1, 0);
    for (ColliderRecord* g : m.grounds) {
        if (!g->standaloneInWorld || !Admits(*g, layerMask, triggers)) continue;
        if (const auto h = RayHeightField(*g, origin, dir, reach)) {
            reach = h->distance;
            ground = g;
            groundNormal = h->normal;
        }
    }
    RaycastHit hit;
    // Ground hit at distance zero leaves no ray to test.
    if (reach > 0) {
        RayCallback cb(origin, layerMask, triggers);
        m.world.rayTest(ToBt(origin), ToBt(origin + dir * reach), cb);
        if (cb.hit) {
            hit.collider = cb.hit->collider;
            hit.shape = cb.hit->shapeIndex;
            // The fraction is of the shortened ray, not of maxDistance: with ground at 40 a
            // fraction of 0.25 means 10 metres.
            hit.distance = cb.m_closestHitFraction * reach;
            hit.point = origin + dir * hit.distance;
            const float nl = static_cast<float>(cb.normal.length());
            hit.normal = nl > 0 ? FromBt(cb.normal) / nl : -dir;
            return hit;
        }
    }
    if (!ground) return std::nullopt;
    hit.collider = ground->collider;
    hit.distance = reach;
    hit.point = origin + dir * reach;
    hit.normal = groundNormal;
    return hit;
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vector3& centre, float radius,
                                                   LayerMask layerMask, QueryTriggers triggers) {
    std::vector<Collider*> out;
    // NaN fails the first test. A radius of zero is allowed and becomes a tiny sphere below.
    if (!(radius >= 0) || !std::isfinite(radius)) return out;
    Impl& m = *impl_;
    m.SyncAll();
    m.MaybeOptimize();
    btSphereShape sphere(std::max(radius, kMinSize));
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(centre)));
    TouchCallback cb(&probe, layerMask, triggers, nullptr);
    // The ground through the sphere's middle is touched for sure: spare Bullet its triangles.
    for (ColliderRecord* g : m.grounds) {
        if (!g->standaloneInWorld || !Admits(*g, layerMask, triggers)) continue;
        // Only one ground can be skipped, so the loop ends at the first one settled either way;
        // one that neither test settles is left to Bullet.
        if (detail::SurfaceThrough(*g, centre, radius)) {
            cb.found.push_back(g);
            cb.skip = g->object.get();
            break;
        }
        if (detail::ClearOfSurface(*g, cb.lo, cb.hi) ||
            detail::SphereClearOfSurface(*g, centre, radius)) {
            cb.skip = g->object.get();
            break;
        }
    }
    m.world.contactTest(&probe, cb);
    out.reserve(cb.found.size());
    for (ColliderRecord* r : cb.found) out.push_back(r->collider);
    // Sorting by serial gives an order that does not depend on where the colliders lie in memory,
    // and puts repeats side by side, which std::unique needs.
    std::sort(out.begin(), out.end(),
              [](const Collider* a, const Collider* b) { return a->serial_ < b->serial_; });
    out.erase(std::unique(out.begin(), out.end()),
              out.end());  // several shapes of one scenery collider
    return out;
}

}  // namespace vz::physics
