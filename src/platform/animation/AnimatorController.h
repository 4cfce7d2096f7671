// The state graph a template gives its animator: named parameters, states that play a clip,
// and transitions guarded by conditions on the parameters. Built once per template kind and
// shared by every animator of that kind; the animator keeps the per-object values.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation/AnimationClip.h"
#include "platform/animation/Parameter.h"

namespace vz::anim {

enum class ParameterType { Bool, Integer, Trigger };

struct Parameter {
    std::string name;
    ParameterType type = ParameterType::Bool;
    int defaultValue = 0;  ///< bools and triggers: 0 or 1
};

enum class ConditionMode {
    If,        ///< bool true / trigger set (a taken transition consumes the trigger)
    IfNot,     ///< bool false
    Equals,    ///< integer == threshold
    NotEqual,  ///< integer != threshold
    Greater,   ///< integer > threshold
    Less,      ///< integer < threshold
};

struct Condition {
    std::string parameter;
    ConditionMode mode = ConditionMode::If;
    int threshold = 0;
};

struct AnimatorState {
    std::string name;
    ClipPtr clip;
    float speed = 1;  ///< clip seconds per game second, >= 0
};

/// `from` of a transition that may leave any state.
inline constexpr int kAnyState = -1;

struct Transition {
    int from = kAnyState;
    int to = 0;
    std::vector<Condition> conditions;  ///< all must hold; none: always (then give an exit time)
    /// Share of the source clip (1 = its end; above 1 counts further passes of a looping clip)
    /// before which the transition may not be taken. None: taken as soon as the conditions hold.
    std::optional<float> exitTime;
    float duration = 0;  ///< seconds over which the pose blends from the old state to the new
    /// Any-state transitions only: may also restart the state it leads to.
    bool canTransitionToSelf = false;

    Transition& When(std::string parameter, bool value) {
        conditions.push_back(
            {std::move(parameter), value ? ConditionMode::If : ConditionMode::IfNot, 0});
        return *this;
    }
    Transition& When(BoolParameter p, bool value) { return When(std::string(p.name), value); }
    Transition& WhenTrigger(TriggerParameter p) { return WhenTrigger(std::string(p.name)); }
    Transition& WhenEquals(IntParameter p, int value) {
        return WhenEquals(std::string(p.name), value);
    }
    Transition& WhenTrigger(std::string parameter) {
        conditions.push_back({std::move(parameter), ConditionMode::If, 0});
        return *this;
    }
    Transition& WhenEquals(std::string parameter, int value) {
        conditions.push_back({std::move(parameter), ConditionMode::Equals, value});
        return *this;
    }
    Transition& WhenNotEqual(std::string parameter, int value) {
        conditions.push_back({std::move(parameter), ConditionMode::NotEqual, value});
        return *this;
    }
    Transition& WhenGreater(std::string parameter, int value) {
        conditions.push_back({std::move(parameter), ConditionMode::Greater, value});
        return *this;
    }
    Transition& WhenLess(std::string parameter, int value) {
        conditions.push_back({std::move(parameter), ConditionMode::Less, value});
        return *this;
    }
    Transition& ExitAt(float normalizedTime) {
        exitTime = normalizedTime;
        return *this;
    }
    Transition& FadeOver(float seconds) {
        duration = seconds;
        return *this;
    }
    Transition& AllowSelf(bool allow = true) {
        canTransitionToSelf = allow;
        return *this;
    }
};

class AnimatorController {
  public:
    explicit AnimatorController(std::string name = {}) : name_(std::move(name)) {}

    AnimatorController& AddBool(std::string name, bool defaultValue = false);
    AnimatorController& AddInteger(std::string name, int defaultValue = 0);
    AnimatorController& AddTrigger(std::string name);
    AnimatorController& AddBool(BoolParameter p, bool defaultValue = false) {
        return AddBool(std::string(p.name), defaultValue);
    }
    AnimatorController& AddInteger(IntParameter p, int defaultValue = 0) {
        return AddInteger(std::string(p.name), defaultValue);
    }
    AnimatorController& AddTrigger(TriggerParameter p) { return AddTrigger(std::string(p.name)); }

    /// Adds a state and returns its index; the first state added is where animators start.
    int AddState(std::string name, ClipPtr clip, float speed = 1);
    int AddState(StateName state, ClipPtr clip, float speed = 1) {
        return AddState(std::string(state.name), std::move(clip), speed);
    }
    void SetDefaultState(int state) { defaultState_ = state; }
    /// The returned reference stays valid until the next transition is added.
    Transition& AddTransition(int from, int to);
    Transition& AddAnyStateTransition(int to) { return AddTransition(kAnyState, to); }

    /// Index of the parameter / state, or -1.
    int FindParameter(std::string_view name) const;
    int FindState(std::string_view name) const;

    const std::string& name() const { return name_; }
    const std::vector<Parameter>& parameters() const { return parameters_; }
    const std::vector<AnimatorState>& states() const { return states_; }
    const std::vector<Transition>& transitions() const { return transitions_; }
    int defaultState() const { return defaultState_; }

    /// Everything that would make the graph misbehave: a condition on an unknown parameter or
    /// one whose mode does not suit the parameter's type, a state index out of range, a state
    /// without a clip or with a clip that does not validate, duplicate names. Empty when sound.
    std::vector<std::string> Validate() const;

  private:
    AnimatorController& Add(std::string name, ParameterType type, int defaultValue);

    std::string name_;
    std::vector<Parameter> parameters_;
    std::vector<AnimatorState> states_;
    std::vector<Transition> transitions_;
    int defaultState_ = 0;
};

using ControllerPtr = std::shared_ptr<const AnimatorController>;

}  // namespace vz::anim
