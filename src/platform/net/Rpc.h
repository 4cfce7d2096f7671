// A remote call's name and argument types, declared once and used by both the sender and the
// handler binding: a send with the wrong arguments, or a handler with the wrong parameters,
// does not compile.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/engine/Math.h"

namespace vz::net {

/// The argument types a remote call may carry on the wire.
template <class T>
concept RpcValue = std::same_as<T, int32_t> || std::same_as<T, float> || std::same_as<T, bool> ||
    std::same_as<T, Vector3> || std::same_as<T, std::string>;

/// One remote call: `Rpc<float, int32_t> kGetDamage{"GetDamage"}`. Arguments travel in order.
template <RpcValue... A>
struct Rpc {
    std::string_view name;
};

namespace detail {
/// A value passed for parameter type `P`: the same type, or a string literal for a string.
template <class V, class P>
concept SendsAs = std::same_as<std::remove_cvref_t<V>, P> ||
    (std::same_as<P, std::string>&& std::convertible_to<V, std::string_view>);
}  // namespace detail

}  // namespace vz::net
