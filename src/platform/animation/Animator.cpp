/*
 * Plays a controller's graph of states on one object and turns the current clip, blended with the
 * one being left, into limb angles. Once a graph has been checked, its conditions are resolved to
 * parameter indices and its default state is entered. Each Advance then alternates between taking
 * ready transitions and running time forward with RunTo, which sends clip events, and finishes by
 * moving the blend on and rebuilding the pose. Event receivers may call back into the animator in
 * the middle of a step, so SetController and Rebind bump epoch_, which tells the running step to
 * give up.
 */
#include "platform/animation/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/animation/AnimationSystem.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"

namespace vz::anim {
namespace {

// An exit moment counts as reached when the time is short of it by no more than this, so rounding
// cannot hold a transition back.
constexpr double kTimeEpsilon = 1e-9;
// A looping clip far shorter than a frame would fire its events thousands of times in one
// long step; past this many passes the oldest are skipped.
constexpr int64_t kMaxPassesPerAdvance = 64;

const char* Article(ParameterType type) {
    switch (type) {
        case ParameterType::Bool:
            return "a bool";
        case ParameterType::Integer:
            return "an integer";
        case ParameterType::Trigger:
            return "a trigger";
    }
    return "?";
}

}  // namespace

// Only the parameter values are filled in here; validation and the default state wait for
// CheckController.
Animator::Animator(ControllerPtr controller, AvatarPtr avatar)
    : controller_(std::move(controller)), avatar_(std::move(avatar)) {
    ResetValues();
}

// ---- controller and avatar --------------------------------------------------------------------

void Animator::SetController(ControllerPtr controller) {
    controller_ = std::move(controller);
    checked_ = false;
    // A step that is running further up the call stack compares this number and stops, instead of
    // using its old state index on the new graph.
    ++epoch_;
    ResetValues();
    // A negative state is what makes CheckController enter the new graph's default state.
    state_ = -1;
    fromState_ = -1;
    CheckController();
}

// Does its work once per controller, however often OnEnable and Advance call it. A graph that
// fails validation is dropped after its errors are logged, so from then on the animator behaves as
// if it had no controller.
void Animator::CheckController() {
    if (checked_) return;
    checked_ = true;
    if (controller_) {
        const auto errors = controller_->Validate();
        if (!errors.empty()) {
            for (const auto& e : errors)
                log().Error("Animator on '" + gameObject().name + "': " + e);
            controller_.reset();
            values_.clear();
        }
    }
    ResolveConditions();
    if (controller_ && state_ < 0) Enter(controller_->defaultState());
    UpdatePose();
}

// Flattens the conditions of all transitions into one list of parameter indices, so that Holds and
// Take need no lookup by name. Transitions with 2 and 1 conditions give starts 0, 2, 3 and three
// indices.
void Animator::ResolveConditions() {
    conditionStart_.clear();
    conditionParameter_.clear();
    if (!controller_) return;
    for (const Transition& t : controller_->transitions()) {
        conditionStart_.push_back(static_cast<uint32_t>(conditionParameter_.size()));
        for (const Condition& c : t.conditions)
            conditionParameter_.push_back(controller_->FindParameter(c.parameter));
    }
    // The closing entry lets Take read the end of the last transition's range at index + 1.
    conditionStart_.push_back(static_cast<uint32_t>(conditionParameter_.size()));
}

void Animator::SetAvatar(AvatarPtr avatar) {
    avatar_ = std::move(avatar);
    UpdatePose();
}

// values_ runs parallel to the controller's parameters, so an index from FindParameter is valid in
// both.
void Animator::ResetValues() {
    values_.clear();
    if (!controller_) return;
    for (const auto& p : controller_->parameters()) values_.push_back(p.defaultValue);
}

// Starts the same graph over: default parameter values, no blend, the default state at time 0. The
// new epoch ends a step in progress, as in SetController.
void Animator::Rebind() {
    ++epoch_;
    ResetValues();
    fromState_ = -1;
    state_ = -1;
    if (controller_) Enter(controller_->defaultState());
    UpdatePose();
}

void Animator::OnEnable() {
    CheckController();
    scene().AddSystem<AnimationSystem>(scene()).Register(*this);
}

void Animator::OnDisable() {
    if (auto* system = scene().GetSystem<AnimationSystem>()) system->Unregister(*this);
}

// ---- parameters ---------------------------------------------------------------------------------

void Animator::ReportOnce(const std::string& key, const std::string& text) const {
    // insert reports true only for a key not seen before, so a mistake repeated every frame logs a
    // single line.
    if (reported_.insert(key).second) log().Error(text);
}

// Gives the parameter's index, or -1 after reporting a missing name or a wrong type; setters then
// do nothing and getters return false or 0. With readingBool a trigger is accepted too, and
// reading it does not clear it.
int Animator::Lookup(std::string_view name, ParameterType type, bool readingBool) const {
    const int index = controller_ ? controller_->FindParameter(name) : -1;
    // A trigger reads like a bool that clears itself.
    const ParameterType actual =
        index >= 0 ? controller_->parameters()[index].type : ParameterType::Bool;
    if (index >= 0 && (actual == type || (readingBool && actual == ParameterType::Trigger)))
        return index;
    // Parameters are read and set many times a frame: the text of the error is only put
    // together when there is one.
    const std::string who =
        "Animator on '" + gameObject().name + "': parameter \"" + std::string(name) + "\"";
    // The key's prefix separates a missing name from each wrongly requested type, so one report
    // does not silence the other.
    if (index < 0)
        ReportOnce("?" + std::string(name), who + " does not exist");
    else
        ReportOnce(std::string(Article(type)) + ":" + std::string(name),
                   who + " is " + Article(actual) + ", not " + Article(type));
    return -1;
}

// The silent counterpart of Lookup: the type must match exactly and nothing is logged.
int Animator::IndexOf(std::string_view name, ParameterType type) const {
    const int index = controller_ ? controller_->FindParameter(name) : -1;
    return index >= 0 && controller_->parameters()[static_cast<size_t>(index)].type == type ? index
                                                                                            : -1;
}

void Animator::SetBool(std::string_view name, bool value) {
    if (const int i = Lookup(name, ParameterType::Bool); i >= 0) values_[i] = value ? 1 : 0;
}

bool Animator::GetBool(std::string_view name) const {
    const int i = Lookup(name, ParameterType::Bool, true);
    return i >= 0 && values_[i] != 0;
}

void Animator::SetInteger(std::string_view name, int value) {
    if (const int i = Lookup(name, ParameterType::Integer); i >= 0) values_[i] = value;
}

int Animator::GetInteger(std::string_view name) const {
    const int i = Lookup(name, ParameterType::Integer);
    return i >= 0 ? values_[i] : 0;
}

// Stays set until a taken transition tests it, ResetTrigger clears it or the values go back to
// their defaults.
void Animator::SetTrigger(std::string_view name) {
    if (const int i = Lookup(name, ParameterType::Trigger); i >= 0) values_[i] = 1;
}

void Animator::ResetTrigger(std::string_view name) {
    if (const int i = Lookup(name, ParameterType::Trigger); i >= 0) values_[i] = 0;
}

bool Animator::HasParameter(std::string_view name) const {
    return controller_ && controller_->FindParameter(name) >= 0;
}

// ---- playback -----------------------------------------------------------------------------------

std::string_view Animator::currentStateName() const {
    if (!controller_ || state_ < 0) return {};
    return controller_->states()[state_].name;
}

// Not wrapped for looping clips: 5 s into a 2 s clip gives 2.5, that is, halfway through the third
// pass.
double Animator::normalizedTime() const {
    if (!controller_ || state_ < 0) return 0;
    return time_ / controller_->states()[state_].clip->length;
}

Vector3 Animator::BoneAngles(std::string_view bone) const {
    const int i = avatar_ ? avatar_->Find(bone) : -1;
    return (i >= 0 && static_cast<size_t>(i) < pose_.angles.size()) ? pose_.angles[i] : Vector3(0);
}

void Animator::Enter(int state) {
    state_ = state;
    time_ = 0;
    // Lets the next RunTo include its starting moment, without which an event at time 0 would not
    // fire.
    fresh_ = true;
}

// All conditions must hold, so a transition without any holds at once. The parameter pointer steps
// through the resolved indices in the same order as the conditions.
bool Animator::Holds(int transition) const {
    const Transition& t = controller_->transitions()[transition];
    const int* parameter = conditionParameter_.data() + conditionStart_[transition];
    for (const auto& c : t.conditions) {
        const int i = *parameter++;
        if (i < 0) return false;  // Validate refuses such graphs; kept safe regardless
        const int v = values_[i];
        switch (c.mode) {
            case ConditionMode::If:
                if (v == 0) return false;
                break;
            case ConditionMode::IfNot:
                if (v != 0) return false;
                break;
            case ConditionMode::Equals:
                if (v != c.threshold) return false;
                break;
            case ConditionMode::NotEqual:
                if (v == c.threshold) return false;
                break;
            case ConditionMode::Greater:
                if (!(v > c.threshold)) return false;
                break;
            case ConditionMode::Less:
                if (!(v < c.threshold)) return false;
                break;
        }
    }
    return true;
}

// Returns the first transition in list order that can be taken now, or -1; it changes nothing, so
// the caller has to pass the index to Take.
int Animator::ReadyTransition() {
    const auto& transitions = controller_->transitions();
    const double length = controller_->states()[state_].clip->length;
    // Any-state transitions win over the current state's own, as the graph's escape hatches
    // (death, knock-down) must.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < transitions.size(); ++i) {
            const Transition& t = transitions[i];
            if (pass == 0 ? t.from != kAnyState : t.from != state_) continue;
            if (t.from == kAnyState && t.to == state_ && !t.canTransitionToSelf) continue;
            // Exit time is a fraction of the clip: 0.75 of a 2 s clip is 1.5 s. As time_ is not
            // wrapped, a looping state stays past that moment in later passes, and the transition
            // then waits only for its conditions.
            if (t.exitTime && time_ + kTimeEpsilon < *t.exitTime * length) continue;
            if (Holds(static_cast<int>(i))) return static_cast<int>(i);
        }
    }
    return -1;
}

void Animator::Take(int index) {
    const Transition& t = controller_->transitions()[index];
    const auto& params = controller_->parameters();
    // Only triggers that this transition tests are used up; others stay set for later transitions.
    for (uint32_t k = conditionStart_[index]; k < conditionStart_[index + 1]; ++k)
        if (const int i = conditionParameter_[k];
            i >= 0 && params[i].type == ParameterType::Trigger)
            values_[i] = 0;
    // The state and time being left must be saved before Enter overwrites them. A transition taken
    // during a blend replaces that blend, since only one outgoing state is kept.
    if (t.duration > 0) {
        fromState_ = state_;
        fromTime_ = time_;
        blendElapsed_ = 0;
        blendDuration_ = t.duration;
    } else {
        fromState_ = -1;
    }
    Enter(t.to);
}

// Moves the current state to target, sending the events on the way. False means a receiver
// disabled the animator or changed the epoch, and the caller must stop without using its state
// index again.
bool Animator::RunTo(double target, bool& fired) {
    const ClipPtr clip = controller_->states()[state_].clip;  // a receiver may swap the graph
    const double length = clip->length;
    const uint64_t epoch = epoch_;
    const double from = time_;
    const bool inclusive = fresh_;
    fresh_ = false;

    auto fire = [&](double at, const AnimationEvent& e) {
        // Receivers that ask for the time see the event's own moment, not the end of the step.
        time_ = at;
        fired = true;
        if (!gameObject().SendMessage(e.method))
            ReportOnce("event:" + e.method,
                       "Animator on '" + gameObject().name + "': animation event \"" + e.method +
                           "\" of clip \"" + clip->name + "\" has no receiver");
        return isActiveAndEnabled() && epoch == epoch_;
    };
    // The start is normally excluded and the end included, so an event lying exactly where two
    // runs meet fires once.
    auto due = [&](double at) { return (at > from || (inclusive && at >= from)) && at <= target; };

    if (!clip->events.empty()) {
        if (!clip->loop) {
            // Time runs on past the end of the clip (the pose holds its last frame), so each
            // event lies ahead exactly once.
            for (const auto& e : clip->events)
                if (due(e.time) && !fire(e.time, e)) return false;
        } else {
            // Event times are laid out over unwrapped passes. In a 2 s clip, a run from 1.5 to 4.5
            // covers passes 0 to 2, so an event at 0.5 is tried at 0.5, 2.5 and 4.5, and the last
            // two fire.
            int64_t first = static_cast<int64_t>(std::floor(from / length));
            const int64_t last = static_cast<int64_t>(std::floor(target / length));
            first = std::max(first, last - kMaxPassesPerAdvance);
            for (int64_t pass = first; pass <= last; ++pass) {
                for (const auto& e : clip->events) {
                    const double at = static_cast<double>(pass) * length + e.time;
                    if (due(at) && !fire(at, e)) return false;
                }
            }
        }
    }
    time_ = target;
    return true;
}

void Animator::Advance(float dt) {
    if (!isActiveAndEnabled()) return;
    CheckController();
    if (!controller_ || state_ < 0) return;
    const ControllerPtr keep = controller_;  // stays alive while events run
    const uint64_t epoch = epoch_;
    // Negative steps and speeds count as 0, so time does not run backwards. A zero step still
    // takes ready transitions and fires events at the start of a state just entered.
    const double step = std::max(0.0f, dt) * std::max(0.0f, speed);
    double remaining = step;
    int hops = 0;

    while (true) {
        // The cap ends cycles of transitions that are always ready. Once it is reached, the rest
        // of the step plays in the current state without stopping at exit moments.
        if (hops < kMaxTransitionsPerAdvance) {
            if (const int t = ReadyTransition(); t >= 0) {
                Take(t);
                ++hops;
                continue;
            }
        }
        const AnimatorState& s = keep->states()[state_];
        const double length = s.clip->length;
        const double from = time_;
        double target = from + remaining * s.speed;

        // The step stops at the next exit moment inside it, so the transition is judged on the
        // parameters as the events before that moment left them, and the rest of the step is
        // played in the state it leads to.
        bool cut = false;
        if (hops < kMaxTransitionsPerAdvance) {
            for (const Transition& t : keep->transitions()) {
                if (t.from != state_ || !t.exitTime) continue;
                const double at = *t.exitTime * length;
                // Lowering target on each match leaves the earliest exit moment. An exit equal to
                // the starting time is passed over, so one whose conditions failed does not stop
                // the step again and the loop moves on.
                if (at > from && at <= target) {
                    target = at;
                    cut = true;
                }
            }
        }
        bool fired = false;
        // The pose needs no update here: SetController and Rebind have already rebuilt it, and a
        // disabled animator keeps its last one.
        if (!RunTo(target, fired)) return;
        if (cut) {
            // Clip time is turned back into step time through the state's speed. With 0.5 s
            // remaining at speed 2, going from 0.8 to an exit at 1.2 uses 0.2 s and leaves 0.3 s
            // for what follows.
            remaining = s.speed > 0 ? std::max(0.0, remaining - (target - from) / s.speed) : 0.0;
            continue;
        }
        // A receiver may have changed the parameters: follow at once rather than a frame late.
        if (fired && hops < kMaxTransitionsPerAdvance && ReadyTransition() >= 0) {
            // The step is already spent; the extra round only takes the transition and fires
            // events at the new state's time 0.
            remaining = 0;
            continue;
        }
        break;
    }
    if (epoch != epoch_) return;

    // The outgoing state keeps moving at its own speed while it fades but sends no events. The
    // blend itself is timed in step seconds, whatever the speed of either state.
    if (fromState_ >= 0) {
        blendElapsed_ += static_cast<float>(step);
        fromTime_ += step * keep->states()[fromState_].speed;
        if (blendElapsed_ >= blendDuration_) fromState_ = -1;
    }
    UpdatePose();
}

// ---- pose ---------------------------------------------------------------------------------------

void Animator::SampleInto(int state, double time, std::vector<Vector3>& angles) const {
    const AnimationClip& clip = *controller_->states()[state].clip;
    // At 5 s a looping 2 s clip is sampled at 1 s, while one that does not loop holds its pose at
    // 2 s.
    const double t = clip.loop ? std::fmod(time, static_cast<double>(clip.length))
                               : std::min<double>(time, clip.length);
    for (const auto& track : clip.tracks) {
        const int bone = avatar_->Find(track.bone);
        if (bone >= 0) angles[bone] = track.Sample(static_cast<float>(t));
    }
}

void Animator::UpdatePose() {
    if (!avatar_) {
        pose_.angles.clear();
        return;
    }
    // Starting from zero each time keeps angles of an earlier state from lingering on bones that
    // the current clip does not move.
    pose_.angles.assign(avatar_->bones.size(), Vector3(0));
    if (!controller_ || state_ < 0) return;
    SampleInto(state_, time_, pose_.angles);
    if (fromState_ >= 0 && blendDuration_ > 0) {
        std::vector<Vector3> from(avatar_->bones.size(), Vector3(0));
        SampleInto(fromState_, fromTime_, from);
        // The weight of the state being entered: 0.1 s into a 0.4 s blend it is 0.25, so an angle
        // going from 10 to 50 degrees stands at 20.
        const float w = std::clamp(blendElapsed_ / blendDuration_, 0.0f, 1.0f);
        for (size_t i = 0; i < from.size(); ++i)
            pose_.angles[i] = from[i] + (pose_.angles[i] - from[i]) * w;
    }
}

}  // namespace vz::anim
