/*
 * Turns one packet into a typed message or an error. DecodeAny checks the size and the version,
 * then DecodeBody walks the variant's alternatives until one has the packet's type id and hands
 * the reader to that struct's Body overload. The overloads read their fields in wire order, joined
 * by &&, so the first failure ends the body and its reason stays in the shared ByteReader. Field
 * order here has to match the Body overloads in Encoder.cpp, since nothing in a packet names its
 * fields.
 */
#include "protocol/Decoder.h"

#include "protocol/ByteReader.h"
#include "protocol/Version.h"

namespace vz::protocol {
namespace {

bool Body(ByteReader& r, Hello& m, const WireLimits& l) {
    return r.String(m.appVersion, l.maxNameBytes) && r.String(m.nickName, l.maxNameBytes) &&
           r.String(m.ticket, l.maxNameBytes);
}
// A message without fields reads nothing and succeeds; DecodeAny then refuses a packet that
// carries more than its two header bytes.
bool Body(ByteReader&, JoinLobby&, const WireLimits&) { return true; }
bool Body(ByteReader& r, CreateRoom& m, const WireLimits& l) {
    return r.String(m.name, l.maxNameBytes) && r.U8(m.maxPlayers) && r.Bool(m.visible) &&
           r.Bool(m.open) && r.String(m.fingerprint, l.maxNameBytes);
}
bool Body(ByteReader& r, JoinRoom& m, const WireLimits& l) {
    return r.String(m.name, l.maxNameBytes) && r.String(m.fingerprint, l.maxNameBytes);
}
bool Body(ByteReader& r, JoinRandomRoom& m, const WireLimits& l) {
    return r.String(m.fingerprint, l.maxNameBytes);
}
bool Body(ByteReader&, LeaveRoom&, const WireLimits&) { return true; }
bool Body(ByteReader& r, SetNickName& m, const WireLimits& l) {
    return r.String(m.nickName, l.maxNameBytes);
}
bool Body(ByteReader& r, SetRoomOpen& m, const WireLimits&) { return r.Bool(m.open); }
bool Body(ByteReader& r, SetTimeout& m, const WireLimits&) { return r.U32(m.milliseconds); }
bool Body(ByteReader& r, Instantiate& m, const WireLimits& l) {
    return r.I32(m.viewId) && r.String(m.templateName, l.maxNameBytes) && r.Vector(m.position) &&
           r.Rotation(m.rotation) && r.U8(m.group) && r.Bool(m.roomOwned) &&
           r.Args(m.data, l.maxArgs, l.maxTextBytes);
}
bool Body(ByteReader& r, Destroy& m, const WireLimits&) { return r.I32(m.viewId); }
bool Body(ByteReader& r, RpcCall& m, const WireLimits& l) {
    // Read into a plain byte first, because the value may be no RpcTarget at all: 0 and 1 pass the
    // test below, 2 fails the reader.
    std::uint8_t target = 0;
    if (!(r.I32(m.viewId) && r.String(m.method, l.maxNameBytes) && r.U8(target) &&
          r.I32(m.targetActor)))
        return false;
    if (target > static_cast<std::uint8_t>(RpcTarget::Actor)) return r.Fail("unknown call target");
    m.target = static_cast<RpcTarget>(target);
    // The two fields are tested as a pair before the arguments are read: Others needs targetActor
    // 0 and Actor needs 1 or more, so Others with 3 fails, as does Actor with 0.
    if (m.target == RpcTarget::Others && m.targetActor != 0)
        return r.Fail("target actor with target others");
    if (m.target == RpcTarget::Actor && m.targetActor < 1)
        return r.Fail("target actor not positive");
    return r.Args(m.args, l.maxArgs, l.maxTextBytes);
}
bool Body(ByteReader& r, StateUpdate& m, const WireLimits& l) {
    return r.I32(m.viewId) && r.Bytes(m.bytes, l.maxStateBytes);
}
bool Body(ByteReader& r, RejoinRoom& m, const WireLimits& l) {
    return r.String(m.room, l.maxNameBytes) && r.String(m.ticket, l.maxNameBytes) &&
           r.String(m.fingerprint, l.maxNameBytes);
}
bool Body(ByteReader& r, AskSeat& m, const WireLimits& l) {
    return r.String(m.room, l.maxNameBytes) && r.String(m.ticket, l.maxNameBytes);
}

// Sets the output only once IsKnownReason accepts the byte, so a failed read leaves the caller's
// field as it was.
bool ReasonField(ByteReader& r, Reason& reason) {
    std::uint8_t v = 0;
    if (!r.U8(v)) return false;
    if (!IsKnownReason(v)) return r.Fail("unknown reason");
    reason = static_cast<Reason>(v);
    return true;
}
bool Actor(ByteReader& r, ActorInfo& a, const WireLimits& l) {
    return r.I32(a.actor) && r.String(a.nickName, l.maxNameBytes);
}

bool Body(ByteReader& r, Welcome& m, const WireLimits& l) {
    return r.String(m.region, l.maxNameBytes) && r.U32(m.timeoutMs);
}
bool Body(ByteReader& r, ConnectRefused& m, const WireLimits& l) {
    return ReasonField(r, m.reason) && r.String(m.detail, l.maxDetailBytes);
}
bool Body(ByteReader&, LobbyJoined&, const WireLimits&) { return true; }
bool Body(ByteReader& r, LobbyStats& m, const WireLimits&) {
    return r.U32(m.playersOnline) && r.U32(m.roomsOnline);
}
bool Body(ByteReader& r, RoomJoined& m, const WireLimits& l) {
    std::uint8_t count = 0;
    if (!(r.String(m.roomName, l.maxNameBytes) && r.I32(m.localActor) && r.I32(m.masterActor) &&
          r.U8(m.maxPlayers) && r.Bool(m.visible) && r.Bool(m.open) && r.Bool(m.created) &&
          r.U8(count)))
        return false;
    // Tested before the resize, so the count from the packet sizes no list beyond maxActors. A
    // count of 0 gives an empty list and is accepted.
    if (count > l.maxActors) return r.Fail("too many actors");
    m.actors.resize(count);
    for (ActorInfo& a : m.actors)
        if (!Actor(r, a, l)) return false;
    return true;
}
bool Body(ByteReader& r, RoomOpFailed& m, const WireLimits&) {
    std::uint8_t op = 0;
    if (!r.U8(op)) return false;
    // Rejoin is the highest RoomOp, 3, so a byte of 4 fails here; an operation added after it has
    // to move this bound.
    if (op > static_cast<std::uint8_t>(RoomOp::Rejoin)) return r.Fail("unknown room operation");
    m.op = static_cast<RoomOp>(op);
    return ReasonField(r, m.reason);
}
bool Body(ByteReader& r, ActorJoined& m, const WireLimits& l) { return Actor(r, m.actor, l); }
bool Body(ByteReader& r, ActorLeft& m, const WireLimits&) { return r.I32(m.actor); }
bool Body(ByteReader& r, MasterChanged& m, const WireLimits&) { return r.I32(m.actor); }
bool Body(ByteReader& r, ActorNick& m, const WireLimits& l) { return Actor(r, m.actor, l); }
bool Body(ByteReader& r, RoomOpenChanged& m, const WireLimits&) { return r.Bool(m.open); }
bool Body(ByteReader&, RoomLeft&, const WireLimits&) { return true; }
bool Body(ByteReader& r, TimeoutSet& m, const WireLimits&) { return r.U32(m.milliseconds); }
bool Body(ByteReader& r, Instantiated& m, const WireLimits& l) {
    return r.I32(m.viewId) && r.I32(m.owner) && r.I32(m.creator) &&
           r.String(m.templateName, l.maxNameBytes) && r.Vector(m.position) &&
           r.Rotation(m.rotation) && r.U8(m.group) && r.Bool(m.roomOwned) &&
           r.Args(m.data, l.maxArgs, l.maxTextBytes);
}
bool Body(ByteReader& r, Destroyed& m, const WireLimits&) { return r.I32(m.viewId); }
// Unlike RpcCall there is no target to read: the relay carries the sender instead, right after the
// view.
bool Body(ByteReader& r, RpcRelay& m, const WireLimits& l) {
    return r.I32(m.viewId) && r.I32(m.sender) && r.String(m.method, l.maxNameBytes) &&
           r.Args(m.args, l.maxArgs, l.maxTextBytes);
}
bool Body(ByteReader& r, StateRelay& m, const WireLimits& l) {
    return r.I32(m.viewId) && r.I32(m.sender) && r.Bytes(m.bytes, l.maxStateBytes);
}
bool Body(ByteReader& r, RoomElsewhere& m, const WireLimits& l) {
    return r.String(m.address, l.maxDetailBytes) && r.String(m.ticket, l.maxNameBytes);
}
bool Body(ByteReader& r, RejoinTicket& m, const WireLimits& l) {
    return r.String(m.room, l.maxNameBytes) && r.String(m.ticket, l.maxNameBytes) &&
           r.U32(m.keepSeconds) && r.String(m.address, l.maxDetailBytes);
}
bool Body(ByteReader& r, SeatStatus& m, const WireLimits& l) {
    return r.String(m.room, l.maxNameBytes) && ReasonField(r, m.reason) && r.U32(m.secondsLeft);
}
bool Body(ByteReader& r, Refused& m, const WireLimits&) {
    std::uint8_t op = 0;
    if (!r.U8(op)) return false;
    // Only ids 1 to 15 name client messages, so 12 (RpcCall) passes and 79 (RpcRelay) fails before
    // the cast.
    if (!IsClientMessageType(op)) return r.Fail("refused operation is not a client message");
    m.op = static_cast<MessageType>(op);
    return r.I32(m.viewId) && ReasonField(r, m.reason);
}

/// Decodes the body of alternative I of Variant if its type id matches, recursing over the rest.
template <class Variant, std::size_t I = 0>
bool DecodeBody(std::uint8_t type, ByteReader& r, const WireLimits& l, Variant& out) {
    // The recursion ends one past the last alternative, so an id that belongs to the other
    // direction ends here too: 64 (Welcome) matches none of the client messages.
    if constexpr (I == std::variant_size_v<Variant>) {
        return r.Fail("unknown message type");
    } else {
        using M = std::variant_alternative_t<I, Variant>;
        if (type != static_cast<std::uint8_t>(M::kType))
            return DecodeBody<Variant, I + 1>(type, r, l, out);
        M m;
        // Overload resolution picks the Body for M. A new overload has to be declared above this
        // template, since the lookup made at instantiation does not see into the unnamed
        // namespace.
        if (!Body(r, m, l)) return false;
        // Moved only after the whole body has been read, so a half-filled message never reaches
        // out.
        out = std::move(m);
        return true;
    }
}

template <class Variant>
DecodeResult<Variant> DecodeAny(std::span<const std::uint8_t> packet, const WireLimits& limits) {
    if (packet.size() > limits.maxMessageBytes) return DecodeError{"message too large", 0};
    ByteReader r(packet);
    std::uint8_t version = 0;
    std::uint8_t type = 0;
    if (!r.U8(version) || !r.U8(type)) return DecodeError{"truncated header", r.Offset()};
    // Tested before the type is looked up, so a packet of another version is reported as such and
    // not as an unknown type.
    if (version != kProtocolVersion) return DecodeError{"unsupported protocol version", 0};
    Variant out;
    if (!DecodeBody(type, r, limits, out)) return DecodeError{r.Error(), r.Offset()};
    // A body that parsed must also end the packet: LeaveRoom is two bytes long, so a third gives
    // "trailing bytes" at offset 2.
    if (r.Remaining() != 0) return DecodeError{"trailing bytes", r.Offset()};
    return out;
}

}  // namespace

DecodeResult<ClientMessage> DecodeClientMessage(std::span<const std::uint8_t> packet,
                                                const WireLimits& limits) {
    return DecodeAny<ClientMessage>(packet, limits);
}

// Ids 64 to 84 are the ones matched here; a client id such as 1 ends as an unknown message type.
DecodeResult<ServerMessage> DecodeServerMessage(std::span<const std::uint8_t> packet,
                                                const WireLimits& limits) {
    return DecodeAny<ServerMessage>(packet, limits);
}

}  // namespace vz::protocol
