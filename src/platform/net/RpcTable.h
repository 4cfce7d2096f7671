// Remote-call handlers of one component, by method name and argument types. A call whose name
// matches but whose argument types do not is not run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/net/Rpc.h"
#include "protocol/RpcArg.h"

namespace vz::net {

namespace detail {
template <class T>
struct ArgTraits;
template <>
struct ArgTraits<int32_t> {
    static constexpr protocol::ArgType type = protocol::ArgType::Int32;
    static int32_t From(const protocol::RpcArg& a) { return std::get<int32_t>(a); }
    static protocol::RpcArg To(int32_t v) { return v; }
};
template <>
struct ArgTraits<float> {
    static constexpr protocol::ArgType type = protocol::ArgType::Float;
    static float From(const protocol::RpcArg& a) { return std::get<float>(a); }
    static protocol::RpcArg To(float v) { return v; }
};
template <>
struct ArgTraits<bool> {
    static constexpr protocol::ArgType type = protocol::ArgType::Bool;
    static bool From(const protocol::RpcArg& a) { return std::get<bool>(a); }
    static protocol::RpcArg To(bool v) { return v; }
};
template <>
struct ArgTraits<Vector3> {
    static constexpr protocol::ArgType type = protocol::ArgType::Vec3;
    static Vector3 From(const protocol::RpcArg& a) {
        const auto& v = std::get<protocol::Vec3>(a);
        return {v.x, v.y, v.z};
    }
    static protocol::RpcArg To(const Vector3& v) { return protocol::Vec3{v.x, v.y, v.z}; }
};
template <>
struct ArgTraits<std::string> {
    static constexpr protocol::ArgType type = protocol::ArgType::String;
    static std::string From(const protocol::RpcArg& a) { return std::get<std::string>(a); }
    static protocol::RpcArg To(const std::string& v) { return v; }
};
template <class T>
using Plain = std::remove_cvref_t<T>;
}  // namespace detail

/// Turns C++ values into wire arguments: int32_t (and int), float, bool, Vector3, strings.
inline protocol::RpcArg ToArg(int v) { return static_cast<int32_t>(v); }
inline protocol::RpcArg ToArg(float v) { return v; }
inline protocol::RpcArg ToArg(double v) { return static_cast<float>(v); }
inline protocol::RpcArg ToArg(bool v) { return v; }
inline protocol::RpcArg ToArg(const Vector3& v) { return protocol::Vec3{v.x, v.y, v.z}; }
inline protocol::RpcArg ToArg(const std::string& v) { return v; }
inline protocol::RpcArg ToArg(const char* v) { return std::string(v); }
template <class... A>
protocol::RpcArgs ToArgs(A&&... args) {
    return protocol::RpcArgs{ToArg(std::forward<A>(args))...};
}

class RpcTable {
  public:
    /// Binds `fn` of `self` to `call`; the handler's parameters must be the call's types.
    template <class C, class... P, class... A>
    requires(sizeof...(P) == sizeof...(A) &&
             (std::same_as<detail::Plain<A>, P> && ...)) void Add(const Rpc<P...>& call, C* self,
                                                                  void (C::*fn)(A...)) {
        AddUnchecked(std::string(call.name), self, fn);
    }

    /// Registers `fn` of `self` under a name known only at run time (tests of the wire path).
    template <class C, class... A>
    void AddUnchecked(std::string name, C* self, void (C::*fn)(A...)) {
        Entry e;
        e.name = std::move(name);
        e.types = {detail::ArgTraits<detail::Plain<A>>::type...};
        e.call = [self, fn](const protocol::RpcArgs& args) {
            Invoke<C, A...>(self, fn, args, std::index_sequence_for<A...>{});
        };
        entries_.push_back(std::move(e));
    }

    /// One bound handler: the call's name, its argument types, and the bound method.
    struct Entry {
        std::string name;
        std::vector<protocol::ArgType> types;
        std::function<void(const protocol::RpcArgs&)> call;

        /// The arguments have exactly this handler's types, in order.
        bool Takes(const protocol::RpcArgs& args) const {
            if (args.size() != types.size()) return false;
            for (size_t i = 0; i < args.size(); ++i)
                if (protocol::TypeOf(args[i]) != types[i]) return false;
            return true;
        }
    };
    /// In the order they were added. A view indexes them by name when it binds its object's
    /// receivers; the table is not added to after RegisterRpcs, so the entries stay put.
    const std::vector<Entry>& entries() const { return entries_; }

  private:
    template <class C, class... A, size_t... I>
    static void Invoke(C* self, void (C::*fn)(A...), const protocol::RpcArgs& args,
                       std::index_sequence<I...>) {
        (self->*fn)(detail::ArgTraits<detail::Plain<A>>::From(args[I])...);
    }

    std::vector<Entry> entries_;
};

/// A component that takes remote calls: it registers its handlers once, when its view first
/// binds it (the first call that reaches the object, or the first after its components
/// changed).
class RpcReceiver {
  public:
    virtual ~RpcReceiver() = default;
    virtual void RegisterRpcs(RpcTable& table) = 0;

  private:
    friend class NetworkView;
    RpcTable table_;
    bool registered_ = false;
};

}  // namespace vz::net
