// The animator component: per-object values of its controller's parameters, the state it
// plays, the events its clips send by name to the components of its object, and the pose
// the renderer reads. Animators advance in the Animation phase of the frame, after Update and
// the routines, by the frame's game time.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation/AnimatorController.h"
#include "platform/animation/Avatar.h"
#include "platform/engine/Component.h"

namespace vz::anim {

class Animator final : public Component {
  public:
    Animator() = default;
    explicit Animator(ControllerPtr controller, AvatarPtr avatar = nullptr);

    /// Clip seconds per game second for the whole animator, >= 0.
    float speed = 1;

    /// Replaces the state graph: parameters return to their defaults and the default state
    /// starts. A graph that does not validate is refused with one error line per problem.
    void SetController(ControllerPtr controller);
    const ControllerPtr& controller() const { return controller_; }
    /// The skeleton the pose is laid out for; swapping it keeps the state and parameters.
    void SetAvatar(AvatarPtr avatar);
    const AvatarPtr& avatar() const { return avatar_; }

    // ---- parameters -------------------------------------------------------------------------
    // An unknown name, or one of another type, is an error line (once per name and animator)
    // and otherwise does nothing; a read then gives false / 0.
    void SetBool(std::string_view name, bool value);
    /// Reads a bool, or whether a trigger is still set.
    bool GetBool(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;
    /// Stays set until a transition that tests it is taken, or ResetTrigger.
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool HasParameter(std::string_view name) const;

    // The same by the game's typed names: the kind of each is checked by the compiler.
    void SetBool(BoolParameter p, bool value) { SetBool(p.name, value); }
    bool GetBool(BoolParameter p) const { return GetBool(p.name); }
    bool GetBool(TriggerParameter p) const { return GetBool(p.name); }
    void SetInteger(IntParameter p, int value) { SetInteger(p.name, value); }
    int GetInteger(IntParameter p) const { return GetInteger(p.name); }
    void SetTrigger(TriggerParameter p) { SetTrigger(p.name); }
    void ResetTrigger(TriggerParameter p) { ResetTrigger(p.name); }
    bool HasParameter(TriggerParameter p) const { return HasParameter(p.name); }

    // Resolved once, then set by index: no name is compared on the way.
    ResolvedBool Resolve(BoolParameter p) const {
        return {p, IndexOf(p.name, ParameterType::Bool), controller_.get()};
    }
    ResolvedInt Resolve(IntParameter p) const {
        return {p, IndexOf(p.name, ParameterType::Integer), controller_.get()};
    }
    void SetBool(const ResolvedBool& p, bool value) {
        if (Holds(p))
            values_[static_cast<size_t>(p.index)] = value ? 1 : 0;
        else
            SetBool(p.parameter, value);
    }
    bool GetBool(const ResolvedBool& p) const {
        return Holds(p) ? values_[static_cast<size_t>(p.index)] != 0 : GetBool(p.parameter);
    }
    void SetInteger(const ResolvedInt& p, int value) {
        if (Holds(p))
            values_[static_cast<size_t>(p.index)] = value;
        else
            SetInteger(p.parameter, value);
    }

    /// Raw access by the controller's parameter index, for observed-state sync.
    size_t parameterCount() const { return values_.size(); }
    int ParameterValue(size_t index) const { return index < values_.size() ? values_[index] : 0; }
    void SetParameterValue(size_t index, int value) {
        if (index < values_.size()) values_[index] = value;
    }

    // ---- playback ---------------------------------------------------------------------------
    /// Index of the state playing, -1 without a controller.
    int currentState() const { return state_; }
    /// Name of the state playing; empty without a controller.
    std::string_view currentStateName() const;
    bool IsInState(std::string_view name) const {
        return state_ >= 0 && currentStateName() == name;
    }
    bool IsInState(StateName state) const { return IsInState(state.name); }
    /// Seconds of clip time since the state was entered; keeps counting past the end of a clip
    /// that does not loop (whose pose then holds its last frame).
    double stateTime() const { return time_; }
    /// stateTime / clip length: 1 at the end of the first pass, 2.5 halfway through a third.
    double normalizedTime() const;
    /// The pose is still blending from the previous state.
    bool inTransition() const { return fromState_ >= 0; }
    /// Limb angles for the avatar's bones after the last advance; empty without an avatar.
    const Pose& pose() const { return pose_; }
    /// Angles of one bone of the pose, zero for a bone the avatar does not have.
    Vector3 BoneAngles(std::string_view bone) const;

    /// Back to the default state with every parameter at its default.
    void Rebind();
    /// Moves on by `dt` seconds of game time (scaled by `speed`): takes transitions, fires the
    /// events passed (each once per pass, however long the step), updates the pose. The
    /// animation system calls it once a frame for every active animator.
    void Advance(float dt);

    /// At most this many state changes in one advance; a graph that keeps bouncing between
    /// states settles over several frames instead of spinning.
    static constexpr int kMaxTransitionsPerAdvance = 8;

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    int Lookup(std::string_view name, ParameterType type, bool readingBool = false) const;
    /// The index of a parameter of `type`, or -1; reports nothing (the name path does).
    int IndexOf(std::string_view name, ParameterType type) const;
    template <class P>
    bool Holds(const Resolved<P>& p) const {
        return p.index >= 0 && p.graph == controller_.get() &&
               static_cast<size_t>(p.index) < values_.size();
    }
    void ReportOnce(const std::string& key, const std::string& text) const;
    void CheckController();
    /// Works out once, after the graph is checked, which parameter each condition tests.
    void ResolveConditions();
    void ResetValues();
    void Enter(int state);
    int ReadyTransition();
    bool Holds(int transition) const;
    void Take(int transition);
    /// Plays the current state up to `target` seconds, firing the events in between (`fired`
    /// tells whether any did). False when a receiver deactivated the object or reset this
    /// animator.
    bool RunTo(double target, bool& fired);
    void UpdatePose();
    void SampleInto(int state, double time, std::vector<Vector3>& angles) const;

    ControllerPtr controller_;
    AvatarPtr avatar_;
    bool checked_ = false;
    std::vector<int> values_;
    int state_ = -1;
    double time_ = 0;
    bool fresh_ = false;  // entered the state, events at its first moment not yet fired
    int fromState_ = -1;  // blending from this state's pose
    double fromTime_ = 0;
    float blendElapsed_ = 0;
    float blendDuration_ = 0;
    uint64_t epoch_ = 0;  // bumped by outside resets, so an advance in progress stops
    Pose pose_;
    // The parameter index of every condition of the graph, transition after transition: those
    // of transition i start at conditionStart_[i] (one entry more than there are transitions).
    std::vector<uint32_t> conditionStart_;
    std::vector<int> conditionParameter_;
    mutable std::set<std::string, std::less<>> reported_;
};

}  // namespace vz::anim
