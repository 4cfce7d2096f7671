/*
 * Builds a state graph by appending to three vectors, so an index handed out keeps its meaning as
 * the graph grows. Nothing is checked while building, which lets a transition name states or
 * parameters that are added after it. Validate then walks the finished graph and gathers the
 * problems it finds, one line of text each, instead of stopping at the first.
 */
#include "platform/animation/AnimatorController.h"

#include <set>

namespace vz::anim {
namespace {

// A trigger accepts If but not IfNot, so When(name, true) passes for one just as WhenTrigger does,
// while When(name, false) makes Validate report the condition.
bool ModeSuits(ParameterType type, ConditionMode mode) {
    switch (type) {
        case ParameterType::Bool:
            return mode == ConditionMode::If || mode == ConditionMode::IfNot;
        case ParameterType::Trigger:
            return mode == ConditionMode::If;
        case ParameterType::Integer:
            return mode != ConditionMode::If && mode != ConditionMode::IfNot;
    }
    return false;
}

const char* TypeName(ParameterType type) {
    switch (type) {
        case ParameterType::Bool:
            return "bool";
        case ParameterType::Integer:
            return "integer";
        case ParameterType::Trigger:
            return "trigger";
    }
    return "?";
}

}  // namespace

AnimatorController& AnimatorController::Add(std::string name, ParameterType type,
                                            int defaultValue) {
    parameters_.push_back(Parameter{std::move(name), type, defaultValue});
    return *this;
}

AnimatorController& AnimatorController::AddBool(std::string name, bool defaultValue) {
    return Add(std::move(name), ParameterType::Bool, defaultValue ? 1 : 0);
}
AnimatorController& AnimatorController::AddInteger(std::string name, int defaultValue) {
    return Add(std::move(name), ParameterType::Integer, defaultValue);
}
AnimatorController& AnimatorController::AddTrigger(std::string name) {
    return Add(std::move(name), ParameterType::Trigger, 0);
}

int AnimatorController::AddState(std::string name, ClipPtr clip, float speed) {
    states_.push_back(AnimatorState{std::move(name), std::move(clip), speed});
    // The first state gets index 0, which is also the initial defaultState_.
    return static_cast<int>(states_.size()) - 1;
}

Transition& AnimatorController::AddTransition(int from, int to) {
    Transition t;
    t.from = from;
    t.to = to;
    transitions_.push_back(std::move(t));
    return transitions_.back();
}

int AnimatorController::FindParameter(std::string_view name) const {
    // Searches in order of declaration, so of two parameters with the same name the first is
    // found.
    for (size_t i = 0; i < parameters_.size(); ++i)
        if (parameters_[i].name == name) return static_cast<int>(i);
    return -1;
}

int AnimatorController::FindState(std::string_view name) const {
    for (size_t i = 0; i < states_.size(); ++i)
        if (states_[i].name == name) return static_cast<int>(i);
    return -1;
}

std::vector<std::string> AnimatorController::Validate() const {
    std::vector<std::string> errors;
    const std::string where = "animator controller \"" + name_ + "\": ";
    // Signed, so that the range tests below compare negative indices correctly.
    const int stateCount = static_cast<int>(states_.size());
    // An empty graph gets this line alone; the else keeps the default index, which cannot exist
    // either, from adding a second.
    if (states_.empty())
        errors.push_back(where + "has no states");
    else if (defaultState_ < 0 || defaultState_ >= stateCount)
        errors.push_back(where + "default state " + std::to_string(defaultState_) +
                         " does not exist");

    std::set<std::string, std::less<>> names;
    for (const auto& p : parameters_)
        if (!names.insert(p.name).second)
            errors.push_back(where + "parameter \"" + p.name + "\" is declared twice");
    // The set is reused for states, so a parameter and a state may share a name.
    names.clear();
    for (const auto& s : states_) {
        if (!names.insert(s.name).second)
            errors.push_back(where + "state \"" + s.name + "\" is declared twice");
        if (!s.clip)
            errors.push_back(where + "state \"" + s.name + "\" has no clip");
        else if (auto e = s.clip->Validate(); !e.empty())
            errors.push_back(where + e);
        if (s.speed < 0) errors.push_back(where + "state \"" + s.name + "\" has a negative speed");
    }

    for (size_t i = 0; i < transitions_.size(); ++i) {
        const Transition& t = transitions_[i];
        const std::string tw = where + "transition " + std::to_string(i) + ": ";
        // kAnyState is -1 and would fail the range test, so it is let through first: with three
        // states, -1 to 2 pass here, but only 0 to 2 as a target.
        if (t.from != kAnyState && (t.from < 0 || t.from >= stateCount))
            errors.push_back(tw + "source state " + std::to_string(t.from) + " does not exist");
        if (t.to < 0 || t.to >= stateCount)
            errors.push_back(tw + "target state " + std::to_string(t.to) + " does not exist");
        // With neither, nothing would hold the transition back and its source state would be left
        // at once.
        if (t.conditions.empty() && !t.exitTime)
            errors.push_back(tw + "has neither conditions nor an exit time");
        for (const auto& c : t.conditions) {
            // A result of -1 must be caught before it is used to index parameters_.
            const int p = FindParameter(c.parameter);
            if (p < 0)
                errors.push_back(tw + "parameter \"" + c.parameter + "\" does not exist");
            else if (!ModeSuits(parameters_[p].type, c.mode))
                errors.push_back(tw + "condition does not suit " + TypeName(parameters_[p].type) +
                                 " \"" + c.parameter + "\"");
        }
    }
    return errors;
}

}  // namespace vz::anim
