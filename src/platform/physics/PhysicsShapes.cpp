// Colliders' shapes: what the world builds from a collider's description, where that shape sits,
// and what it contains.
#include <cmath>

#include "platform/physics/PhysicsInternal.h"

namespace vz::physics {

using detail::BodyRecord;
using detail::ColliderRecord;
using detail::FromBt;
using detail::ToBt;
using detail::TouchCallback;

namespace {

// Lower bound for half extents and radii: a collider scaled to zero on an axis still gets a tiny
// solid shape rather than a degenerate one.
constexpr float kMinSize = 1e-4f;

Vector3 Abs(const Vector3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

}  // namespace

// ---- records --------------------------------------------------------------------------------

namespace detail {

// Places the shape from the pose stored in the record, not from the live transform. The offset
// already carries the scale, so it is just rotated here. An upright shape drops the rotation from
// its axes, though its centre still swings round with the object.
btTransform ColliderRecord::ShapeTransform() const {
    const Vector3 origin = position + rotation * offset;
    const Quaternion basis = desc.upright ? Quaternion(1, 0, 0, 0) : rotation;
    return btTransform(ToBt(basis), ToBt(origin));
}

// Finds the shape wherever its owner has it now. A body's child rides on the body's simulated pose
// with its offset in the body's axes; a standalone collider must already have its collision
// object, which AddStandalone creates.
btTransform ColliderRecord::CurrentShapeTransform() const {
    if (body)
        return body->body->getWorldTransform() *
               btTransform(btQuaternion::getIdentity(), ToBt(offset));
    if (group) return ShapeTransform();  // statics never move from where they joined
    return object->getWorldTransform();
}

// Brings the point into the shape's own axes and compares it with the sizes BuildShape stored,
// which have the scale baked in. A point exactly on the surface counts as inside. Height fields
// and meshes are surfaces without an inside, so they answer false.
bool ColliderRecord::Contains(const Vector3& p) const {
    const btVector3 local = CurrentShapeTransform().invXform(ToBt(p));
    switch (desc.kind) {
        case ShapeDesc::Kind::Box:
            return std::fabs(local.x()) <= halfExtents.x && std::fabs(local.y()) <= halfExtents.y &&
                   std::fabs(local.z()) <= halfExtents.z;
        case ShapeDesc::Kind::Sphere:
            return local.length2() <= radius * radius;
        case ShapeDesc::Kind::Capsule: {
            // The nearest point of the capsule's inner segment. With radius 0.5 and halfSegment
            // 0.5, the point (0.3, 0.8, 0) clamps to y = 0.5, and 0.09 + 0.09 = 0.18 is within
            // 0.25.
            const float y = std::clamp(static_cast<float>(local.y()), -halfSegment, halfSegment);
            return (local - btVector3(0, y, 0)).length2() <= radius * radius;
        }
        case ShapeDesc::Kind::HeightField:
        case ShapeDesc::Kind::Mesh:
            return false;
    }
    return false;
}

namespace {

/// Whether `d` is a height field whose grid can be read: at least 2 x 2 samples, all there.
bool GridReadable(const ShapeDesc& d) {
    // The order matters: the pointer is checked before it is followed, and n is known to be at
    // least 2 before it is widened. Multiplying as size_t keeps a large n from overflowing int.
    const int n = d.resolution;
    return d.kind == ShapeDesc::Kind::HeightField && d.heights && n >= 2 &&
           d.heights->size() == static_cast<size_t>(n) * static_cast<size_t>(n);
}

/// A readable height field that is level and scaled positively on every axis, so "above" in
/// the grid means above in the world.
bool GridLevel(const ColliderRecord& ground) {
    // The rotation is compared exactly, so even a slight tilt fails. Callers then get "not known"
    // and fall back on a fuller test.
    const Vector3& s = ground.scale;
    return GridReadable(ground.desc) && ground.rotation == Quaternion(1, 0, 0, 0) && s.x > 1e-6f &&
           s.y > 1e-6f && s.z > 1e-6f;
}

/// The two candidate surface points of a height field under `centre` (one per way of splitting
/// its grid cell), or false off the grid.
bool SurfacePointsUnder(const ColliderRecord& ground, const Vector3& centre, Vector3 (&out)[2]) {
    // Drops along the grid's own vertical axis, which on a tilted field is not the world's. `out`
    // is written only when the result is true.
    const ShapeDesc& d = ground.desc;
    const int n = d.resolution;
    if (!GridReadable(d)) return false;
    const Vector3& s = ground.scale;
    // The scale is divided by below. A mirrored, negative scale is accepted here, unlike in
    // GridLevel.
    if (std::fabs(s.x) < 1e-6f || std::fabs(s.y) < 1e-6f || std::fabs(s.z) < 1e-6f) return false;
    // Into the grid's unscaled local space, as the ray walk does.
    const Vector3 o = (glm::inverse(ground.rotation) * (centre - ground.position)) / s -
                      ground.collider->center();
    const float gx = (o.x - d.minX) / d.spacing, gz = (o.z - d.minZ) / d.spacing;
    // Written as a negation so that NaN is refused too. The upper bound is strict because the
    // cell's far corner is read: with n = 3, gx = 1.9 uses columns 1 and 2, while gx = 2 is off
    // the grid.
    if (!(gx >= 0 && gz >= 0 && gx < static_cast<float>(n - 1) && gz < static_cast<float>(n - 1)))
        return false;
    const int i = static_cast<int>(gx), j = static_cast<int>(gz);
    const float fx = gx - static_cast<float>(i), fz = gz - static_cast<float>(j);
    const float* h = d.heights->data();
    auto at = [&](int di, int dj) {
        return h[static_cast<size_t>(j + dj) * static_cast<size_t>(n) +
                 static_cast<size_t>(i + di)];
    };
    // The cell's corners in order round its edge, so a-c and b-e are its two diagonals.
    const float a = at(0, 0), b = at(1, 0), c = at(1, 1), e = at(0, 1);
    // Each way of splitting picks the triangle holding (fx, fz) and interpolates its plane. The
    // two can differ: with a = c = 0 and b = e = 1, the middle of the cell gives 0 along a-c and 1
    // along b-e.
    const float alongAC =
        fx >= fz ? a + fx * (b - a) + fz * (c - b) : a + fz * (e - a) + fx * (c - e);
    const float alongBE = fx + fz <= 1 ? a + fx * (b - a) + fz * (e - a)
                                       : c + (1 - fx) * (e - c) + (1 - fz) * (b - c);
    const float ys[2] = {alongAC, alongBE};
    for (int k = 0; k < 2; ++k)
        out[k] = ground.position +
                 ground.rotation * ((Vector3(o.x, ys[k], o.z) + ground.collider->center()) * s);
    return true;
}

}  // namespace

// Takes the higher candidate, so a point above the result is above the surface whichever way the
// cell is split. `point.y` has no say: the height may lie above the point. KeepAboveGround relies
// on that to notice a sunken body.
std::optional<float> SurfaceHeightUnder(const ColliderRecord& ground, const Vector3& point) {
    Vector3 p[2];
    if (!GridLevel(ground) || !SurfacePointsUnder(ground, point, p)) return std::nullopt;
    return std::max(p[0].y, p[1].y);
}

// Asks for both candidates inside the shape, so a yes holds for either split. A no proves nothing:
// the surface may still cut the shape away from its centre.
bool SurfaceThrough(const ColliderRecord& ground, const ColliderRecord& shape) {
    Vector3 p[2];
    if (!SurfacePointsUnder(ground, FromBt(shape.CurrentShapeTransform().getOrigin()), p))
        return false;
    return shape.Contains(p[0]) && shape.Contains(p[1]);
}

// The same proof for a bare sphere that has no record.
bool SurfaceThrough(const ColliderRecord& ground, const Vector3& centre, float radius) {
    Vector3 p[2];
    if (!SurfacePointsUnder(ground, centre, p)) return false;
    const float r2 = radius * radius;
    return glm::dot(p[0] - centre, p[0] - centre) <= r2 &&
           glm::dot(p[1] - centre, p[1] - centre) <= r2;
}

// True is proof that the box misses the surface; false means "not known", and the caller must test
// further. The box is compared with the lowest and highest grid samples around it, which bound
// each triangle between them.
bool ClearOfSurface(const ColliderRecord& ground, const btVector3& lo, const btVector3& hi) {
    const ShapeDesc& d = ground.desc;
    const int n = d.resolution;
    if (!GridLevel(ground)) return false;
    const Vector3& s = ground.scale;
    // Where the grid's local zero lands in the world. No rotation enters, because GridLevel has
    // just ruled it out.
    const Vector3 origin = ground.position + ground.collider->center() * s;
    const float x0 = (static_cast<float>(lo.x()) - origin.x) / s.x,
                x1 = (static_cast<float>(hi.x()) - origin.x) / s.x;
    const float z0 = (static_cast<float>(lo.z()) - origin.z) / s.z,
                z1 = (static_cast<float>(hi.z()) - origin.z) / s.z;
    // Sample indices, rounded outwards so that partly covered cells bring all their corners. With
    // spacing 2 and minX 0, a box from x = 3 to 5 takes samples 1 to 3.
    const int i0 = static_cast<int>(std::floor((x0 - d.minX) / d.spacing)),
              i1 = static_cast<int>(std::ceil((x1 - d.minX) / d.spacing));
    const int j0 = static_cast<int>(std::floor((z0 - d.minZ) / d.spacing)),
              j1 = static_cast<int>(std::ceil((z1 - d.minZ) / d.spacing));
    if (i1 < 0 || j1 < 0 || i0 > n - 1 || j0 > n - 1) return true;  // beside the grid
    // Counted before clamping to the grid, so a huge box gives up even if it overlaps just a few
    // cells.
    if ((i1 - i0) * (j1 - j0) > 256) return false;                  // too big to be worth it
    const float* h = d.heights->data();
    // The check for a box beside the grid leaves at least one sample to read, so these infinities
    // are always replaced.
    float minH = INFINITY, maxH = -INFINITY;
    for (int j = std::max(j0, 0); j <= std::min(j1, n - 1); ++j)
        for (int i = std::max(i0, 0); i <= std::min(i1, n - 1); ++i) {
            const float v =
                h[static_cast<size_t>(j) * static_cast<size_t>(n) + static_cast<size_t>(i)];
            minH = std::min(minH, v);
            maxH = std::max(maxH, v);
        }
    // Surfaces closer than the touch slop still count as touching.
    constexpr float kClear = 0.01f;
    // A positive s.y keeps lowest and highest in order. A box wholly beneath the surface is clear
    // as well: with heights 2 to 3 at scale 1, its top must be under 1.99 or its bottom over 3.01.
    const float bottom = origin.y + minH * s.y, top = origin.y + maxH * s.y;
    return static_cast<float>(lo.y()) > top + kClear ||
           static_cast<float>(hi.y()) < bottom - kClear;
}

namespace {

/// Squared distance from `p` to triangle abc (closest point by Voronoi regions).
float PointTriangleDist2(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c) {
    // The dot products d1 to d6 place p along ab and ac as seen from each corner. Corners, then
    // edges, then the face are tried, and the first region that fits gives the closest point.
    const Vector3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    auto d2of = [&](const Vector3& q) { return glm::dot(p - q, p - q); };
    if (d1 <= 0 && d2 <= 0) return d2of(a);
    const Vector3 bp = p - b;
    const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return d2of(b);
    // vc, vb and va are unnormalised barycentric weights of c, b and a; one at or below zero puts
    // p on or beyond the opposite edge. For a = (0,0,0), b = (4,0,0), c = (0,0,4) and p =
    // (1,0,-2), vc = -128 and d1 / (d1 - d3) = 4/16, giving (1,0,0) and a squared distance of 4.
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return d2of(a + ab * (d1 / (d1 - d3)));
    const Vector3 cp = p - c;
    const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return d2of(c);
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return d2of(a + ac * (d2 / (d2 - d6)));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return d2of(b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))));
    // Past the edge tests p lies over the face, so the weights are normalised to sum to one; a's
    // share is implied.
    const float denom = 1.0f / (va + vb + vc);
    return d2of(a + ab * (vb * denom) + ac * (vc * denom));
}

}  // namespace

// Closer than the box test on slopes, since it measures real distances to each nearby triangle.
// Again true is proof and false means "not known".
bool SphereClearOfSurface(const ColliderRecord& ground, const Vector3& centre, float radius) {
    const ShapeDesc& d = ground.desc;
    const int n = d.resolution;
    if (!GridLevel(ground)) return false;
    const Vector3& s = ground.scale;
    const Vector3 origin = ground.position + ground.collider->center() * s;
    const float reach = radius + 0.01f;  // the touch slop and some
    // These are cell indices, not samples, so both ends round down and the last valid one is n -
    // 2. With spacing 1 and minX 0, a centre at 2.5 with reach 0.6 spans 1.9 to 3.1, cells 1 to 3.
    const int i0 =
        static_cast<int>(std::floor(((centre.x - reach - origin.x) / s.x - d.minX) / d.spacing));
    const int i1 =
        static_cast<int>(std::floor(((centre.x + reach - origin.x) / s.x - d.minX) / d.spacing));
    const int j0 =
        static_cast<int>(std::floor(((centre.z - reach - origin.z) / s.z - d.minZ) / d.spacing));
    const int j1 =
        static_cast<int>(std::floor(((centre.z + reach - origin.z) / s.z - d.minZ) / d.spacing));
    if (i1 < 0 || j1 < 0 || i0 > n - 2 || j0 > n - 2) return true;  // beside the grid
    if ((i1 - i0 + 1) * (j1 - j0 + 1) > 64) return false;           // too big to be worth it
    const float* h = d.heights->data();
    auto vertex = [&](int i, int j) {
        return origin +
               Vector3((d.minX + static_cast<float>(i) * d.spacing) * s.x,
                       h[static_cast<size_t>(j) * static_cast<size_t>(n) + static_cast<size_t>(i)] *
                           s.y,
                       (d.minZ + static_cast<float>(j) * d.spacing) * s.z);
    };
    const float r2 = reach * reach;
    for (int j = std::max(j0, 0); j <= std::min(j1, n - 2); ++j)
        for (int i = std::max(i0, 0); i <= std::min(i1, n - 2); ++i) {
            const Vector3 a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1),
                          e = vertex(i, j + 1);
            // Both ways of splitting keep the cell's triangles inside the box of its corners: a
            // sphere that misses the box misses them (an animal's senses ride a hand's breadth
            // over the ground, clear of every cell but the uphill ones and the nearest).
            const Vector3 lo = glm::min(glm::min(a, b), glm::min(c, e)),
                          hi = glm::max(glm::max(a, b), glm::max(c, e));
            // The gap to the box on each axis, zero where the centre lies within its span.
            const Vector3 out = glm::max(glm::max(lo - centre, centre - hi), Vector3(0));
            if (glm::dot(out, out) > r2) continue;
            // Both ways of splitting the cell.
            if (PointTriangleDist2(centre, a, b, c) <= r2 ||
                PointTriangleDist2(centre, a, c, e) <= r2 ||
                PointTriangleDist2(centre, a, b, e) <= r2 ||
                PointTriangleDist2(centre, b, c, e) <= r2)
                return false;
        }
    return true;
}

}  // namespace detail

// BuildShape reads the scale and ShapeTransform the pose, so this runs before both. SyncCollider
// later compares the live transform with these values to detect a move.
void PhysicsWorld::Impl::ReadPose(ColliderRecord& r) {
    const Transform& t = r.gameObject().transform();
    r.position = t.position();
    r.rotation = t.rotation();
    r.scale = t.lossyScale();
}

void PhysicsWorld::Impl::BuildShape(ColliderRecord& r) {
    BuildShape(r, r.collider->Describe(), r.collider->center());
}

// The record's old shape is destroyed on the way, so it must first be out of the world or detached
// from its body, as RemoveStandalone and DetachBodyShapes do. Afterwards the caller puts the
// record back.
void PhysicsWorld::Impl::BuildShape(ColliderRecord& r, const ShapeDesc& desc,
                                    const Vector3& center) {
    r.desc = desc;
    const ShapeDesc& d = r.desc;
    // Sizes use the absolute scale, the offset the signed one: at scale -2 a centre at x = 1 moves
    // to -2 while the shape merely doubles.
    const Vector3 s = Abs(r.scale);
    r.offset = center * r.scale;
    r.concave = false;
    r.mesh.reset();
    std::unique_ptr<btCollisionShape> shape;
    switch (d.kind) {
        case ShapeDesc::Kind::Box: {
            r.halfExtents = glm::max(d.halfExtents * s, Vector3(kMinSize));
            auto box = std::make_unique<btBoxShape>(ToBt(r.halfExtents));
            const float smallest = std::min({r.halfExtents.x, r.halfExtents.y, r.halfExtents.z});
            // A half extent of 0.1 gives a margin of 0.025; from 0.16 upwards it stays at 0.04.
            box->setMargin(std::min(0.04f, 0.25f * smallest));  // keeps the outer size exact
            shape = std::move(box);
            break;
        }
        case ShapeDesc::Kind::Sphere:
            // The largest axis wins, because a sphere cannot be stretched unevenly.
            r.radius = std::max(d.radius * std::max({s.x, s.y, s.z}), kMinSize);
            shape = std::make_unique<btSphereShape>(r.radius);
            break;
        case ShapeDesc::Kind::Capsule: {
            r.radius = std::max(d.radius * std::max(s.x, s.z), kMinSize);
            // The height includes both caps and is never less than they need, so halfSegment
            // cannot go negative. Radius 0.5 and height 2 give 0.5; height 0.6 is raised to 1 and
            // leaves a plain sphere.
            const float total = std::max(d.height * s.y, 2 * r.radius);
            r.halfSegment = 0.5f * total - r.radius;
            shape = std::make_unique<btCapsuleShape>(r.radius, 2 * r.halfSegment);
            break;
        }
        case ShapeDesc::Kind::HeightField: {
            // Set before the data is checked, so even an empty height field is kept off bodies and
            // out of the static groups.
            r.concave = true;
            const int n = d.resolution;
            if (!d.heights || n < 2 ||
                d.heights->size() != static_cast<size_t>(n) * static_cast<size_t>(n)) {
                // An empty shape rather than none: AddStandalone hands the shape to Bullet without
                // checking it.
                shape = std::make_unique<btEmptyShape>();
                break;
            }
            // Bullet centres the grid on its bounding box; the record's offset puts it back.
            auto hf = std::make_unique<btHeightfieldTerrainShape>(
                n, n, d.heights->data(), d.minHeight, d.maxHeight, 1, true);
            // The grid is created with unit spacing, so the real spacing enters through the
            // scaling.
            hf->setLocalScaling(btVector3(d.spacing * s.x, s.y, d.spacing * s.z));
            // Computed from the heights as they are now; editing them in place calls for a
            // rebuild.
            hf->buildAccelerator();
            // With n = 5, spacing 2 and minX = -4, half is 4 and the grid's middle falls at x = 0.
            const float half = 0.5f * static_cast<float>(n - 1) * d.spacing;
            r.offset +=
                Vector3(d.minX + half, 0.5f * (d.minHeight + d.maxHeight), d.minZ + half) * r.scale;
            shape = std::move(hf);
            break;
        }
        case ShapeDesc::Kind::Mesh: {
            r.concave = true;
            if (!d.vertices || !d.indices || d.indices->empty()) {
                shape = std::make_unique<btEmptyShape>();
                break;
            }
            // Bullet reads these arrays in place instead of copying them, so they must outlive the
            // shape.
            auto mesh = std::make_unique<btTriangleIndexVertexArray>(
                static_cast<int>(d.indices->size() / 3), const_cast<int*>(d.indices->data()),
                static_cast<int>(3 * sizeof(int32_t)), static_cast<int>(d.vertices->size()),
                const_cast<btScalar*>(&(*d.vertices)[0].x), static_cast<int>(sizeof(Vector3)));
            // Must come before the next line, which builds its tree from the scaled vertices.
            mesh->setScaling(ToBt(s));
            shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
            // The shape holds just a raw pointer to the mesh, so the record keeps it alive.
            r.mesh = std::move(mesh);
            break;
        }
    }
    r.shape = std::move(shape);
}

}  // namespace vz::physics
