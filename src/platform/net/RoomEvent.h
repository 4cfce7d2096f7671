// What RoomClient::PollEvent hands the game: connection, lobby, room and object events.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "protocol/Messages.h"
#include "protocol/Reason.h"
#include "protocol/RpcArg.h"

namespace vz::net {

enum class DisconnectCause : std::uint8_t {
    None,
    ClientRequest,   ///< Disconnect() was called
    ConnectionLost,  ///< the service went silent past the timeout
    Unreachable,     ///< no answer to the connect
    InvalidAddress,
    VersionMismatch,  ///< the service runs another game version
    ProtocolMismatch,
    ServerFull,
    TooManyFromAddress,
    InvalidName,  ///< the nickname sent at connect was refused
    HandshakeTimeout,
    Kicked,  ///< this client kept sending malformed or over-limit messages
    ServerShutdown,
    ServerDisconnect,  ///< the service closed the connection for another reason
};

const char* DisconnectCauseText(DisconnectCause cause);

struct ConnectedToMaster {};
/// The connection ended after ConnectedToMaster.
struct Disconnected {
    DisconnectCause cause = DisconnectCause::None;
};
/// The connection ended before ConnectedToMaster; detail is the service's own words when it gave
/// any.
struct ConnectFailed {
    DisconnectCause cause = DisconnectCause::None;
    std::string detail;
};
struct JoinedLobby {};
struct LobbyStats {
    std::uint32_t playersOnline = 0;
    std::uint32_t roomsOnline = 0;
};
struct JoinedRoom {
    std::string roomName;
    bool created = false;  ///< this client created it
};
struct LeftRoom {};
struct CreateRoomFailed {
    protocol::Reason reason = protocol::Reason::None;
};
struct JoinRoomFailed {
    protocol::Reason reason = protocol::Reason::None;
};
struct JoinRandomFailed {
    protocol::Reason reason = protocol::Reason::None;
};
/// The seat a lost connection left could not be taken back: the room ended (NoSuchRoom), the
/// seat lapsed (SeatLapsed), or the ticket opens nothing (InvalidTicket).
struct RejoinFailed {
    protocol::Reason reason = protocol::Reason::None;
};
/// The service's answer to AskSeat: reason None while the seat is kept.
struct SeatStatus {
    std::string room;
    protocol::Reason reason = protocol::Reason::None;
    std::uint32_t secondsLeft = 0;
};
struct PlayerEntered {
    std::int32_t actor = 0;
    std::string nickName;
};
struct PlayerLeft {
    std::int32_t actor = 0;
};
struct PlayerNickChanged {
    std::int32_t actor = 0;
    std::string nickName;
};
struct MasterClientChanged {
    std::int32_t actor = 0;  ///< the new master
};
struct RoomOpenChanged {
    bool open = false;
};
/// Another device created an object (or this device joined late and gets the room's cache).
struct Instantiated {
    std::int32_t viewId = 0;
    std::int32_t owner = 0;  ///< 0: room-owned, controlled by the master client
    std::int32_t creator = 0;
    std::string templateName;
    float position[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};  ///< quaternion x, y, z, w
    std::uint8_t group = 0;
    bool roomOwned = false;
    protocol::RpcArgs data;
};
struct Destroyed {
    std::int32_t viewId = 0;
};
struct RpcReceived {
    std::int32_t viewId = 0;
    std::string method;
    protocol::RpcArgs args;
    std::int32_t sender = 0;  ///< as the service knows it
};
struct State {
    std::int32_t viewId = 0;
    std::int32_t sender = 0;
    std::vector<std::uint8_t> bytes;
};
/// The service refused one of this client's operations (a creation, destruction, call,
/// nickname...).
struct Refused {
    protocol::MessageType op = protocol::MessageType::Instantiate;
    std::int32_t viewId = 0;
    protocol::Reason reason = protocol::Reason::None;
};

using RoomEvent = std::variant<ConnectedToMaster, Disconnected, ConnectFailed, JoinedLobby,
                               LobbyStats, JoinedRoom, LeftRoom, CreateRoomFailed, JoinRoomFailed,
                               JoinRandomFailed, RejoinFailed, SeatStatus, PlayerEntered,
                               PlayerLeft, PlayerNickChanged, MasterClientChanged, RoomOpenChanged,
                               Instantiated, Destroyed, RpcReceived, State, Refused>;

}  // namespace vz::net
