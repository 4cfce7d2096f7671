// Typed names for what a state graph and its drivers must agree on: a parameter of each kind, a
// state and an animation event. The game declares each once; a bool set where an integer is
// wanted, or an event bound as a parameter, fails the build instead of the match.
#pragma once

#include <string>
#include <string_view>

namespace vz::anim {

struct BoolParameter {
    std::string_view name;
};
struct IntParameter {
    std::string_view name;
};
struct TriggerParameter {
    std::string_view name;
};
struct StateName {
    std::string_view name;
};
/// The method an animation event calls at its moment (see AnimationClip's events).
struct EventName {
    std::string_view name;
    std::string str() const { return std::string(name); }
};

/// A parameter looked up once in one graph: its index there. Made by Animator::Resolve (when
/// the component that drives the animator starts); an animator given another graph since, or
/// a graph without the parameter, goes back to the name and its error line.
template <class P>
struct Resolved {
    P parameter;
    int index = -1;
    const void* graph = nullptr;
};
using ResolvedBool = Resolved<BoolParameter>;
using ResolvedInt = Resolved<IntParameter>;

}  // namespace vz::anim
