// The network identity of an object: its view id, its owner, whether this device controls it,
// its remote calls and its observed state.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/net/Rpc.h"
#include "platform/net/RpcTable.h"
#include "platform/net/StateStream.h"

namespace vz::anim {
class Animator;
}

namespace vz::net {

class NetClient;

/// Who runs a remote call: every device (this one at once, during the send) or the others.
enum class Target { All, Others };

class NetworkView final : public Component {
  public:
    /// Scene views use fixed ids 1..999 known to both devices; network-created objects get an
    /// id from their creator's block. 0 until assigned.
    int32_t viewId = 0;
    /// Actor number of the owner; 0 for room-owned objects (controlled by the master client).
    int32_t ownerId = 0;
    /// The template it was created from over the network (empty for scene views).
    std::string templateName;
    uint8_t group = 0;
    /// Observe position and rotation: the owner sends them, the others interpolate.
    bool syncTransform = true;
    /// Bytes of the owner's clock stamp that lead the state of a view that syncs its transform.
    static constexpr size_t kStateStampBytes = 4;

    /// This device controls the object: it owns it, or it is room-owned and this device is
    /// the master client. Without a net client every view is this device's.
    bool isMine() const;

    /// Sends a remote call on this view. With Target::All the handler runs here at once.
    template <class... P, class... V>
    requires(sizeof...(P) == sizeof...(V) &&
             (detail::SendsAs<V, P> && ...)) void RPC(const Rpc<P...>& call, Target target,
                                                      V&&... args) {
        SendRpc(call.name, target, 0,
                protocol::RpcArgs{detail::ArgTraits<P>::To(P(std::forward<V>(args)))...});
    }
    /// Sends a remote call to one actor only; this device's handler does not run.
    template <class... P, class... V>
    requires(sizeof...(P) == sizeof...(V) &&
             (detail::SendsAs<V, P> && ...)) void RpcTo(int32_t actor, const Rpc<P...>& call,
                                                        V&&... args) {
        SendRpc(call.name, Target::Others, actor,
                protocol::RpcArgs{detail::ArgTraits<P>::To(P(std::forward<V>(args)))...});
    }

    /// Adds a part of the observed state (e.g. chosen animator parameters). Writers and readers
    /// must agree on the layout; they run in the order added.
    void Observe(std::function<void(StateWriter&)> write, std::function<void(StateReader&)> read) {
        observers_.push_back({std::move(write), std::move(read)});
    }
    bool observes() const { return syncTransform || !observers_.empty(); }
    /// Observes the named bool and integer parameters of `animator` (one of this object's):
    /// the owner sends their values, the other devices set them on their copy. A name the
    /// animator does not have travels as 0 and is set nowhere. Called by the template builder.
    void ObserveAnimator(anim::Animator& animator, std::vector<std::string> parameters);

    /// Runs the handler for `method` on the components of this object: the first component
    /// (in the object's order) with a handler of that name taking these argument types. False
    /// (and an error line) when none does.
    bool Dispatch(std::string_view method, const protocol::RpcArgs& args);

    /// The moment of the owner's clock (its real seconds since start) whose pose this copy
    /// shows; negative before any state arrived, and on the owner's own device.
    double shownTime() const { return shownTime_; }

    // Used by the net client. States carry the owner's clock: a copy replays them at the pace
    // they were sent, whatever the network did to their spacing.
    void WriteState(std::vector<uint8_t>& out);
    /// `sender`: the actor whose state it is (0 unknown); another sender means another clock.
    void ReadState(std::span<const uint8_t> bytes, double now, bool snap, int32_t sender = 0);
    /// Poses the copy at `now` (this device's real seconds) less `delay` and the jitter seen;
    /// past the newest state it carries the last motion on for up to 0.25 s.
    void Interpolate(double now, double delay);

    void OnEnable() override;
    void OnDestroy() override;

  private:
    void BindHandlers();
    void SendRpc(std::string_view method, Target target, int32_t actor, protocol::RpcArgs args);
    NetClient* client() const;

    // The device's net client, once found: a device keeps its services until its scene is gone.
    // Asked again while there is none (a device given its client after the scene was built).
    mutable NetClient* client_ = nullptr;

    // The handlers of this object's receivers by method name, each list in the order Dispatch
    // tries them. Bound once, and again only when the object's components change (then every
    // pointer into a departed component's table is dropped before any is used).
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::vector<const RpcTable::Entry*>, NameHash, std::equal_to<>>
        handlers_;
    uint32_t boundVersion_ = 0;
    bool bound_ = false;

    struct Observer {
        std::function<void(StateWriter&)> write;
        std::function<void(StateReader&)> read;
    };
    struct Snapshot {
        double time;
        Vector3 position;
        Quaternion rotation;
    };
    std::vector<Observer> observers_;
    std::deque<Snapshot> snapshots_;  // by the owner's clock, oldest first
    // Arrival less stamp, the lowest seen: the owner's clock offset plus the fastest delivery.
    // It creeps up slowly so a route that became slower is followed.
    double clockOffset_ = 0;
    // How much later than the fastest delivery states arrive (seconds): the longest lateness
    // seen, decaying. The copy stays that much further behind, so a late state is still in
    // time to be shown instead of the copy stopping and jumping.
    double jitter_ = 0;
    double shownTime_ = -1;
    int32_t stateSender_ = 0;  // whose clock the snapshots are on
    bool registered_ = false;
};

}  // namespace vz::net
