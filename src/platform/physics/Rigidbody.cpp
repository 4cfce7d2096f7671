/*
 * Bridges a component to its Bullet body through two pointers, `world_` and `record_`, which this
 * code tests but never assigns. Mass, gravity and drag are kept in the component and passed on
 * with Configure when there is a world, so they can be set before enabling. Velocities are not
 * kept here: they are read from and written to the Bullet body, so without a record they read as
 * zero and writes are dropped.
 */
#include "platform/physics/Rigidbody.h"

#include <cmath>
#include <string>

#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/physics/PhysicsInternal.h"

namespace vz::physics {

using detail::FromBt;
using detail::ToBt;

Rigidbody::~Rigidbody() {
    if (world_) world_->Remove(*this);
}

void Rigidbody::OnEnable() {
    // Resetting the value makes the constructor's warning appear once, not at every enabling.
    if (raisedFrom_) {
        Warn("mass " + std::to_string(*raisedFrom_) + " kg raised to " + std::to_string(kMinMass) +
             " kg");
        raisedFrom_.reset();
    }
    PhysicsWorld::Of(scene()).Add(*this);
}

void Rigidbody::OnDisable() {
    if (world_) world_->Remove(*this);
}

void Rigidbody::Warn(const std::string& what) const {
    // Before the component is attached there is no object to name, so the warning is dropped, not
    // queued.
    if (attached()) log().Warning("rigidbody of '" + gameObject().name + "': " + what);
}

void Rigidbody::SetMass(float mass) {
    // Negated so that NaN, which fails every comparison, is raised too.
    if (!(mass > kMinMass)) {
        Warn("mass " + std::to_string(mass) + " kg raised to " + std::to_string(kMinMass) + " kg");
        mass = kMinMass;
    }
    mass_ = mass;
    if (world_) world_->Configure(*this);
}

void Rigidbody::SetUseGravity(bool use) {
    useGravity_ = use;
    if (world_) world_->Configure(*this);
}

void Rigidbody::SetDrag(float linear, float angular) {
    // Must come before the clamp, which would let NaN through; one NaN leaves both old values in
    // place.
    if (std::isnan(linear) || std::isnan(angular)) {
        Warn("drag NaN refused");
        return;
    }
    const float l = std::clamp(linear, 0.0f, 1.0f);
    const float a = std::clamp(angular, 0.0f, 1.0f);
    // SetDrag(2, 0.05) stores 1 and 0.05 and warns.
    if (l != linear || a != angular)
        Warn("drag " + std::to_string(linear) + " / " + std::to_string(angular) +
             " clamped to 0..1");
    drag_ = l;
    angularDrag_ = a;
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
        // Impulses add up while waiting: 3 then 4 along x leaves 7.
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

// False outside the world, so false alone does not mean the body is moving.
bool Rigidbody::IsSleeping() const { return record_ && !record_->body->isActive(); }

void Rigidbody::WakeUp() {
    if (record_) record_->body->activate(true);
}

}  // namespace vz::physics
