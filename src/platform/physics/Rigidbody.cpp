#include "platform/physics/Rigidbody.h"

#include "platform/physics/PhysicsInternal.h"

namespace vz::physics {

using detail::FromBt;
using detail::ToBt;

Rigidbody::~Rigidbody() {
    if (world_) world_->Remove(*this);
}

void Rigidbody::OnEnable() { PhysicsWorld::Of(scene()).Add(*this); }

void Rigidbody::OnDisable() {
    if (world_) world_->Remove(*this);
}

void Rigidbody::SetMass(float mass) {
    mass_ = mass > kMinMass ? mass : kMinMass;
    if (world_) world_->Configure(*this);
}

void Rigidbody::SetUseGravity(bool use) {
    useGravity_ = use;
    if (world_) world_->Configure(*this);
}

void Rigidbody::SetDrag(float linear, float angular) {
    drag_ = std::clamp(linear, 0.0f, 1.0f);
    angularDrag_ = std::clamp(angular, 0.0f, 1.0f);
    if (world_) world_->Configure(*this);
}

Vector3 Rigidbody::velocity() const {
    return record_ ? FromBt(record_->body->getLinearVelocity()) : Vector3(0);
}

void Rigidbody::SetVelocity(const Vector3& v) {
    if (!record_) return;
    record_->body->activate(true);
    record_->body->setLinearVelocity(ToBt(v));
}

Vector3 Rigidbody::angularVelocity() const {
    return record_ ? FromBt(record_->body->getAngularVelocity()) : Vector3(0);
}

void Rigidbody::SetAngularVelocity(const Vector3& w) {
    if (!record_) return;
    record_->body->activate(true);
    record_->body->setAngularVelocity(ToBt(w));
}

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    if (!record_) {
        if (mode == ForceMode::Impulse) pendingImpulse_ += force;
        return;
    }
    // A sleeping body ignores what is applied to it.
    record_->body->activate(true);
    if (mode == ForceMode::Impulse)
        record_->body->applyCentralImpulse(ToBt(force));
    else
        record_->body->applyCentralForce(ToBt(force));
}

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
    if (!record_) {
        if (mode == ForceMode::Impulse) pendingTorqueImpulse_ += torque;
        return;
    }
    record_->body->activate(true);
    if (mode == ForceMode::Impulse)
        record_->body->applyTorqueImpulse(ToBt(torque));
    else
        record_->body->applyTorque(ToBt(torque));
}

bool Rigidbody::IsSleeping() const { return record_ && !record_->body->isActive(); }

void Rigidbody::WakeUp() {
    if (record_) record_->body->activate(true);
}

}  // namespace vz::physics
