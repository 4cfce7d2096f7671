/*
 * Turns a message struct into packet bytes. EncodeAny empties the output, writes the version and
 * type bytes, and visits the variant so that the Body overload for the held struct appends its
 * fields. The overloads return nothing: a field past its limit fails the ByteWriter, and EncodeAny
 * asks w.Ok() once at the end. Creation and Call serve both the asked-for and the relayed form of
 * a message. Field order and widths have to match the Body overloads in Decoder.cpp.
 */
#include "protocol/Encoder.h"

#include "protocol/ByteWriter.h"
#include "protocol/Version.h"

namespace vz::protocol {
namespace {

void Body(ByteWriter& w, const Hello& m, const WireLimits& l) {
    w.String(m.appVersion, l.maxNameBytes);
    w.String(m.nickName, l.maxNameBytes);
    w.String(m.ticket, l.maxNameBytes);
}
void Body(ByteWriter&, const JoinLobby&, const WireLimits&) {}
void Body(ByteWriter& w, const CreateRoom& m, const WireLimits& l) {
    w.String(m.name, l.maxNameBytes);
    w.U8(m.maxPlayers);
    w.Bool(m.visible);
    w.Bool(m.open);
    w.String(m.fingerprint, l.maxNameBytes);
}
void Body(ByteWriter& w, const JoinRoom& m, const WireLimits& l) {
    w.String(m.name, l.maxNameBytes);
    w.String(m.fingerprint, l.maxNameBytes);
}
void Body(ByteWriter& w, const JoinRandomRoom& m, const WireLimits& l) {
    w.String(m.fingerprint, l.maxNameBytes);
}
void Body(ByteWriter&, const LeaveRoom&, const WireLimits&) {}
void Body(ByteWriter& w, const SetNickName& m, const WireLimits& l) {
    w.String(m.nickName, l.maxNameBytes);
}
void Body(ByteWriter& w, const SetRoomOpen& m, const WireLimits&) { w.Bool(m.open); }
void Body(ByteWriter& w, const SetTimeout& m, const WireLimits&) { w.U32(m.milliseconds); }
// Seven floats of four bytes each, 28 in all, with position ahead of rotation as Decoder.cpp reads
// them.
void Pose(ByteWriter& w, const Vec3& p, const Quat& r) {
    w.F32(p.x);
    w.F32(p.y);
    w.F32(p.z);
    w.F32(r.x);
    w.F32(r.y);
    w.F32(r.z);
    w.F32(r.w);
}
/// A creation asked for (Instantiate) or relayed (Instantiated): the view, who owns and made it
/// (relays only, stamped by the service), then the template, pose, group, ownership and data.
template <class M>
void Creation(ByteWriter& w, const M& m, const WireLimits& l) {
    w.I32(m.viewId);
    // Decided at compile time by whether M has a creator member: Instantiated does and Instantiate
    // does not, so an Instantiate goes from viewId straight to templateName.
    if constexpr (requires { m.creator; }) {
        w.I32(m.owner);
        w.I32(m.creator);
    }
    w.String(m.templateName, l.maxNameBytes);
    Pose(w, m.position, m.rotation);
    w.U8(m.group);
    w.Bool(m.roomOwned);
    WriteArgs(w, m.data, l.maxArgs, l.maxTextBytes);
}
/// A remote call asked for (RpcCall) or relayed (RpcRelay): the view, the sender (relays only,
/// stamped by the service), the method, where the sender wants it to go (asks only), the
/// arguments.
template <class M>
void Call(ByteWriter& w, const M& m, const WireLimits& l) {
    w.I32(m.viewId);
    // Only RpcRelay has a sender member. Giving RpcCall a field of that name would put four more
    // bytes on the wire, which its decoder does not read.
    if constexpr (requires { m.sender; }) w.I32(m.sender);
    w.String(m.method, l.maxNameBytes);
    // Only RpcCall has a target. The decoder takes Others only with targetActor 0 and Actor only
    // with 1 or more, so the caller has to fill the two as a pair.
    if constexpr (requires { m.target; }) {
        w.U8(static_cast<std::uint8_t>(m.target));
        w.I32(m.targetActor);
    }
    WriteArgs(w, m.args, l.maxArgs, l.maxTextBytes);
}
void Body(ByteWriter& w, const Instantiate& m, const WireLimits& l) { Creation(w, m, l); }
void Body(ByteWriter& w, const Destroy& m, const WireLimits&) { w.I32(m.viewId); }
void Body(ByteWriter& w, const RpcCall& m, const WireLimits& l) { Call(w, m, l); }
void Body(ByteWriter& w, const StateUpdate& m, const WireLimits& l) {
    w.I32(m.viewId);
    w.Bytes(m.bytes, l.maxStateBytes);
}
void Body(ByteWriter& w, const RejoinRoom& m, const WireLimits& l) {
    w.String(m.room, l.maxNameBytes);
    w.String(m.ticket, l.maxNameBytes);
    w.String(m.fingerprint, l.maxNameBytes);
}
void Body(ByteWriter& w, const AskSeat& m, const WireLimits& l) {
    w.String(m.room, l.maxNameBytes);
    w.String(m.ticket, l.maxNameBytes);
}

void Body(ByteWriter& w, const Welcome& m, const WireLimits& l) {
    w.String(m.region, l.maxNameBytes);
    w.U32(m.timeoutMs);
}
void Body(ByteWriter& w, const ConnectRefused& m, const WireLimits& l) {
    w.U8(static_cast<std::uint8_t>(m.reason));
    w.String(m.detail, l.maxDetailBytes);
}
void Body(ByteWriter&, const LobbyJoined&, const WireLimits&) {}
void Body(ByteWriter& w, const LobbyStats& m, const WireLimits&) {
    w.U32(m.playersOnline);
    w.U32(m.roomsOnline);
}
void Actor(ByteWriter& w, const ActorInfo& a, const WireLimits& l) {
    w.I32(a.actor);
    w.String(a.nickName, l.maxNameBytes);
}
void Body(ByteWriter& w, const RoomJoined& m, const WireLimits& l) {
    w.String(m.roomName, l.maxNameBytes);
    w.I32(m.localActor);
    w.I32(m.masterActor);
    w.U8(m.maxPlayers);
    w.Bool(m.visible);
    w.Bool(m.open);
    w.Bool(m.created);
    // The count has to fit its byte whatever maxActors allows: 256 actors would be cast to 0, and
    // the decoder would take the entries after it for trailing bytes. Returning here leaves a
    // partial body in out, which the failed writer marks as unusable.
    if (m.actors.size() > l.maxActors || m.actors.size() > 0xFF) {
        w.Fail();
        return;
    }
    w.U8(static_cast<std::uint8_t>(m.actors.size()));
    for (const ActorInfo& a : m.actors) Actor(w, a, l);
}
void Body(ByteWriter& w, const RoomOpFailed& m, const WireLimits&) {
    w.U8(static_cast<std::uint8_t>(m.op));
    w.U8(static_cast<std::uint8_t>(m.reason));
}
void Body(ByteWriter& w, const ActorJoined& m, const WireLimits& l) { Actor(w, m.actor, l); }
void Body(ByteWriter& w, const ActorLeft& m, const WireLimits&) { w.I32(m.actor); }
void Body(ByteWriter& w, const MasterChanged& m, const WireLimits&) { w.I32(m.actor); }
void Body(ByteWriter& w, const ActorNick& m, const WireLimits& l) { Actor(w, m.actor, l); }
void Body(ByteWriter& w, const RoomOpenChanged& m, const WireLimits&) { w.Bool(m.open); }
void Body(ByteWriter&, const RoomLeft&, const WireLimits&) {}
void Body(ByteWriter& w, const TimeoutSet& m, const WireLimits&) { w.U32(m.milliseconds); }
void Body(ByteWriter& w, const Instantiated& m, const WireLimits& l) { Creation(w, m, l); }
void Body(ByteWriter& w, const Destroyed& m, const WireLimits&) { w.I32(m.viewId); }
void Body(ByteWriter& w, const RpcRelay& m, const WireLimits& l) { Call(w, m, l); }
void Body(ByteWriter& w, const StateRelay& m, const WireLimits& l) {
    w.I32(m.viewId);
    w.I32(m.sender);
    w.Bytes(m.bytes, l.maxStateBytes);
}
void Body(ByteWriter& w, const RoomElsewhere& m, const WireLimits& l) {
    w.String(m.address, l.maxDetailBytes);
    w.String(m.ticket, l.maxNameBytes);
}
void Body(ByteWriter& w, const RejoinTicket& m, const WireLimits& l) {
    w.String(m.room, l.maxNameBytes);
    w.String(m.ticket, l.maxNameBytes);
    w.U32(m.keepSeconds);
    w.String(m.address, l.maxDetailBytes);
}
void Body(ByteWriter& w, const SeatStatus& m, const WireLimits& l) {
    w.String(m.room, l.maxNameBytes);
    w.U8(static_cast<std::uint8_t>(m.reason));
    w.U32(m.secondsLeft);
}
void Body(ByteWriter& w, const Refused& m, const WireLimits&) {
    // The decoder takes only ids 1 to 15 here, so op has to name a client message.
    w.U8(static_cast<std::uint8_t>(m.op));
    w.I32(m.viewId);
    w.U8(static_cast<std::uint8_t>(m.reason));
}

template <class Variant>
bool EncodeAny(const Variant& m, std::vector<std::uint8_t>& out, const WireLimits& limits) {
    // A reused vector keeps nothing of its last packet, so the size test below measures this
    // packet alone.
    out.clear();
    ByteWriter w(out);
    w.U8(kProtocolVersion);
    std::visit(
        [&](const auto& msg) {
            // The lambda is generic, so each struct in the variant needs a Body overload declared
            // above this template; one without it fails to compile.
            w.U8(static_cast<std::uint8_t>(msg.kType));
            Body(w, msg, limits);
        },
        m);
    // Each field can be within its limit and the packet still too long, so the total, the two
    // header bytes included, is tested against the same maxMessageBytes that DecodeAny uses.
    return w.Ok() && out.size() <= limits.maxMessageBytes;
}

}  // namespace

bool Encode(const ClientMessage& m, std::vector<std::uint8_t>& out, const WireLimits& limits) {
    return EncodeAny(m, out, limits);
}

// The two overloads differ only in the variant. Its ids do not overlap with the client's, so a
// packet sent in the wrong direction is refused on decoding.
bool Encode(const ServerMessage& m, std::vector<std::uint8_t>& out, const WireLimits& limits) {
    return EncodeAny(m, out, limits);
}

}  // namespace vz::protocol
