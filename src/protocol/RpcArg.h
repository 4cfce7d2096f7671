// Typed remote-call arguments: a call is matched to its handler by method name and these types.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vz::protocol {

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const Vec3&) const = default;
};

/// Rotation quaternion, components in x, y, z, w order; identity by default.
struct Quat {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
    bool operator==(const Quat&) const = default;
};

/// Wire tags of the argument types. Values are part of the protocol: never renumber.
enum class ArgType : std::uint8_t { Int32 = 1, Float = 2, Bool = 3, Vec3 = 4, String = 5 };

/// One argument; the variant index order matches nothing on the wire, the tag does.
using RpcArg = std::variant<std::int32_t, float, bool, Vec3, std::string>;
using RpcArgs = std::vector<RpcArg>;

inline ArgType TypeOf(const RpcArg& arg) {
    switch (arg.index()) {
        case 0:
            return ArgType::Int32;
        case 1:
            return ArgType::Float;
        case 2:
            return ArgType::Bool;
        case 3:
            return ArgType::Vec3;
        default:
            return ArgType::String;
    }
}

/// The argument types of a call in order, for matching against a handler's declared list.
inline std::vector<ArgType> TypesOf(const RpcArgs& args) {
    std::vector<ArgType> types;
    types.reserve(args.size());
    for (const RpcArg& a : args) types.push_back(TypeOf(a));
    return types;
}

}  // namespace vz::protocol
