// Why the service refused something: connects, room operations, object operations.
#pragma once

#include <cstdint>

namespace vz::protocol {

/// Values travel on the wire and as ENet disconnect data: never renumber, only append.
enum class Reason : std::uint8_t {
    None = 0,
    // Connection level (ConnectRefused and ENet disconnect data).
    VersionMismatch = 1,   ///< the client's app version differs from the service's
    ProtocolMismatch = 2,  ///< another protocol revision or channel count
    ServerFull = 3,
    TooManyFromAddress = 4,  ///< peers per address limit
    HandshakeTimeout = 5,    ///< no hello in time
    Kicked = 6,              ///< kept sending malformed or over-limit messages
    ServerShutdown = 7,
    ClientLeaving = 8,  ///< a client's own graceful disconnect
    // Room operations.
    NoSuchRoom = 10,
    RoomFull = 11,
    RoomClosed = 12,
    NoRandomRoom = 13,
    NameInUse = 14,
    InvalidName = 15,
    TooManyRooms = 16,
    AlreadyInRoom = 17,
    NotInRoom = 18,
    NotReady = 19,  ///< a message before the hello was accepted
    // Object operations.
    ViewIdOutOfRange = 20,  ///< not in the sender's own block
    ViewIdInUse = 21,
    NotMaster = 22,
    NotOwner = 23,
    UnknownView = 24,
    TargetNotInRoom = 25,
    SceneView = 26,  ///< scene views are neither created nor destroyed over the network
    TooManyObjects = 27,
    InvalidArgument = 28,  ///< over a configured length or count limit
    RateLimited = 29,
    // Several processes sharing one lobby.
    DirectoryUnavailable = 30,  ///< the shared room directory cannot be reached just now
    InvalidTicket = 31,  ///< a hand-over ticket unknown, already used, expired or not this player's
    // Rooms again.
    DataMismatch = 32,  ///< the room's match is made from other game data or another game version
    // Back into a running match.
    SeatLapsed = 33,  ///< the seat a lost connection left was kept for its time, and given up
};

bool IsKnownReason(std::uint8_t value);
/// Short English text for logs and menus, e.g. "room is full".
const char* ReasonText(Reason reason);

}  // namespace vz::protocol
