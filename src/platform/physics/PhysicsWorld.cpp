// The scene's Bullet world: registration of colliders and bodies, pose sync, the fixed step and
// trigger contacts. Shapes, queries, the controller's sweeps and the static groups live beside
// it in their own files.
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/physics/PhysicsInternal.h"

namespace vz::physics {

using detail::BodyRecord;
using detail::ColliderRecord;
using detail::FromBt;
using detail::PairSet;
using detail::ToBt;
using detail::TouchCallback;

namespace {

uint64_t PairKey(uint32_t a, uint32_t b) {
    if (a > b) std::swap(a, b);
    return (static_cast<uint64_t>(a) << 32) | b;
}

}  // namespace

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
    for (auto& [cell, g] : groups)
        if (g->inWorld) world.removeCollisionObject(g->object.get());
    for (auto& r : colliders) {
        if (!r) continue;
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
size_t PhysicsWorld::colliderCount() const {
    return impl_->colliders.size() - impl_->colliderHoles;
}
size_t PhysicsWorld::bodyCount() const { return impl_->bodies.size(); }
size_t PhysicsWorld::simulatedObjectCount() const {
    return static_cast<size_t>(impl_->world.getNumCollisionObjects());
}

void PhysicsWorld::Impl::RefreshLists() {
    if (!listsDirty) return;
    listsDirty = false;
    movers.clear();
    triggers.clear();
    grounds.clear();
    for (auto& r : colliders) {
        if (!r || r->body) continue;
        if (!r->collider->isStatic) movers.push_back(r.get());
        if (r->collider->isTrigger()) triggers.push_back(r.get());
        if (r->desc.kind == ShapeDesc::Kind::HeightField) grounds.push_back(r.get());
    }
    std::sort(triggers.begin(), triggers.end(),
              [](const ColliderRecord* a, const ColliderRecord* b) {
                  return a->collider->serial_ < b->collider->serial_;
              });
}

void PhysicsWorld::Impl::MaybeOptimize() {
    // Thousands of trunks inserted one by one leave the tree lopsided; rebalance once after a
    // bulk load rather than paying for it on every ray.
    if (addsSinceOptimize < 256) return;
    addsSinceOptimize = 0;
    broadphase.optimize();
}

void PhysicsWorld::Impl::AddStandalone(ColliderRecord& r) {
    if ((r.collider->isStatic || r.shapeIndex >= 0) && !r.collider->isTrigger() && !r.concave) {
        AddToGroup(r);
        return;
    }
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
    if (r.group) {
        RemoveFromGroup(r);
        return;
    }
    if (!r.standaloneInWorld) return;
    btVector3 lo, hi;
    r.object->getCollisionShape()->getAabb(r.object->getWorldTransform(), lo, hi);
    world.removeCollisionObject(r.object.get());
    r.standaloneInWorld = false;
    // Whatever rested on it must fall now.
    if (!r.collider->isTrigger()) WakeBodiesNear(lo, hi);
}

void PhysicsWorld::Impl::PlaceStandalone(ColliderRecord& r) {
    // The box the broadphase holds is the old pose's: what rested on it is looked for there.
    btBroadphaseProxy* proxy = r.object->getBroadphaseHandle();
    const btVector3 lo0 = proxy->m_aabbMin, hi0 = proxy->m_aabbMax;
    r.object->setWorldTransform(r.ShapeTransform());
    // As Bullet's own update does it, once: the shape's bounds and the contact threshold.
    btVector3 lo, hi;
    r.object->getCollisionShape()->getAabb(r.object->getWorldTransform(), lo, hi);
    const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold,
                              gContactBreakingThreshold);
    lo -= threshold;
    hi += threshold;
    broadphase.setAabb(proxy, lo, hi, &dispatcher);
    if (!r.collider->isTrigger() && !bodies.empty()) {
        lo.setMin(lo0);
        hi.setMax(hi0);
        WakeBodiesNear(lo, hi);
    }
}

bool PhysicsWorld::Impl::SyncCollider(ColliderRecord& r) {
    if (!r.standaloneInWorld) return false;
    const Transform& t = r.gameObject().transform();
    if (t.worldPoseVersion() == r.syncedPoseVersion) return false;
    r.syncedPoseVersion = t.worldPoseVersion();
    const Vector3 scale = t.lossyScale();
    if (scale != r.scale) {
        ++epoch;  // a new shape: triggers' memos of the old one lapse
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
    touching.Filter([serial](uint64_t k) {
        return static_cast<uint32_t>(k >> 32) != serial && static_cast<uint32_t>(k) != serial;
    });
}

// ---- bodies ---------------------------------------------------------------------------------

void PhysicsWorld::Impl::DetachBodyShapes(BodyRecord& b) {
    if (b.body->isInWorld()) world.removeRigidBody(b.body.get());
    while (b.compound->getNumChildShapes() > 0)
        b.compound->removeChildShapeByIndex(b.compound->getNumChildShapes() - 1);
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
        if (!direct)
            b.compound->addChildShape(btTransform(btQuaternion::getIdentity(), ToBt(c.offset)),
                                      c.shape.get());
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
        b.ccdThreshold = 0.5f * smallest;
        b.body->setCcdSweptSphereRadius(0.4f * smallest);
    } else {
        b.ccdThreshold = 0;
    }
    b.body->setCcdMotionThreshold(b.ccdThreshold);
    b.body->setMassProps(mass, inertia);
    b.body->updateInertiaTensor();
    if (b.inWorld)
        world.addRigidBody(b.body.get(), detail::kDynamicGroup,
                           detail::kSolidGroup | detail::kDynamicGroup);
}

void PhysicsWorld::Impl::Absorb(BodyRecord& b, ColliderRecord& r) {
    RemoveStandalone(r);
    ForgetPairs(r.collider->serial_);
    r.body = &b;
    b.children.push_back(&r);
    listsDirty = true;
    ++epoch;
}

// ---- registration (called by the components) ------------------------------------------------

void PhysicsWorld::Impl::AddScenery(Collider& c, const std::vector<SceneryShape>& shapes) {
    // Placed once from the object's pose now, like any static; the object's scale is ignored.
    const Transform& t = c.transform();
    auto& records = scenery[&c];
    records.reserve(shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i) {
        const SceneryShape& shape = shapes[i];
        auto rec = std::make_unique<ColliderRecord>();
        ColliderRecord& r = *rec;
        r.collider = &c;
        r.shapeIndex = static_cast<int>(i);
        r.layer = std::clamp(shape.layer, 0, 31);
        r.position = t.TransformPoint(shape.position);
        r.rotation = t.rotation() * math::Euler(0, shape.yawDegrees, 0);
        r.scale = Vector3(1);
        BuildShape(r, shape.shape, Vector3(0));
        r.slot = colliders.size();
        colliders.push_back(std::move(rec));
        records.push_back(&r);
        AddStandalone(r);
    }
    c.record_ = records.empty() ? nullptr : records.front();
    listsDirty = true;
    ++epoch;
}

void PhysicsWorld::Impl::RemoveScenery(Collider& c) {
    const auto it = scenery.find(&c);
    if (it == scenery.end()) return;
    for (ColliderRecord* r : it->second) {
        RemoveStandalone(*r);
        DropRecord(*r);
    }
    scenery.erase(it);
    ForgetPairs(c.serial_);
    listsDirty = true;
    ++epoch;
}

void PhysicsWorld::Impl::DropRecord(ColliderRecord& r) {
    colliders[r.slot].reset();
    if (++colliderHoles > colliders.size() / 2) {
        std::erase_if(colliders, [](const auto& p) { return !p; });
        for (size_t i = 0; i < colliders.size(); ++i) colliders[i]->slot = i;
        colliderHoles = 0;
    }
}

void PhysicsWorld::Add(Collider& c) {
    Impl& m = *impl_;
    if (c.record_) return;
    if (c.serial_ == 0) c.serial_ = m.nextSerial++;
    if (const std::vector<SceneryShape>* shapes = c.scenery()) {
        c.world_ = this;
        m.AddScenery(c, *shapes);
        if (!c.record_) c.world_ = nullptr;
        return;
    }
    auto rec = std::make_unique<ColliderRecord>();
    ColliderRecord& r = *rec;
    r.collider = &c;
    m.ReadPose(r);
    m.BuildShape(r);
    c.record_ = &r;
    c.world_ = this;
    r.slot = m.colliders.size();
    m.colliders.push_back(std::move(rec));
    m.listsDirty = true;
    ++m.epoch;

    Rigidbody* rb = c.gameObject().GetComponent<Rigidbody>();
    if (rb && rb->record_ && !c.isTrigger() && !r.concave) {
        m.Absorb(*rb->record_, r);
        m.RebuildBody(*rb->record_);
        return;
    }
    if (rb && rb->record_ && r.concave)
        c.log().Warning("physics: '" + c.gameObject().name +
                        "': a mesh or height field cannot move with a body; it stays where it is");
    m.AddStandalone(r);
}

void PhysicsWorld::Remove(Collider& c) {
    Impl& m = *impl_;
    ColliderRecord* r = c.record_;
    if (!r) return;
    if (c.scenery()) {
        m.RemoveScenery(c);
        c.record_ = nullptr;
        c.world_ = nullptr;
        return;
    }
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
    m.DropRecord(*r);
    m.listsDirty = true;
    ++m.epoch;
}

void PhysicsWorld::Rebuild(Collider& c) {
    Impl& m = *impl_;
    ColliderRecord* r = c.record_;
    if (!r) return;
    if (c.scenery()) {
        Remove(c);
        Add(c);
        return;
    }
    if (r->body) {
        BodyRecord& b = *r->body;
        if (c.isTrigger()) {
            // A trigger does not move with the body's compound: it follows the object by itself.
            b.children.erase(std::remove(b.children.begin(), b.children.end(), r),
                             b.children.end());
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
    ++m.epoch;
}

void PhysicsWorld::Add(Rigidbody& rb) {
    Impl& m = *impl_;
    if (rb.record_) return;
    auto rec = std::make_unique<BodyRecord>();
    BodyRecord& b = *rec;
    b.rigidbody = &rb;
    b.compound = std::make_unique<btCompoundShape>(false);
    btRigidBody::btRigidBodyConstructionInfo info(std::max(rb.mass(), 1e-4f), nullptr,
                                                  b.compound.get());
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
        if (r && &r->gameObject() == &rb.gameObject() && !r->body && !r->collider->isTrigger() &&
            !r->concave) {
            m.Absorb(b, *r);  // out of the world before its shape is replaced
            r->scale = t.lossyScale();
            m.BuildShape(*r);
        }
    b.inWorld = true;
    m.RebuildBody(b);
    m.bodies.push_back(std::move(rec));
    Configure(rb);

    if (rb.pendingImpulse_ != Vector3(0)) b.body->applyCentralImpulse(ToBt(rb.pendingImpulse_));
    if (rb.pendingTorqueImpulse_ != Vector3(0))
        b.body->applyTorqueImpulse(ToBt(rb.pendingTorqueImpulse_));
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
    m.bodies.erase(std::find_if(m.bodies.begin(), m.bodies.end(),
                                [b](const auto& p) { return p.get() == b; }));
    m.listsDirty = true;
    ++m.epoch;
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

// ---- the step -------------------------------------------------------------------------------

void PhysicsWorld::FixedStep(float dt) {
    Impl& m = *impl_;
    m.SyncAll();
    m.MaybeOptimize();
    if (!m.bodies.empty() && dt > 0) {
        m.SweepOnlyNearColliders(dt);
        m.world.stepSimulation(dt, 0, dt);
        for (auto& b : m.bodies) {
            if (!b->body->isActive()) continue;
            m.KeepAboveGround(*b);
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

void PhysicsWorld::Impl::SweepOnlyNearColliders(float dt) {
    // Where each fast body may go this step: from its box now along its velocity, plus what
    // gravity and the forces on it add, what its turning sweeps out, and a centimetre on top
    // (contacts cannot turn it: nothing is near, or it is swept).
    const float g = glm::length(FromBt(world.getGravity()));
    for (auto& b : bodies) {
        if (b->ccdThreshold <= 0 || !b->body->isInWorld() || !b->body->isActive()) continue;
        btRigidBody& body = *b->body;
        btVector3 lo, hi;
        body.getCollisionShape()->getAabb(body.getWorldTransform(), lo, hi);
        btVector3 centre;
        btScalar reach = 0;
        body.getCollisionShape()->getBoundingSphere(centre, reach);
        const float push = g + body.getTotalForce().length() * body.getInvMass();
        const float p = push * dt * dt + body.getAngularVelocity().length() * dt * reach + 0.01f;
        const btVector3 move = body.getLinearVelocity() * dt;
        b->sweepLo = lo;
        b->sweepHi = hi;
        b->sweepLo.setMin(lo + move);
        b->sweepHi.setMax(hi + move);
        b->sweepLo -= btVector3(p, p, p);
        b->sweepHi += btVector3(p, p, p);
    }
    for (auto& b : bodies) {
        if (b->ccdThreshold <= 0) continue;
        if (!b->body->isInWorld() || !b->body->isActive()) {
            // Woken by a contact inside the step, it is swept as ever.
            b->body->setCcdMotionThreshold(b->ccdThreshold);
            continue;
        }
        const btVector3 &lo = b->sweepLo, &hi = b->sweepHi;
        bool clear = std::all_of(grounds.begin(), grounds.end(), [&](const ColliderRecord* g) {
            return !g->standaloneInWorld || detail::ClearOfSurface(*g, lo, hi);
        });
        if (clear)
            for (auto& o : bodies)
                if (o != b && o->body->isInWorld() &&
                    TestAabbAgainstAabb2(lo, hi, o->sweepLo, o->sweepHi)) {
                    clear = false;
                    break;
                }
        if (clear)
            broadphase.ForEachLeafIn(lo, hi, [&](btBroadphaseProxy* proxy) {
                if (!clear) return;
                const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                if (o == b->body.get()) return;
                if (!(proxy->m_collisionFilterGroup &
                      b->body->getBroadphaseHandle()->m_collisionFilterMask))
                    return;  // triggers: a sweep passes them
                if (const detail::StaticGroup* g = detail::GroupOf(o)) {
                    if (g->AnyChildNear(lo, hi)) clear = false;
                    return;
                }
                const ColliderRecord* r = detail::RecordOf(o, -1);
                if (r && r->desc.kind == ShapeDesc::Kind::HeightField) return;  // answered above
                clear = false;
            });
        b->body->setCcdMotionThreshold(clear ? 0 : b->ccdThreshold);
    }
}

void PhysicsWorld::Impl::KeepAboveGround(BodyRecord& b) {
    btTransform pose = b.body->getWorldTransform();
    btVector3 lo, hi;
    // The body's own shape: a body of one centred collider (a flare) leaves its compound empty,
    // whose bounds are a point at the origin, and would be set down half buried.
    b.body->getCollisionShape()->getAabb(pose, lo, hi);
    const Vector3 middle = FromBt((lo + hi) * 0.5f);
    for (ColliderRecord* g : grounds) {
        if (!g->standaloneInWorld || &g->gameObject() == &b.rigidbody->gameObject()) continue;
        const std::optional<float> top = detail::SurfaceHeightUnder(*g, middle);
        if (!top || !(middle.y < *top)) continue;
        // Its lowest point onto the surface, as if it had come to rest there.
        pose.getOrigin() += btVector3(0, *top - lo.y(), 0);
        b.body->setWorldTransform(pose);
        b.body->setInterpolationWorldTransform(pose);
        btVector3 v = b.body->getLinearVelocity();
        if (v.y() < 0) v.setY(0);
        b.body->setLinearVelocity(v);
        b.body->setInterpolationLinearVelocity(v);
        return;
    }
}

void PhysicsWorld::Impl::NoteMovesSinceDelivery() {
    // Only meaningful while the world's shapes are those of the last delivery; after a change
    // every trigger is tested anew and the boxes only set the next comparison up.
    const bool same = deliveredEpoch == epoch;
    movedSinceDelivery.clear();
    auto note = [&](btVector3& lo0, btVector3& hi0, const btVector3& lo, const btVector3& hi) {
        if (same && !(lo == lo0 && hi == hi0)) {
            btVector3 a = lo0, b = hi0;
            a.setMin(lo);
            b.setMax(hi);
            movedSinceDelivery.emplace_back(a, b);
        }
        lo0 = lo;
        hi0 = hi;
    };
    // The broadphase box holds the shape's bounds as last placed: a trigger's contact test
    // meets only what overlaps it.
    for (ColliderRecord* r : movers) {
        if (!r->standaloneInWorld) continue;
        const btBroadphaseProxy* proxy = r->object->getBroadphaseHandle();
        note(r->deliveredLo, r->deliveredHi, proxy->m_aabbMin, proxy->m_aabbMax);
    }
    // A body's box trails its pose by a step: both count.
    for (auto& b : bodies) {
        if (!b->body->isInWorld()) continue;
        btVector3 lo, hi;
        b->body->getCollisionShape()->getAabb(b->body->getWorldTransform(), lo, hi);
        if (const btBroadphaseProxy* proxy = b->body->getBroadphaseHandle()) {
            lo.setMin(proxy->m_aabbMin);
            hi.setMax(proxy->m_aabbMax);
        }
        note(b->deliveredLo, b->deliveredHi, lo, hi);
    }
}

void PhysicsWorld::Impl::FindTriggerContacts(ColliderRecord& t, TouchCallback& cb) {
    const btTransform& pose = t.object->getWorldTransform();
    const GameObject* self = &t.gameObject();
    auto touched = [&](ColliderRecord* r) {
        return std::find(cb.found.begin(), cb.found.end(), r) != cb.found.end();
    };
    // Bullet's answers are kept with the relative pose they were given for: a trigger riding on
    // an object meets that object's other colliders at the same pose step after step.
    std::vector<detail::PairMemo>& memo = scratchMemo;
    memo.clear();
    broadphase.ForEachLeafIn(cb.lo, cb.hi, [&](btBroadphaseProxy* proxy) {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (o == cb.query || o == cb.skip) return;
        if (!TestAabbAgainstAabb2(cb.lo, cb.hi, proxy->m_aabbMin, proxy->m_aabbMax)) return;
        if (const detail::StaticGroup* g = detail::GroupOf(o)) {
            bool bullet = false;
            const bool walked = g->ForEachChildIn(cb.lo, cb.hi, [&](int i) {
                if (i < 0 || i >= static_cast<int>(g->children.size())) return;
                ColliderRecord* r = g->children[static_cast<size_t>(i)];
                if (&r->gameObject() == self) return;
                const auto touch = detail::PrimitivesTouch(t, pose, *r, r->ShapeTransform());
                if (!touch)
                    bullet = true;
                else if (*touch && !touched(r))
                    cb.found.push_back(r);
            });
            // Children of other shapes (a static mesh) go through Bullet's compound test, which
            // meets each child once more and adds only what is not found yet.
            if (!walked || bullet) world.contactPairTest(t.object.get(), o, cb);
            return;
        }
        const GameObject* go = detail::ObjectOf(o);
        if (!go || go == self) return;
        if (o->getUserIndex() != detail::kColliderObject) {
            world.contactPairTest(t.object.get(), o, cb);  // a body: its compound of children
            return;
        }
        auto* r = static_cast<ColliderRecord*>(o->getUserPointer());
        if (const auto touch = detail::PrimitivesTouch(t, pose, *r, o->getWorldTransform())) {
            if (*touch) cb.found.push_back(r);
            return;
        }
        const btTransform relative = pose.inverseTimes(o->getWorldTransform());
        for (const detail::PairMemo& m : t.memo) {
            if (m.other != r || !detail::SamePose(m.relative, relative)) continue;
            if (m.touching) cb.found.push_back(r);
            memo.push_back(m);
            return;
        }
        world.contactPairTest(t.object.get(), o, cb);
        memo.push_back({r, relative, touched(r)});
    });
    t.memo.swap(memo);  // the old answers' buffer serves the next trigger
}

void PhysicsWorld::Impl::DeliverTriggers() {
    RefreshLists();
    NoteMovesSinceDelivery();
    const bool sameEpoch = deliveredEpoch == epoch;
    deliveredEpoch = epoch;
    std::vector<TriggerContact>& now = contactsNow;
    now.clear();
    for (ColliderRecord* t : triggers) {
        if (!t->standaloneInWorld) continue;
        const btTransform& pose = t->object->getWorldTransform();
        // A trigger that has not moved, with nothing moving near it, touches what it touched:
        // the answer a test gives depends on nothing but the poses of it and its neighbours.
        if (sameEpoch && t->testedEpoch == epoch && t->testedPose == pose) {
            btVector3 lo, hi;
            t->object->getCollisionShape()->getAabb(pose, lo, hi);
            const btVector3 pad(0.01f, 0.01f, 0.01f);
            lo -= pad;
            hi += pad;
            const bool quiet = std::none_of(
                movedSinceDelivery.begin(), movedSinceDelivery.end(), [&](const auto& box) {
                    return TestAabbAgainstAabb2(lo, hi, box.first, box.second);
                });
            if (quiet) {
                for (ColliderRecord* o : t->lastFound)
                    now.push_back({PairKey(t->collider->serial_, o->collider->serial_), t, o});
                continue;
            }
        }
        TouchCallback cb(t->object.get(), kAllLayers, QueryTriggers::Hit, &t->gameObject());
        scratchFound.clear();
        cb.found.swap(scratchFound);
        if (t->memoEpoch != epoch) {
            t->memo.clear();
            t->memoEpoch = epoch;
        }
        // A trigger on the ground (an animal's senses) would have Bullet test every triangle
        // under it each step; the surface through its middle already says they touch. A
        // trigger that has not moved since (a trap, a pickup) keeps the answer it had.
        if (t->groundEpoch != epoch || !(t->groundPose == pose)) {
            t->groundEpoch = epoch;
            t->groundPose = pose;
            const bool sphere = t->desc.kind == ShapeDesc::Kind::Sphere;
            const bool touchedBefore = t->ground && t->groundTouches;
            t->ground = nullptr;
            for (ColliderRecord* g : grounds) {
                if (!g->collider->isStatic) t->groundEpoch = 0;
                if (!g->standaloneInWorld || &g->gameObject() == &t->gameObject()) continue;
                auto clear = [&] {
                    // A sphere's own test passes over the cells wholly under it, as the box
                    // test would, and looks closer at the rest.
                    return (sphere &&
                            detail::SphereClearOfSurface(
                                *g, FromBt(t->CurrentShapeTransform().getOrigin()), t->radius)) ||
                           detail::ClearOfSurface(*g, cb.lo, cb.hi);
                };
                auto through = [&] { return detail::SurfaceThrough(*g, *t); };
                // Each test's yes is sure and they never both say yes, so the one that answered
                // last time goes first: a trigger walking the ground mostly keeps its answer (an
                // animal's senses ride just clear of it, a pickup's sphere sits in it).
                std::optional<bool> touches;
                if (touchedBefore) {
                    if (through())
                        touches = true;
                    else if (clear())
                        touches = false;
                } else {
                    if (clear())
                        touches = false;
                    else if (through())
                        touches = true;
                }
                if (touches) {
                    t->ground = g;
                    t->groundTouches = *touches;
                    break;
                }
            }
        }
        if (t->ground) {
            if (t->groundTouches) cb.found.push_back(t->ground);
            cb.skip = t->ground->object.get();
        }
        FindTriggerContacts(*t, cb);
        for (ColliderRecord* o : cb.found)
            now.push_back({PairKey(t->collider->serial_, o->collider->serial_), t, o});
        t->lastFound.assign(cb.found.begin(), cb.found.end());
        t->testedPose = pose;
        t->testedEpoch = epoch;
        scratchFound.swap(cb.found);
    }
    // Two triggers touching are found from both sides; the one of the lower serial (the key's
    // upper half) speaks first, whatever order the tests met them in.
    PairSet& next = touchingNext;
    next.Clear();
    std::vector<TriggerContact>& unique = contactsUnique;
    unique.clear();
    for (const TriggerContact& c : now) {
        const auto [index, added] = next.Insert(c.key);
        if (added) {
            *index = static_cast<uint32_t>(unique.size());
            unique.push_back(c);
        } else if (c.a->collider->serial_ == static_cast<uint32_t>(c.key >> 32)) {
            unique[*index] = c;
        }
    }
    // The contacts that were not there a step ago, in the order of their keys.
    std::vector<TriggerContact>& fresh = contactsStarted;
    fresh.clear();
    for (const TriggerContact& c : unique)
        if (!touching.Contains(c.key)) fresh.push_back(c);
    std::sort(fresh.begin(), fresh.end(),
              [](const TriggerContact& x, const TriggerContact& y) { return x.key < y.key; });
    touching.swap(next);

    struct Contact {
        Ref<Collider> a, b;
    };
    std::vector<Contact> started;
    started.reserve(fresh.size());
    for (const TriggerContact& c : fresh)
        started.push_back({Ref<Collider>(c.a->collider), Ref<Collider>(c.b->collider)});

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

}  // namespace vz::physics
