// A dynamic body: the solid colliders on its own object move as one under gravity, impulses and
// contacts, and the body drives the object's transform. Add it at run time to make an object
// fall (a knocked-down player's camera); destroy or disable it to make the object still again.
#pragma once

#include <optional>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vz::physics {

class PhysicsWorld;

namespace detail {
struct BodyRecord;
}

enum class ForceMode {
    Force,    ///< newtons (newton-metres for torque), acting through the next fixed step
    Impulse,  ///< newton-seconds, an instant change of momentum
};

class Rigidbody final : public Component {
  public:
    /// Kilograms: the lightest body the world simulates.
    static constexpr float kMinMass = 1e-4f;

    explicit Rigidbody(float mass = 1) : mass_(mass > kMinMass ? mass : kMinMass) {
        if (!(mass > kMinMass)) raisedFrom_ = mass;
    }
    ~Rigidbody() override;

    /// Kilograms [Limit: > 0; a lighter mass (or none, NaN) is raised to kMinMass, with a warning
    /// line once the body is on an object; default 1].
    float mass() const { return mass_; }
    void SetMass(float mass);
    /// Default on; world gravity is PhysicsWorld::gravity().
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool use);
    /// Linear and angular damping per second [Limit: 0..1, a value outside is clamped with a
    /// warning line, a NaN refused; defaults 0 and 0.05].
    float drag() const { return drag_; }
    float angularDrag() const { return angularDrag_; }
    void SetDrag(float linear, float angular);

    /// Metres per second; radians per second about the world axes.
    Vector3 velocity() const;
    void SetVelocity(const Vector3& v);
    Vector3 angularVelocity() const;
    void SetAngularVelocity(const Vector3& w);

    /// Through the object's origin. An impulse given before the body is in the world (during
    /// a template build) is kept and applied when it enters; a force then is dropped.
    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    /// About the object's origin, world axes.
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);

    /// A body at rest for a while stops being simulated until something touches or pushes it.
    bool IsSleeping() const;
    void WakeUp();

    bool inWorld() const { return record_ != nullptr; }

    void OnEnable() final;
    void OnDisable() final;

  private:
    friend class PhysicsWorld;
    void Warn(const std::string& what) const;
    detail::BodyRecord* record_ = nullptr;
    PhysicsWorld* world_ = nullptr;
    float mass_;
    // The mass asked for at construction when it was raised: told once the body is on an
    // object (a component has no log before).
    std::optional<float> raisedFrom_;
    bool useGravity_ = true;
    float drag_ = 0;
    float angularDrag_ = 0.05f;
    Vector3 pendingImpulse_{0, 0, 0};
    Vector3 pendingTorqueImpulse_{0, 0, 0};
};

}  // namespace vz::physics
