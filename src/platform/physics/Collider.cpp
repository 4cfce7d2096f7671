/*
 * Ties a collider's life to its scene's physics world: enabling adds it, disabling or destruction
 * removes it, and edits in between rebuild it. Outside a world, a setter only stores its value.
 */
#include "platform/physics/Collider.h"

#include "platform/physics/PhysicsInternal.h"

namespace vz::physics {

Collider::~Collider() {
    if (world_) world_->Remove(*this);
}

void Collider::OnEnable() { PhysicsWorld::Of(scene()).Add(*this); }

void Collider::OnDisable() {
    if (world_) world_->Remove(*this);
}

void Collider::SetTrigger(bool trigger) {
    if (isTrigger_ == trigger) return;
    isTrigger_ = trigger;
    ShapeChanged();
}

void Collider::SetCenter(const Vector3& center) {
    center_ = center;
    ShapeChanged();
}

void Collider::ShapeChanged() {
    if (world_) world_->Rebuild(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
    return record_ && record_->body ? record_->body->rigidbody : nullptr;
}

bool Collider::ContainsPoint(const Vector3& worldPoint) const {
    if (!record_) return false;
    if (scenery()) {
        // Scenery has one record per shape, so record_ alone cannot answer; the first shape
        // holding the point settles it.
        for (const detail::ColliderRecord* r : world_->impl_->scenery.at(this))
            if (r->Contains(worldPoint)) return true;
        return false;
    }
    return record_->Contains(worldPoint);
}

}  // namespace vz::physics
