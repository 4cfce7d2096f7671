// Static scenery gathered into one compound object per square of ground (see StaticGroup).
#include <cmath>

#include "platform/physics/PhysicsInternal.h"

namespace vz::physics {

using detail::ColliderRecord;
using detail::StaticGroup;

void PhysicsWorld::Impl::AddToGroup(ColliderRecord& r) {
    const btTransform pose = r.ShapeTransform();
    const auto cx =
        static_cast<int32_t>(std::floor(pose.getOrigin().x() / detail::kStaticGroupCell));
    const auto cz =
        static_cast<int32_t>(std::floor(pose.getOrigin().z() / detail::kStaticGroupCell));
    auto& slot = groups[(static_cast<int64_t>(cx) << 32) | static_cast<uint32_t>(cz)];
    if (!slot) {
        slot = std::make_unique<StaticGroup>();
        slot->compound = std::make_unique<btCompoundShape>(true);  // its own tree over the children
        slot->object = std::make_unique<btCollisionObject>();
        slot->object->setCollisionShape(slot->compound.get());
        slot->object->setUserPointer(slot.get());
        slot->object->setUserIndex(detail::kGroupObject);
        slot->object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        slot->object->forceActivationState(ISLAND_SLEEPING);
    }
    StaticGroup& g = *slot;
    r.group = &g;
    r.childIndex = static_cast<int>(g.children.size());
    g.children.push_back(&r);
    g.compound->addChildShape(pose, r.shape.get());  // grows the compound's bounds as it goes
    if (!g.inWorld) {
        world.addCollisionObject(g.object.get(), detail::kSolidGroup, detail::kDynamicGroup);
        g.inWorld = true;
        ++addsSinceOptimize;
    } else {
        world.updateSingleAabb(g.object.get());
    }
    btVector3 lo, hi;
    r.shape->getAabb(pose, lo, hi);
    WakeBodiesNear(lo, hi);
}

void PhysicsWorld::Impl::RemoveFromGroup(ColliderRecord& r) {
    StaticGroup& g = *r.group;
    btVector3 lo, hi;
    r.shape->getAabb(r.ShapeTransform(), lo, hi);
    // Bullet moves the last child into the freed index; the records follow it.
    const auto i = static_cast<size_t>(r.childIndex);
    g.compound->removeChildShapeByIndex(r.childIndex);
    g.children[i] = g.children.back();
    g.children.pop_back();
    if (i < g.children.size()) g.children[i]->childIndex = static_cast<int>(i);
    r.group = nullptr;
    r.childIndex = -1;
    if (g.children.empty()) {
        world.removeCollisionObject(g.object.get());
        g.inWorld = false;
    } else {
        g.compound->recalculateLocalAabb();
        world.updateSingleAabb(g.object.get());
    }
    // Whatever rested on it must fall now.
    WakeBodiesNear(lo, hi);
}

}  // namespace vz::physics
