// Every message between the room client and the room service, as plain structs.
//
// Packet layout: [protocol version u8][message type u8][body]. Integers are little-endian,
// floats are IEEE-754 binary32, strings and byte blobs are a u16 length then the bytes.
// The client never names itself: the service stamps the sender it knows on what it relays.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "protocol/Reason.h"
#include "protocol/RpcArg.h"

namespace vz::protocol {

/// Wire ids. Client messages 1..63, service messages 64..127. Never renumber.
enum class MessageType : std::uint8_t {
    Hello = 1,
    JoinLobby = 2,
    CreateRoom = 3,
    JoinRoom = 4,
    JoinRandomRoom = 5,
    LeaveRoom = 6,
    SetNickName = 7,
    SetRoomOpen = 8,
    SetTimeout = 9,
    Instantiate = 10,
    Destroy = 11,
    RpcCall = 12,
    StateUpdate = 13,
    RejoinRoom = 14,
    AskSeat = 15,

    Welcome = 64,
    ConnectRefused = 65,
    LobbyJoined = 66,
    LobbyStats = 67,
    RoomJoined = 68,
    RoomOpFailed = 69,
    ActorJoined = 70,
    ActorLeft = 71,
    MasterChanged = 72,
    ActorNick = 73,
    RoomOpenChanged = 74,
    RoomLeft = 75,
    TimeoutSet = 76,
    Instantiated = 77,
    Destroyed = 78,
    RpcRelay = 79,
    StateRelay = 80,
    Refused = 81,
    RoomElsewhere = 82,
    RejoinTicket = 83,
    SeatStatus = 84,
};

/// Rejoin: back into the seat a lost connection left in a running match.
enum class RoomOp : std::uint8_t { Create = 0, Join = 1, JoinRandom = 2, Rejoin = 3 };
/// Others: every other actor in the room (the sender runs its own handler locally). Actor: one
/// actor.
enum class RpcTarget : std::uint8_t { Others = 0, Actor = 1 };

// ---- client -> service ----

/// First message after the ENet connect; nothing else is accepted before it.
struct Hello {
    static constexpr MessageType kType = MessageType::Hello;
    std::string appVersion;  ///< the game's version string ("1"); must equal the service's
    std::string nickName;
    /// Set when a lobby process sent this client here for a room (RoomElsewhere); empty otherwise.
    std::string ticket = {};
    bool operator==(const Hello&) const = default;
};
struct JoinLobby {
    static constexpr MessageType kType = MessageType::JoinLobby;
    bool operator==(const JoinLobby&) const = default;
};
struct CreateRoom {
    static constexpr MessageType kType = MessageType::CreateRoom;
    std::string name;             ///< empty: the service picks a unique name
    std::uint8_t maxPlayers = 0;  ///< 0: the service's per-room limit
    bool visible = true;          ///< listed, so random matching can find it
    bool open = true;
    /// What a match in the room is made from (the game's version and designer data); the room
    /// takes only players whose own is the same.
    std::string fingerprint = {};
    bool operator==(const CreateRoom&) const = default;
};
struct JoinRoom {
    static constexpr MessageType kType = MessageType::JoinRoom;
    std::string name;
    std::string fingerprint = {};  ///< the joiner's; a room with another refuses (DataMismatch)
    bool operator==(const JoinRoom&) const = default;
};
struct JoinRandomRoom {
    static constexpr MessageType kType = MessageType::JoinRandomRoom;
    std::string fingerprint = {};  ///< only rooms with the same one are candidates
    bool operator==(const JoinRandomRoom&) const = default;
};
struct LeaveRoom {
    static constexpr MessageType kType = MessageType::LeaveRoom;
    bool operator==(const LeaveRoom&) const = default;
};
struct SetNickName {
    static constexpr MessageType kType = MessageType::SetNickName;
    std::string nickName;
    bool operator==(const SetNickName&) const = default;
};
struct SetRoomOpen {
    static constexpr MessageType kType = MessageType::SetRoomOpen;
    bool open = false;
    bool operator==(const SetRoomOpen&) const = default;
};
/// Asks for a disconnect timeout; the service clamps it to its own range and answers TimeoutSet.
struct SetTimeout {
    static constexpr MessageType kType = MessageType::SetTimeout;
    std::uint32_t milliseconds = 0;
    bool operator==(const SetTimeout&) const = default;
};
struct Instantiate {
    static constexpr MessageType kType = MessageType::Instantiate;
    std::int32_t viewId = 0;  ///< from the sender's own block
    std::string templateName;
    Vec3 position;
    Quat rotation;
    std::uint8_t group = 0;  ///< interest group, relayed as is
    bool roomOwned = false;  ///< owner 0, controlled by the master client; master only
    RpcArgs data;            ///< optional creation data
    bool operator==(const Instantiate&) const = default;
};
struct Destroy {
    static constexpr MessageType kType = MessageType::Destroy;
    std::int32_t viewId = 0;
    bool operator==(const Destroy&) const = default;
};
struct RpcCall {
    static constexpr MessageType kType = MessageType::RpcCall;
    std::int32_t viewId = 0;
    std::string method;
    RpcTarget target = RpcTarget::Others;
    std::int32_t targetActor = 0;  ///< only for RpcTarget::Actor
    RpcArgs args;
    bool operator==(const RpcCall&) const = default;
};
/// Observed state of one view; opaque to the service, which only keeps the latest for late joiners.
struct StateUpdate {
    static constexpr MessageType kType = MessageType::StateUpdate;
    std::int32_t viewId = 0;
    std::vector<std::uint8_t> bytes;
    bool operator==(const StateUpdate&) const = default;
};

/// Back into the seat this player's lost connection left: the same actor number, in a room that
/// may be closed. The ticket is the one RejoinTicket gave for that seat; it is good once.
struct RejoinRoom {
    static constexpr MessageType kType = MessageType::RejoinRoom;
    std::string room;
    std::string ticket;
    std::string fingerprint = {};  ///< the joiner's; a room with another refuses (DataMismatch)
    bool operator==(const RejoinRoom&) const = default;
};
/// Whether the seat a RejoinTicket names is still kept; answered by SeatStatus. Spends nothing.
struct AskSeat {
    static constexpr MessageType kType = MessageType::AskSeat;
    std::string room;
    std::string ticket;
    bool operator==(const AskSeat&) const = default;
};

// ---- service -> client ----

struct Welcome {
    static constexpr MessageType kType = MessageType::Welcome;
    std::string region;
    std::uint32_t timeoutMs = 0;  ///< disconnect timeout in force until the client sets its own
    bool operator==(const Welcome&) const = default;
};
/// Sent just before the service drops a connect; the same reason rides on the ENet disconnect.
struct ConnectRefused {
    static constexpr MessageType kType = MessageType::ConnectRefused;
    Reason reason = Reason::None;
    std::string detail;  ///< e.g. "service runs app version 1"
    bool operator==(const ConnectRefused&) const = default;
};
struct LobbyJoined {
    static constexpr MessageType kType = MessageType::LobbyJoined;
    bool operator==(const LobbyJoined&) const = default;
};
struct LobbyStats {
    static constexpr MessageType kType = MessageType::LobbyStats;
    std::uint32_t playersOnline = 0;
    std::uint32_t roomsOnline = 0;
    bool operator==(const LobbyStats&) const = default;
};
struct ActorInfo {
    std::int32_t actor = 0;
    std::string nickName;
    bool operator==(const ActorInfo&) const = default;
};
struct RoomJoined {
    static constexpr MessageType kType = MessageType::RoomJoined;
    std::string roomName;
    std::int32_t localActor = 0;
    std::int32_t masterActor = 0;
    std::uint8_t maxPlayers = 0;
    bool visible = true;
    bool open = true;
    bool created = false;           ///< this client created the room
    std::vector<ActorInfo> actors;  ///< everyone in the room, the joiner included, by actor number
    bool operator==(const RoomJoined&) const = default;
};
struct RoomOpFailed {
    static constexpr MessageType kType = MessageType::RoomOpFailed;
    RoomOp op = RoomOp::Create;
    Reason reason = Reason::None;
    bool operator==(const RoomOpFailed&) const = default;
};
struct ActorJoined {
    static constexpr MessageType kType = MessageType::ActorJoined;
    ActorInfo actor;
    bool operator==(const ActorJoined&) const = default;
};
struct ActorLeft {
    static constexpr MessageType kType = MessageType::ActorLeft;
    std::int32_t actor = 0;
    bool operator==(const ActorLeft&) const = default;
};
struct MasterChanged {
    static constexpr MessageType kType = MessageType::MasterChanged;
    std::int32_t actor = 0;
    bool operator==(const MasterChanged&) const = default;
};
struct ActorNick {
    static constexpr MessageType kType = MessageType::ActorNick;
    ActorInfo actor;
    bool operator==(const ActorNick&) const = default;
};
struct RoomOpenChanged {
    static constexpr MessageType kType = MessageType::RoomOpenChanged;
    bool open = false;
    bool operator==(const RoomOpenChanged&) const = default;
};
struct RoomLeft {
    static constexpr MessageType kType = MessageType::RoomLeft;
    bool operator==(const RoomLeft&) const = default;
};
struct TimeoutSet {
    static constexpr MessageType kType = MessageType::TimeoutSet;
    std::uint32_t milliseconds = 0;  ///< what the service applied after clamping
    bool operator==(const TimeoutSet&) const = default;
};
struct Instantiated {
    static constexpr MessageType kType = MessageType::Instantiated;
    std::int32_t viewId = 0;
    std::int32_t owner = 0;    ///< 0 for room-owned objects
    std::int32_t creator = 0;  ///< the actor that created it (stays when control moves)
    std::string templateName;
    Vec3 position;
    Quat rotation;
    std::uint8_t group = 0;
    bool roomOwned = false;
    RpcArgs data;
    bool operator==(const Instantiated&) const = default;
};
struct Destroyed {
    static constexpr MessageType kType = MessageType::Destroyed;
    std::int32_t viewId = 0;
    bool operator==(const Destroyed&) const = default;
};
struct RpcRelay {
    static constexpr MessageType kType = MessageType::RpcRelay;
    std::int32_t viewId = 0;
    std::int32_t sender = 0;  ///< stamped by the service
    std::string method;
    RpcArgs args;
    bool operator==(const RpcRelay&) const = default;
};
struct StateRelay {
    static constexpr MessageType kType = MessageType::StateRelay;
    std::int32_t viewId = 0;
    std::int32_t sender = 0;  ///< stamped by the service
    std::vector<std::uint8_t> bytes;
    bool operator==(const StateRelay&) const = default;
};
/// An object or room operation the service refused; only the sender hears of it.
struct Refused {
    static constexpr MessageType kType = MessageType::Refused;
    MessageType op = MessageType::Instantiate;  ///< the refused client message
    std::int32_t viewId = 0;                    ///< 0 when the operation has none
    Reason reason = Reason::None;
    bool operator==(const Refused&) const = default;
};

/// The room asked for lives on another service process: the client reconnects to address
/// ("host:port") and sends the ticket in its Hello; that process then puts it in the room.
struct RoomElsewhere {
    static constexpr MessageType kType = MessageType::RoomElsewhere;
    std::string address;
    std::string ticket;
    bool operator==(const RoomElsewhere&) const = default;
};

/// The member's way back into this room should its connection be lost: sent on entering a room
/// of a service that keeps lost players' seats, and anew after every rejoin (a ticket is good
/// once). A secret: whoever holds it may take the seat.
struct RejoinTicket {
    static constexpr MessageType kType = MessageType::RejoinTicket;
    std::string room;
    std::string ticket;
    std::uint32_t keepSeconds = 0;  ///< how long the seat is kept once the connection is lost
    /// "host:port" of the process that holds the room, where a lobby spans several; empty: the
    /// one the client dialled.
    std::string address = {};
    bool operator==(const RejoinTicket&) const = default;
};
/// The answer to AskSeat: reason None while the seat is kept (for secondsLeft more), else why it
/// cannot be taken (NoSuchRoom: the room ended; SeatLapsed; InvalidTicket).
struct SeatStatus {
    static constexpr MessageType kType = MessageType::SeatStatus;
    std::string room;
    Reason reason = Reason::None;
    std::uint32_t secondsLeft = 0;
    bool operator==(const SeatStatus&) const = default;
};

using ClientMessage = std::variant<Hello, JoinLobby, CreateRoom, JoinRoom, JoinRandomRoom,
                                   LeaveRoom, SetNickName, SetRoomOpen, SetTimeout, Instantiate,
                                   Destroy, RpcCall, StateUpdate, RejoinRoom, AskSeat>;
using ServerMessage =
    std::variant<Welcome, ConnectRefused, LobbyJoined, LobbyStats, RoomJoined, RoomOpFailed,
                 ActorJoined, ActorLeft, MasterChanged, ActorNick, RoomOpenChanged, RoomLeft,
                 TimeoutSet, Instantiated, Destroyed, RpcRelay, StateRelay, Refused, RoomElsewhere,
                 RejoinTicket, SeatStatus>;

/// A visitor made of one lambda per message type. Give it no catch-all (`auto&`) overload: then a
/// message added to the variant that a side does not handle fails to compile there.
template <class... F>
struct Handlers : F... {
    using F::operator()...;
};
// Spelled out for compilers without C++20's deduction for aggregates (clang before 17).
template <class... F>
Handlers(F...) -> Handlers<F...>;

inline bool IsClientMessageType(std::uint8_t t) { return t >= 1 && t <= 15; }
inline bool IsServerMessageType(std::uint8_t t) { return t >= 64 && t <= 84; }

}  // namespace vz::protocol
