/*
 * Decides whether a message from the service may be used, without changing the message or the
 * session. WithinRange dispatches on the message's type to the matching Check overload, which
 * tests its fields with the small predicates above it. Some overloads also consult the
 * SessionView, because the same message can be acceptable inside a room and not outside one.
 * Overloads that simply return true set no condition on their message. The two messages that can
 * carry a service address have it parsed by ParseServiceAddress.
 */
#include "platform/net/ServiceChecks.h"

#include <charconv>
#include <cmath>
#include <set>

#include "protocol/Version.h"

namespace vz::net {

using namespace vz::protocol;

namespace {

bool ValidActor(std::int32_t actor) { return actor >= 1 && actor <= kMaxActorNumber; }

bool ValidTimeout(std::uint32_t ms) {
    return ms >= kMinServiceTimeoutMs && ms <= kMaxServiceTimeoutMs;
}

/// A scene view, or an id inside some actor's block.
bool ValidViewId(std::int32_t viewId) {
    return IsSceneViewId(viewId) || ValidActor(BlockOwnerOf(viewId));
}

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Finite(const Quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

bool InRoom(const SessionView& s, std::int32_t actor) {
    // A null actor list counts as an empty room, so the lookup is never made through it.
    return s.actors && s.actors->contains(actor);
}

/// Hand-over tickets are 32 lowercase hex digits (128 random bits).
bool TicketShaped(const std::string& t) {
    return t.size() == 32 && t.find_first_not_of("0123456789abcdef") == std::string::npos;
}

struct Check {
    // Held by reference: a Check must not outlive the session view it was built from.
    const SessionView& s;

    bool operator()(const Welcome& m) const { return ValidTimeout(m.timeoutMs); }
    bool operator()(const ConnectRefused&) const { return true; }
    bool operator()(const LobbyJoined&) const { return true; }
    bool operator()(const LobbyStats&) const { return true; }
    bool operator()(const RoomJoined& m) const {
        if (!ValidActor(m.localActor) || !ValidActor(m.masterActor)) return false;
        std::set<std::int32_t> seen;
        // insert().second is false for a number already seen, so a list such as 1, 2, 2 is refused
        // at its third entry.
        for (const ActorInfo& a : m.actors)
            if (!ValidActor(a.actor) || !seen.insert(a.actor).second) return false;
        // Both must be listed, which also refuses an empty list.
        return seen.contains(m.localActor) && seen.contains(m.masterActor);
    }
    bool operator()(const RoomOpFailed&) const { return true; }
    bool operator()(const ActorJoined& m) const {
        return ValidActor(m.actor.actor) && m.actor.actor != s.localActor;
    }
    bool operator()(const ActorLeft& m) const {
        return ValidActor(m.actor) && m.actor != s.localActor;
    }
    bool operator()(const MasterChanged& m) const {
        // Outside a room there is no membership to test against, so the range alone decides.
        return ValidActor(m.actor) && (!s.inRoom || InRoom(s, m.actor));
    }
    bool operator()(const ActorNick& m) const { return ValidActor(m.actor.actor); }
    bool operator()(const RoomOpenChanged&) const { return true; }
    bool operator()(const RoomLeft&) const { return true; }
    bool operator()(const TimeoutSet& m) const { return ValidTimeout(m.milliseconds); }
    bool operator()(const Instantiated& m) const {
        // Created from the creator's own block; owned by the creator, or by the room (owner 0).
        if (!ValidActor(m.creator) || BlockOwnerOf(m.viewId) != m.creator) return false;
        if (m.roomOwned ? m.owner != 0 : m.owner != m.creator) return false;
        return Finite(m.position) && Finite(m.rotation);
    }
    bool operator()(const Destroyed& m) const { return ValidActor(BlockOwnerOf(m.viewId)); }
    bool operator()(const RpcRelay& m) const {
        return ValidViewId(m.viewId) && ValidActor(m.sender);
    }
    bool operator()(const StateRelay& m) const {
        return ValidViewId(m.viewId) && ValidActor(m.sender);
    }
    // 0 is let through before the view id test.
    bool operator()(const Refused& m) const { return m.viewId == 0 || ValidViewId(m.viewId); }
    bool operator()(const RejoinTicket& m) const {
        // The address may be left empty here, whereas RoomElsewhere must have one.
        return s.inRoom && TicketShaped(m.ticket) &&
               (m.address.empty() || ParseServiceAddress(m.address).has_value());
    }
    bool operator()(const SeatStatus&) const { return true; }
    bool operator()(const RoomElsewhere& m) const {
        return !s.inRoom && ParseServiceAddress(m.address).has_value() && TicketShaped(m.ticket);
    }
};

}  // namespace

std::optional<ServiceAddress> ParseServiceAddress(std::string_view address) {
    // Splitting at the last colon leaves any earlier one in the host, where the character test
    // refuses it: "::1:80" gives host "::1" and fails.
    const auto colon = address.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 253) return std::nullopt;
    const std::string_view host = address.substr(0, colon);
    // A host name or an IPv4 address: letters, digits, dots and dashes only.
    for (char c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-'))
            return std::nullopt;
    const std::string_view port = address.substr(colon + 1);
    unsigned value = 0;
    // from_chars stops quietly at the first non-digit, so "80x" yields 80 with no error; only
    // comparing end with the end of the port catches it.
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc{} || end != port.data() + port.size() || value == 0 ||
        value > 65535)
        return std::nullopt;
    // The narrowing cast loses nothing, since value is within 1 to 65535 by now.
    return ServiceAddress{std::string(host), static_cast<std::uint16_t>(value)};
}

bool WithinRange(const ServerMessage& message, const SessionView& session) {
    // std::visit needs an overload for every alternative of the variant, so a new message type
    // must get one in Check.
    return std::visit(Check{session}, message);
}

}  // namespace vz::net
