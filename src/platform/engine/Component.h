// Base of every behaviour on a game object. The scene calls the hooks in the order of the frame
// (docs/architecture.md): Start once before the first Update, Update and LateUpdate every frame
// while active and enabled, OnEnable/OnDisable as activation changes, OnDestroy before removal.
// Only components whose class overrides Update or LateUpdate are visited for it each frame:
// AddComponent sees the override, so nothing has to be registered by hand.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"

namespace vz {

class GameObject;
class Transform;
class Scene;
class Device;
class Log;
class Random;
struct Time;
struct RoutineState;
class RoutineScheduler;

namespace physics {
class Collider;
}

class Component : public Object {
  public:
    Component() = default;
    ~Component() override;

    GameObject& gameObject() const { return *owner_; }
    /// On an object (AddComponent has run): gameObject(), scene(), device() and log() work.
    bool attached() const { return owner_ != nullptr; }
    Transform& transform() const;
    Scene& scene() const;
    Device& device() const;
    const Time& time() const;
    Random& random() const;
    Log& log() const;

    /// The enabled switch of this component alone (its object may still be inactive).
    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    /// Enabled, on an object active in the hierarchy, and OnEnable has run.
    bool isActiveAndEnabled() const { return live_; }
    /// Order of attachment in the scene, from 1 (0 before it is attached). With its object's
    /// serial it orders components as a walk of the scene's objects would meet them.
    uint64_t serial() const { return serial_; }

    /// Starts a routine; it runs at once until its first wait. Refused (returns 0, logs an
    /// error) while the object is inactive.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();
    /// Runs of this component still alive.
    size_t routineCount() const { return routines_.size(); }

    /// Calls the message bound under `method` (animation events, SendMessage). Returns whether
    /// this component has it.
    bool Receive(std::string_view method);
    bool HasMessage(std::string_view method) const;

    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    /// A collider started touching a trigger on this object, or this object's trigger started
    /// touching `other`.
    virtual void OnTriggerEnter(physics::Collider& /*other*/) {}

  protected:
    /// Binds a no-argument method to a name that animation events and messages can call.
    void BindMessage(std::string name, std::function<void()> fn) {
        messages_.emplace_back(std::move(name), std::move(fn));
    }

  private:
    friend class GameObject;
    friend class Scene;
    friend class RoutineScheduler;

    GameObject* owner_ = nullptr;
    const void* kind_ = nullptr;  // detail::kComponentKind of its class, set by AddComponent
    uint64_t serial_ = 0;
    bool enabled_ = true;
    bool live_ = false;  // OnEnable ran and OnDisable has not
    bool started_ = false;
    bool startQueued_ = false;
    bool destroyed_ = false;
    bool updates_ = true;      // the class overrides Update: the scene visits it each frame
    bool lateUpdates_ = true;  // the same for LateUpdate
    std::vector<RoutineState*> routines_;
    std::vector<std::pair<std::string, std::function<void()>>> messages_;
};

namespace detail {

/// One address per component class. AddComponent writes its class's into the component, so a
/// look-up by a final class (no subclass can hide behind it) compares a pointer instead of
/// casting: the frame's own look-ups (the UI tree drawn, the HUD's readouts) run no RTTI.
template <class T>
inline constexpr char kComponentKind = 0;

/// Whether T, or a class between it and Component, declares its own Update / LateUpdate. A
/// declaration this code cannot see (private, or overloaded) counts as an override: the worst
/// that costs is a visit that does nothing.
template <class T>
constexpr bool OverridesUpdate() {
    if constexpr (requires { &T::Update; })
        return !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
    else
        return true;
}
template <class T>
constexpr bool OverridesLateUpdate() {
    if constexpr (requires { &T::LateUpdate; })
        return !std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>;
    else
        return true;
}

}  // namespace detail

}  // namespace vz
