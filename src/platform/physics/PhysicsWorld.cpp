// The scene's Bullet world: registration of colliders and bodies, pose sync, queries, the fixed
// step and trigger contacts.
#include "platform/physics/PhysicsWorld.h"

#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/physics/PhysicsInternal.h"

namespace vz::physics {

using detail::BodyRecord;
using detail::ColliderRecord;
using detail::FromBt;
using detail::ToBt;

namespace {

constexpr float kMaxRayLength = 100000;
/// Shapes closer than this count as touching (contact normals and depths carry ~0.1 mm noise).
constexpr float kTouchSlop = 0.001f;
constexpr float kMinSize = 1e-4f;

Vector3 Abs(const Vector3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

uint64_t PairKey(uint32_t a, uint32_t b) {
    if (a > b) std::swap(a, b);
    return (static_cast<uint64_t>(a) << 32) | b;
}

bool SameOrBelow(const GameObject& other, const GameObject& self) {
    return other.transform().IsChildOf(self.transform());
}

}  // namespace

// ---- records --------------------------------------------------------------------------------

namespace detail {

btTransform ColliderRecord::ShapeTransform() const {
    const Vector3 origin = position + rotation * offset;
    const Quaternion basis = desc.upright ? Quaternion(1, 0, 0, 0) : rotation;
    return btTransform(ToBt(basis), ToBt(origin));
}

btTransform ColliderRecord::CurrentShapeTransform() const {
    if (body) return body->body->getWorldTransform() * btTransform(btQuaternion::getIdentity(), ToBt(offset));
    return object->getWorldTransform();
}

bool ColliderRecord::Contains(const Vector3& p) const {
    const btVector3 local = CurrentShapeTransform().invXform(ToBt(p));
    switch (desc.kind) {
        case ShapeDesc::Kind::Box:
            return std::fabs(local.x()) <= halfExtents.x && std::fabs(local.y()) <= halfExtents.y &&
                   std::fabs(local.z()) <= halfExtents.z;
        case ShapeDesc::Kind::Sphere:
            return local.length2() <= radius * radius;
        case ShapeDesc::Kind::Capsule: {
            const float y = std::clamp(static_cast<float>(local.y()), -halfSegment, halfSegment);
            return (local - btVector3(0, y, 0)).length2() <= radius * radius;
        }
        case ShapeDesc::Kind::HeightField:
        case ShapeDesc::Kind::Mesh:
            return false;
    }
    return false;
}

}  // namespace detail

// ---- the world ------------------------------------------------------------------------------

PhysicsWorld::Impl::Impl(Scene& s) : scene(s) {
    world.setGravity(btVector3(0, -9.81f, 0));
    // Scenery never moves; what does is pushed to the broadphase by SyncCollider.
    world.setForceUpdateAllAabbs(false);
}

PhysicsWorld::Impl::~Impl() {
    for (auto& b : bodies) {
        DetachBodyShapes(*b);
        b->rigidbody->record_ = nullptr;
        b->rigidbody->world_ = nullptr;
    }
    for (auto& r : colliders) {
        if (r->standaloneInWorld) world.removeCollisionObject(r->object.get());
        r->collider->record_ = nullptr;
        r->collider->world_ = nullptr;
    }
}

PhysicsWorld::PhysicsWorld(Scene& scene) : impl_(std::make_unique<Impl>(scene)) {}
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::Of(Scene& scene) { return scene.AddSystem<PhysicsWorld>(scene); }

Vector3 PhysicsWorld::gravity() const { return FromBt(impl_->world.getGravity()); }
void PhysicsWorld::SetGravity(const Vector3& g) { impl_->world.setGravity(ToBt(g)); }
size_t PhysicsWorld::colliderCount() const { return impl_->colliders.size(); }
size_t PhysicsWorld::bodyCount() const { return impl_->bodies.size(); }

void PhysicsWorld::Impl::RefreshLists() {
    if (!listsDirty) return;
    listsDirty = false;
    movers.clear();
    triggers.clear();
    grounds.clear();
    for (auto& r : colliders) {
        if (r->body) continue;
        if (!r->collider->isStatic) movers.push_back(r.get());
        if (r->collider->isTrigger()) triggers.push_back(r.get());
        if (r->desc.kind == ShapeDesc::Kind::HeightField) grounds.push_back(r.get());
    }
    std::sort(triggers.begin(), triggers.end(),
              [](const ColliderRecord* a, const ColliderRecord* b) { return a->collider->serial_ < b->collider->serial_; });
}

void PhysicsWorld::Impl::MaybeOptimize() {
    // Thousands of trunks inserted one by one leave the tree lopsided; rebalance once after a
    // bulk load rather than paying for it on every ray.
    if (addsSinceOptimize < 256) return;
    addsSinceOptimize = 0;
    broadphase.optimize();
}

void PhysicsWorld::Impl::ReadPose(ColliderRecord& r) {
    const Transform& t = r.gameObject().transform();
    r.position = t.position();
    r.rotation = t.rotation();
    r.scale = t.lossyScale();
}

void PhysicsWorld::Impl::BuildShape(ColliderRecord& r) {
    r.desc = r.collider->Describe();
    const ShapeDesc& d = r.desc;
    const Vector3 s = Abs(r.scale);
    r.offset = r.collider->center() * r.scale;
    r.concave = false;
    r.mesh.reset();
    std::unique_ptr<btCollisionShape> shape;
    switch (d.kind) {
        case ShapeDesc::Kind::Box: {
            r.halfExtents = glm::max(d.halfExtents * s, Vector3(kMinSize));
            auto box = std::make_unique<btBoxShape>(ToBt(r.halfExtents));
            const float smallest = std::min({r.halfExtents.x, r.halfExtents.y, r.halfExtents.z});
            box->setMargin(std::min(0.04f, 0.25f * smallest));  // keeps the outer size exact
            shape = std::move(box);
            break;
        }
        case ShapeDesc::Kind::Sphere:
            r.radius = std::max(d.radius * std::max({s.x, s.y, s.z}), kMinSize);
            shape = std::make_unique<btSphereShape>(r.radius);
            break;
        case ShapeDesc::Kind::Capsule: {
            r.radius = std::max(d.radius * std::max(s.x, s.z), kMinSize);
            const float total = std::max(d.height * s.y, 2 * r.radius);
            r.halfSegment = 0.5f * total - r.radius;
            shape = std::make_unique<btCapsuleShape>(r.radius, 2 * r.halfSegment);
            break;
        }
        case ShapeDesc::Kind::HeightField: {
            r.concave = true;
            const int n = d.resolution;
            if (!d.heights || n < 2 || d.heights->size() != static_cast<size_t>(n) * static_cast<size_t>(n)) {
                shape = std::make_unique<btEmptyShape>();
                break;
            }
            // Bullet centres the grid on its bounding box; the record's offset puts it back.
            auto hf = std::make_unique<btHeightfieldTerrainShape>(n, n, d.heights->data(), d.minHeight,
                                                                  d.maxHeight, 1, true);
            hf->setLocalScaling(btVector3(d.spacing * s.x, s.y, d.spacing * s.z));
            hf->buildAccelerator();
            const float half = 0.5f * static_cast<float>(n - 1) * d.spacing;
            r.offset += Vector3(d.minX + half, 0.5f * (d.minHeight + d.maxHeight), d.minZ + half) * r.scale;
            shape = std::move(hf);
            break;
        }
        case ShapeDesc::Kind::Mesh: {
            r.concave = true;
            if (!d.vertices || !d.indices || d.indices->empty()) {
                shape = std::make_unique<btEmptyShape>();
                break;
            }
            auto mesh = std::make_unique<btTriangleIndexVertexArray>(
                static_cast<int>(d.indices->size() / 3), const_cast<int*>(d.indices->data()),
                static_cast<int>(3 * sizeof(int32_t)), static_cast<int>(d.vertices->size()),
                const_cast<btScalar*>(&(*d.vertices)[0].x), static_cast<int>(sizeof(Vector3)));
            mesh->setScaling(ToBt(s));
            shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
            r.mesh = std::move(mesh);
            break;
        }
    }
    r.shape = std::move(shape);
}

void PhysicsWorld::Impl::AddStandalone(ColliderRecord& r) {
    if (!r.object) {
        r.object = std::make_unique<btCollisionObject>();
        r.object->setUserPointer(&r);
        r.object->setUserIndex(detail::kColliderObject);
    }
    r.object->setCollisionShape(r.shape.get());
    r.object->setWorldTransform(r.ShapeTransform());
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (r.collider->isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    r.object->setCollisionFlags(flags);
    // Asleep like Bullet's own static bodies: the world then skips its bounding box each step.
    r.object->forceActivationState(ISLAND_SLEEPING);
    if (r.collider->isTrigger())
        world.addCollisionObject(r.object.get(), detail::kTriggerGroup, 0);
    else
        world.addCollisionObject(r.object.get(), detail::kSolidGroup, detail::kDynamicGroup);
    r.standaloneInWorld = true;
    ++addsSinceOptimize;
    if (!r.collider->isTrigger()) {
        btVector3 lo, hi;
        r.object->getCollisionShape()->getAabb(r.object->getWorldTransform(), lo, hi);
        WakeBodiesNear(lo, hi);
    }
}

void PhysicsWorld::Impl::RemoveStandalone(ColliderRecord& r) {
    if (!r.standaloneInWorld) return;
    btVector3 lo, hi;
    r.object->getCollisionShape()->getAabb(r.object->getWorldTransform(), lo, hi);
    world.removeCollisionObject(r.object.get());
    r.standaloneInWorld = false;
    // Whatever rested on it must fall now.
    if (!r.collider->isTrigger()) WakeBodiesNear(lo, hi);
}

void PhysicsWorld::Impl::PlaceStandalone(ColliderRecord& r) {
    btVector3 lo0, hi0;
    r.object->getCollisionShape()->getAabb(r.object->getWorldTransform(), lo0, hi0);
    r.object->setWorldTransform(r.ShapeTransform());
    world.updateSingleAabb(r.object.get());
    if (!r.collider->isTrigger()) {
        btVector3 lo, hi;
        r.object->getCollisionShape()->getAabb(r.object->getWorldTransform(), lo, hi);
        lo.setMin(lo0);
        hi.setMax(hi0);
        WakeBodiesNear(lo, hi);
    }
}

bool PhysicsWorld::Impl::SyncCollider(ColliderRecord& r) {
    if (!r.standaloneInWorld) return false;
    const Transform& t = r.gameObject().transform();
    const Vector3 scale = t.lossyScale();
    if (scale != r.scale) {
        RemoveStandalone(r);
        ReadPose(r);
        BuildShape(r);
        AddStandalone(r);
        return true;
    }
    const Vector3 p = t.position();
    const Quaternion q = t.rotation();
    if (p == r.position && q == r.rotation) return false;
    r.position = p;
    r.rotation = q;
    PlaceStandalone(r);
    return true;
}

void PhysicsWorld::Impl::SyncBody(BodyRecord& b) {
    const Transform& t = b.rigidbody->transform();
    const Vector3 p = t.position();
    const Quaternion q = t.rotation();
    if (p == b.position && q == b.rotation) return;
    // Game code placed the object: the body jumps there and keeps its velocity.
    b.position = p;
    b.rotation = q;
    const btTransform pose(ToBt(q), ToBt(p));
    b.body->setWorldTransform(pose);
    b.body->setInterpolationWorldTransform(pose);
    b.body->activate(true);
    world.updateSingleAabb(b.body.get());
}

void PhysicsWorld::Impl::SyncAll() {
    RefreshLists();
    for (ColliderRecord* r : movers) SyncCollider(*r);
    for (auto& b : bodies) SyncBody(*b);
}

void PhysicsWorld::Impl::WakeBodiesNear(const btVector3& lo, const btVector3& hi) {
    const btVector3 pad(0.05f, 0.05f, 0.05f);
    for (auto& b : bodies) {
        if (b->body->isActive()) continue;
        btVector3 blo, bhi;
        b->body->getAabb(blo, bhi);
        if (TestAabbAgainstAabb2(lo - pad, hi + pad, blo, bhi)) b->body->activate(true);
    }
}

void PhysicsWorld::Impl::ForgetPairs(uint32_t serial) {
    touching.erase(std::remove_if(touching.begin(), touching.end(),
                                  [serial](uint64_t k) {
                                      return static_cast<uint32_t>(k >> 32) == serial ||
                                             static_cast<uint32_t>(k) == serial;
                                  }),
                   touching.end());
}

// ---- bodies ---------------------------------------------------------------------------------

void PhysicsWorld::Impl::DetachBodyShapes(BodyRecord& b) {
    if (b.body->isInWorld()) world.removeRigidBody(b.body.get());
    while (b.compound->getNumChildShapes() > 0) b.compound->removeChildShapeByIndex(b.compound->getNumChildShapes() - 1);
    b.body->setCollisionShape(b.compound.get());
}

void PhysicsWorld::Impl::RebuildBody(BodyRecord& b) {
    // Out of the world while its shape changes: the broadphase keeps per-shape pair state.
    DetachBodyShapes(b);
    // Bullet clamps fast motion (continuous collision) only for convex shapes, so a body of
    // one centred collider uses that shape itself; anything else goes into the compound.
    const bool direct = b.children.size() == 1 && b.children[0]->offset == Vector3(0);
    for (size_t i = 0; i < b.children.size(); ++i) {
        ColliderRecord& c = *b.children[i];
        c.childIndex = static_cast<int>(i);
        if (!direct) b.compound->addChildShape(btTransform(btQuaternion::getIdentity(), ToBt(c.offset)), c.shape.get());
    }
    btCollisionShape* shape = direct ? b.children[0]->shape.get() : b.compound.get();
    b.body->setCollisionShape(shape);
    const float mass = std::max(b.rigidbody->mass(), 1e-4f);
    btVector3 inertia(0.1f * mass, 0.1f * mass, 0.1f * mass);
    if (!b.children.empty()) {
        if (!direct) b.compound->recalculateLocalAabb();
        shape->calculateLocalInertia(mass, inertia);
        // A fast, small body (a flare) would pass through a trunk between two steps.
        btVector3 lo, hi;
        shape->getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 e = hi - lo;
        const float smallest = std::max(std::min({e.x(), e.y(), e.z()}), 0.01f);
        b.body->setCcdMotionThreshold(0.5f * smallest);
        b.body->setCcdSweptSphereRadius(0.4f * smallest);
    } else {
        b.body->setCcdMotionThreshold(0);
    }
    b.body->setMassProps(mass, inertia);
    b.body->updateInertiaTensor();
    if (b.inWorld) world.addRigidBody(b.body.get(), detail::kDynamicGroup, detail::kSolidGroup | detail::kDynamicGroup);
}

void PhysicsWorld::Impl::Absorb(BodyRecord& b, ColliderRecord& r) {
    RemoveStandalone(r);
    ForgetPairs(r.collider->serial_);
    r.body = &b;
    b.children.push_back(&r);
    listsDirty = true;
}

// ---- registration (called by the components) ------------------------------------------------

void PhysicsWorld::Add(Collider& c) {
    Impl& m = *impl_;
    if (c.record_) return;
    if (c.serial_ == 0) c.serial_ = m.nextSerial++;
    auto rec = std::make_unique<ColliderRecord>();
    ColliderRecord& r = *rec;
    r.collider = &c;
    m.ReadPose(r);
    m.BuildShape(r);
    c.record_ = &r;
    c.world_ = this;
    m.colliders.push_back(std::move(rec));
    m.listsDirty = true;

    Rigidbody* rb = c.gameObject().GetComponent<Rigidbody>();
    if (rb && rb->record_ && !c.isTrigger() && !r.concave) {
        m.Absorb(*rb->record_, r);
        m.RebuildBody(*rb->record_);
        return;
    }
    if (rb && rb->record_ && r.concave)
        c.log().Warning("physics: '" + c.gameObject().name + "': a mesh or height field cannot move with a body; it stays where it is");
    m.AddStandalone(r);
}

void PhysicsWorld::Remove(Collider& c) {
    Impl& m = *impl_;
    ColliderRecord* r = c.record_;
    if (!r) return;
    if (r->body) {
        BodyRecord& b = *r->body;
        b.children.erase(std::remove(b.children.begin(), b.children.end(), r), b.children.end());
        r->body = nullptr;
        m.RebuildBody(b);
    } else {
        m.RemoveStandalone(*r);
    }
    m.ForgetPairs(c.serial_);
    c.record_ = nullptr;
    c.world_ = nullptr;
    m.colliders.erase(std::find_if(m.colliders.begin(), m.colliders.end(),
                                   [r](const auto& p) { return p.get() == r; }));
    m.listsDirty = true;
}

void PhysicsWorld::Rebuild(Collider& c) {
    Impl& m = *impl_;
    ColliderRecord* r = c.record_;
    if (!r) return;
    if (r->body) {
        BodyRecord& b = *r->body;
        if (c.isTrigger()) {
            // A trigger does not move with the body's compound: it follows the object by itself.
            b.children.erase(std::remove(b.children.begin(), b.children.end(), r), b.children.end());
            r->body = nullptr;
            m.RebuildBody(b);
            m.ReadPose(*r);
            m.BuildShape(*r);
            m.AddStandalone(*r);
        } else {
            // Children are posed relative to the body; the object's scale is baked in. The
            // body lets go of the old shape before it is replaced.
            m.DetachBodyShapes(b);
            r->scale = c.transform().lossyScale();
            m.BuildShape(*r);
            m.RebuildBody(b);
        }
    } else {
        m.RemoveStandalone(*r);
        m.ReadPose(*r);
        m.BuildShape(*r);
        Rigidbody* rb = c.gameObject().GetComponent<Rigidbody>();
        if (rb && rb->record_ && !c.isTrigger() && !r->concave) {
            m.Absorb(*rb->record_, *r);
            m.RebuildBody(*rb->record_);
        } else {
            m.AddStandalone(*r);
        }
    }
    m.listsDirty = true;
}

void PhysicsWorld::Add(Rigidbody& rb) {
    Impl& m = *impl_;
    if (rb.record_) return;
    auto rec = std::make_unique<BodyRecord>();
    BodyRecord& b = *rec;
    b.rigidbody = &rb;
    b.compound = std::make_unique<btCompoundShape>(false);
    btRigidBody::btRigidBodyConstructionInfo info(std::max(rb.mass(), 1e-4f), nullptr, b.compound.get());
    b.body = std::make_unique<btRigidBody>(info);
    b.body->setUserPointer(&b);
    b.body->setUserIndex(detail::kBodyObject);
    const Transform& t = rb.transform();
    b.position = t.position();
    b.rotation = t.rotation();
    b.body->setWorldTransform(btTransform(ToBt(b.rotation), ToBt(b.position)));
    b.body->setInterpolationWorldTransform(b.body->getWorldTransform());
    rb.record_ = &b;
    rb.world_ = this;

    for (auto& r : m.colliders)
        if (&r->gameObject() == &rb.gameObject() && !r->body && !r->collider->isTrigger() && !r->concave) {
            m.Absorb(b, *r);  // out of the world before its shape is replaced
            r->scale = t.lossyScale();
            m.BuildShape(*r);
        }
    b.inWorld = true;
    m.RebuildBody(b);
    m.bodies.push_back(std::move(rec));
    Configure(rb);

    if (rb.pendingImpulse_ != Vector3(0)) b.body->applyCentralImpulse(ToBt(rb.pendingImpulse_));
    if (rb.pendingTorqueImpulse_ != Vector3(0)) b.body->applyTorqueImpulse(ToBt(rb.pendingTorqueImpulse_));
    rb.pendingImpulse_ = rb.pendingTorqueImpulse_ = Vector3(0);
    b.body->activate(true);
}

void PhysicsWorld::Remove(Rigidbody& rb) {
    Impl& m = *impl_;
    BodyRecord* b = rb.record_;
    if (!b) return;
    b->inWorld = false;
    m.DetachBodyShapes(*b);
    // The colliders stay where the body left them and go back to following the transform.
    for (ColliderRecord* r : b->children) {
        r->body = nullptr;
        r->childIndex = -1;
        m.ReadPose(*r);
        m.BuildShape(*r);
        m.AddStandalone(*r);
    }
    rb.record_ = nullptr;
    rb.world_ = nullptr;
    m.bodies.erase(std::find_if(m.bodies.begin(), m.bodies.end(), [b](const auto& p) { return p.get() == b; }));
    m.listsDirty = true;
}

void PhysicsWorld::Configure(Rigidbody& rb) {
    BodyRecord* b = rb.record_;
    if (!b) return;
    btRigidBody& body = *b->body;
    impl_->RebuildBody(*b);  // mass may have changed
    if (rb.useGravity()) {
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(impl_->world.getGravity());
    } else {
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(btVector3(0, 0, 0));
    }
    body.setDamping(rb.drag(), rb.angularDrag());
    body.activate(true);
}

void PhysicsWorld::SyncTransforms() { impl_->SyncAll(); }

// ---- queries --------------------------------------------------------------------------------

namespace {

bool Admits(const ColliderRecord& r, LayerMask mask, QueryTriggers triggers) {
    if (!(mask & LayerBit(r.gameObject().layer()))) return false;
    if (triggers == QueryTriggers::Ignore && r.collider->isTrigger()) return false;
    return true;
}

struct GroundHit {
    float distance;
    Vector3 normal;
};

/// First crossing of a ray with a height field's triangles. Walks the grid cells in the order
/// the ray meets them, so the first cell with a hit ends the walk; Bullet's own walk visits
/// every cell to the end of the ray. `dir` is unit length; distances are world metres.
std::optional<GroundHit> RayHeightField(const ColliderRecord& r, const Vector3& origin, const Vector3& dir, float maxDistance) {
    const ShapeDesc& d = r.desc;
    const int n = d.resolution;
    if (!d.heights || n < 2 || d.heights->size() != static_cast<size_t>(n) * static_cast<size_t>(n)) return std::nullopt;
    const Vector3& s = r.scale;
    if (std::fabs(s.x) < 1e-6f || std::fabs(s.y) < 1e-6f || std::fabs(s.z) < 1e-6f) return std::nullopt;
    // Into the grid's unscaled local space; a world metre along `dir` is `v` there.
    const Quaternion inv = glm::inverse(r.rotation);
    const Vector3 o = (inv * (origin - r.position)) / s - r.collider->center();
    const Vector3 v = (inv * dir) / s;
    const float sp = d.spacing;
    const float gx = (o.x - d.minX) / sp, gz = (o.z - d.minZ) / sp;
    const float vx = v.x / sp, vz = v.z / sp;
    const float last = static_cast<float>(n - 1);

    float t0 = 0, t1 = maxDistance;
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
        return Vector3(d.minX + static_cast<float>(i) * sp, h[static_cast<size_t>(j) * n + i], d.minZ + static_cast<float>(j) * sp);
    };
    // Both faces count: a ray from below the ground still stops at it.
    auto triangle = [&](const Vector3& a, const Vector3& b, const Vector3& c, float& bestT, Vector3& bestN) {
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
        bestN = glm::cross(e1, e2);
    };

    int i = std::clamp(static_cast<int>(std::floor(gx + vx * t0)), 0, n - 2);
    int j = std::clamp(static_cast<int>(std::floor(gz + vz * t0)), 0, n - 2);
    const int si = vx > 0 ? 1 : -1, sj = vz > 0 ? 1 : -1;
    const float inf = std::numeric_limits<float>::infinity();
    const float dti = std::fabs(vx) > 1e-12f ? std::fabs(1 / vx) : inf;
    const float dtj = std::fabs(vz) > 1e-12f ? std::fabs(1 / vz) : inf;
    float nextI = std::fabs(vx) > 1e-12f ? (static_cast<float>(vx > 0 ? i + 1 : i) - gx) / vx : inf;
    float nextJ = std::fabs(vz) > 1e-12f ? (static_cast<float>(vz > 0 ? j + 1 : j) - gz) / vz : inf;
    float t = t0;
    while (t <= t1) {
        const float exit = std::min({nextI, nextJ, t1});
        // Skip cells the ray passes wholly above or below.
        const Vector3 a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1), e = vertex(i, j + 1);
        const float y0 = o.y + v.y * t, y1 = o.y + v.y * exit;
        const float lo = std::min({a.y, b.y, c.y, e.y}), hi = std::max({a.y, b.y, c.y, e.y});
        if (std::max(y0, y1) >= lo - 1e-4f && std::min(y0, y1) <= hi + 1e-4f) {
            float bestT = t1;
            Vector3 bestN(0);
            // Split along (i, j)-(i+1, j+1), like the terrain mesh.
            triangle(a, c, b, bestT, bestN);
            triangle(a, e, c, bestT, bestN);
            if (bestN != Vector3(0)) {
                Vector3 nw = r.rotation * (bestN / s);
                nw = glm::normalize(nw);
                if (glm::dot(nw, dir) > 0) nw = -nw;
                return GroundHit{bestT, nw};
            }
        }
        if (exit >= t1) break;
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
            if (r.desc.kind == ShapeDesc::Kind::HeightField) return false;  // walked by RayHeightField
            return Admits(r, mask, triggers) && !r.Contains(origin);
        }
        if (o->getUserIndex() == detail::kBodyObject)
            return mask & LayerBit(static_cast<const BodyRecord*>(o->getUserPointer())->rigidbody->gameObject().layer());
        return false;
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        const int child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        ColliderRecord* r = detail::RecordOf(result.m_collisionObject, child);
        if (!r) return m_closestHitFraction;
        if (r->body && r->Contains(origin)) return m_closestHitFraction;
        if (result.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = result.m_hitFraction;
        m_collisionObject = result.m_collisionObject;
        hit = r;
        normal = normalInWorldSpace ? result.m_hitNormalLocal
                                    : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        return result.m_hitFraction;
    }
};

/// Collects the colliders a query object touches (contactTest), each once.
struct TouchCallback : btCollisionWorld::ContactResultCallback {
    TouchCallback(const btCollisionObject* q, LayerMask m, QueryTriggers t, const GameObject* s)
        : query(q), mask(m), triggers(t), self(s) {}
    const btCollisionObject* query;
    LayerMask mask;
    QueryTriggers triggers;
    const GameObject* self;  // colliders of this object are not reported (a trigger's own body)
    std::vector<ColliderRecord*> found;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o == query) return false;
        const GameObject* go = detail::ObjectOf(o);
        if (!go || go == self) return false;
        if (!(mask & LayerBit(go->layer()))) return false;
        if (o->getUserIndex() == detail::kColliderObject && triggers == QueryTriggers::Ignore &&
            static_cast<const ColliderRecord*>(o->getUserPointer())->collider->isTrigger())
            return false;
        return true;
    }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        if (cp.getDistance() > kTouchSlop) return 0;
        const bool firstIsQuery = w0->getCollisionObject() == query;
        const btCollisionObject* other = firstIsQuery ? w1->getCollisionObject() : w0->getCollisionObject();
        ColliderRecord* r = detail::RecordOf(other, firstIsQuery ? index1 : index0);
        if (r && std::find(found.begin(), found.end(), r) == found.end()) found.push_back(r);
        return 0;
    }
};

}  // namespace

std::optional<RaycastHit> PhysicsWorld::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance,
                                                LayerMask layerMask, QueryTriggers triggers) {
    const float len = glm::length(direction);
    if (!(maxDistance > 0) || !(len > 1e-12f) || !std::isfinite(len)) return std::nullopt;
    Impl& m = *impl_;
    m.SyncAll();
    m.MaybeOptimize();
    const Vector3 dir = direction / len;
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
    if (reach > 0) {
        RayCallback cb(origin, layerMask, triggers);
        m.world.rayTest(ToBt(origin), ToBt(origin + dir * reach), cb);
        if (cb.hit) {
            hit.collider = cb.hit->collider;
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

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vector3& centre, float radius, LayerMask layerMask,
                                                   QueryTriggers triggers) {
    std::vector<Collider*> out;
    if (!(radius >= 0) || !std::isfinite(radius)) return out;
    Impl& m = *impl_;
    m.SyncAll();
    m.MaybeOptimize();
    btSphereShape sphere(std::max(radius, kMinSize));
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(centre)));
    TouchCallback cb(&probe, layerMask, triggers, nullptr);
    m.world.contactTest(&probe, cb);
    out.reserve(cb.found.size());
    for (ColliderRecord* r : cb.found) out.push_back(r->collider);
    std::sort(out.begin(), out.end(), [](const Collider* a, const Collider* b) { return a->serial_ < b->serial_; });
    return out;
}

// ---- the step -------------------------------------------------------------------------------

void PhysicsWorld::FixedStep(float dt) {
    Impl& m = *impl_;
    m.SyncAll();
    m.MaybeOptimize();
    if (!m.bodies.empty() && dt > 0) {
        m.world.stepSimulation(dt, 0, dt);
        for (auto& b : m.bodies) {
            if (!b->body->isActive()) continue;
            const btTransform& pose = b->body->getWorldTransform();
            Transform& t = b->rigidbody->transform();
            t.SetPosition(FromBt(pose.getOrigin()));
            t.SetRotation(FromBt(pose.getRotation()));
            // Read back what the transform holds, so a parent's rounding is not taken for a move.
            b->position = t.position();
            b->rotation = t.rotation();
        }
        // Triggers and child colliders riding on the bodies follow them before contacts are read.
        for (ColliderRecord* r : m.movers) m.SyncCollider(*r);
    }
    m.DeliverTriggers();
}

void PhysicsWorld::Impl::DeliverTriggers() {
    RefreshLists();
    struct Contact {
        uint64_t key;
        Ref<Collider> a, b;
    };
    std::vector<Contact> now;
    for (ColliderRecord* t : triggers) {
        if (!t->standaloneInWorld) continue;
        TouchCallback cb(t->object.get(), kAllLayers, QueryTriggers::Hit, &t->gameObject());
        world.contactTest(t->object.get(), cb);
        for (ColliderRecord* o : cb.found)
            now.push_back({PairKey(t->collider->serial_, o->collider->serial_), Ref<Collider>(t->collider),
                           Ref<Collider>(o->collider)});
    }
    std::sort(now.begin(), now.end(), [](const Contact& x, const Contact& y) { return x.key < y.key; });
    now.erase(std::unique(now.begin(), now.end(), [](const Contact& x, const Contact& y) { return x.key == y.key; }),
              now.end());

    std::vector<Contact> started;
    std::vector<uint64_t> keys;
    keys.reserve(now.size());
    for (Contact& c : now) {
        keys.push_back(c.key);
        if (!std::binary_search(touching.begin(), touching.end(), c.key)) started.push_back(std::move(c));
    }
    touching = std::move(keys);

    // Handlers may switch colliders off, destroy objects or start new contacts; every step
    // re-reads what is still there.
    auto notify = [](GameObject& go, const Ref<Collider>& other) {
        std::vector<Ref<Component>> comps;
        comps.reserve(go.components().size());
        for (const auto& c : go.components()) comps.emplace_back(c.get());
        for (const Ref<Component>& c : comps) {
            Component* comp = c.get();
            Collider* o = other.get();
            if (!o) return;
            if (comp && comp->isActiveAndEnabled()) comp->OnTriggerEnter(*o);
        }
    };
    for (const Contact& c : started) {
        if (!c.a || !c.b || !c.a->inWorld() || !c.b->inWorld()) continue;
        notify(c.a->gameObject(), c.b);
        if (c.a && c.b) notify(c.b->gameObject(), c.a);
    }
}

// ---- the controller's sweeps ----------------------------------------------------------------

namespace {

struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    SweepCallback(const GameObject& s, const btVector3& d) : self(s), dir(d) {}
    const GameObject& self;
    btVector3 dir;
    std::optional<detail::SweepHit> hit;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const GameObject* go = detail::ObjectOf(o);
        if (!go || SameOrBelow(*go, self)) return false;
        if (o->getUserIndex() == detail::kColliderObject &&
            static_cast<const ColliderRecord*>(o->getUserPointer())->collider->isTrigger())
            return false;
        return true;
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
        btVector3 n = normalInWorldSpace ? result.m_hitNormalLocal
                                         : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        // Surfaces the capsule slides along or moves away from do not stop it.
        if (n.dot(dir) > -1e-4f) return m_closestHitFraction;
        if (result.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = result.m_hitFraction;
        const int child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        const float nl = static_cast<float>(n.length());
        hit = detail::SweepHit{result.m_hitFraction, nl > 0 ? FromBt(n) / nl : Vector3(0, 1, 0),
                               FromBt(result.m_hitPointLocal), detail::RecordOf(result.m_hitCollisionObject, child)};
        return result.m_hitFraction;
    }
};

}  // namespace

std::optional<detail::SweepHit> PhysicsWorld::Impl::Sweep(const ColliderRecord& self, const Vector3& from,
                                                          const Vector3& to) const {
    const Vector3 d = to - from;
    if (glm::dot(d, d) < 1e-12f) return std::nullopt;
    SweepCallback cb(self.gameObject(), ToBt(glm::normalize(d)));
    const btTransform a(btQuaternion::getIdentity(), ToBt(from));
    const btTransform b(btQuaternion::getIdentity(), ToBt(to));
    world.convexSweepTest(static_cast<const btConvexShape*>(self.shape.get()), a, b, cb);
    return cb.hit;
}

std::optional<Vector3> PhysicsWorld::Impl::SurfaceBelow(const ColliderRecord& self, const Vector3& from,
                                                        float depth) const {
    struct Probe : btCollisionWorld::ClosestRayResultCallback {
        Probe(const btVector3& a, const btVector3& b, const GameObject& s) : ClosestRayResultCallback(a, b), self(s) {}
        const GameObject& self;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            const GameObject* go = detail::ObjectOf(o);
            if (!go || SameOrBelow(*go, self)) return false;
            return !(o->getUserIndex() == detail::kColliderObject &&
                     static_cast<const ColliderRecord*>(o->getUserPointer())->collider->isTrigger());
        }
    };
    const btVector3 a = ToBt(from), b = ToBt(from - Vector3(0, depth, 0));
    Probe cb(a, b, self.gameObject());
    world.rayTest(a, b, cb);
    if (!cb.hasHit()) return std::nullopt;
    return glm::normalize(FromBt(cb.m_hitNormalWorld));
}

Vector3 PhysicsWorld::Impl::Penetration(const ColliderRecord& self, const Vector3& centre) {
    btCollisionObject probe;
    probe.setCollisionShape(self.shape.get());
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(centre)));
    struct Deepest : btCollisionWorld::ContactResultCallback {
        const btCollisionObject* probe;
        const GameObject* self;
        btVector3 push{0, 0, 0};
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (o == probe) return false;
            const GameObject* go = detail::ObjectOf(o);
            if (!go || SameOrBelow(*go, *self)) return false;
            return !(o->getUserIndex() == detail::kColliderObject &&
                     static_cast<const ColliderRecord*>(o->getUserPointer())->collider->isTrigger());
        }
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                                 const btCollisionObjectWrapper*, int, int) override {
            const float depth = -static_cast<float>(cp.getDistance());
            if (depth <= 0) return 0;
            // The normal on B points from B toward A.
            const btVector3 out = w0->getCollisionObject() == probe ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
            const btVector3 p = out * depth;
            // Keep the largest push along each axis rather than summing overlapping contacts.
            for (int i = 0; i < 3; ++i)
                if (std::fabs(p[i]) > std::fabs(push[i])) push[i] = p[i];
            return 0;
        }
    } cb;
    cb.probe = &probe;
    cb.self = &self.gameObject();
    world.contactTest(&probe, cb);
    return FromBt(cb.push);
}

}  // namespace vz::physics
