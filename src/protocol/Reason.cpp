/*
 * Tests whether a raw byte is a defined refusal code and turns a code into a short English phrase.
 * The two functions share no state and neither calls the other: the range test works on the number
 * before it becomes a Reason, while the text lookup answers for any value. Both follow the enum's
 * numbering, so a newly appended code has to be added to each.
 */
#include "protocol/Reason.h"

namespace vz::protocol {

bool IsKnownReason(std::uint8_t value) {
    // The enum has two unbroken runs, 0 to 8 and 10 to 33. The gap at 9 fails both tests, and so
    // does 34. A code appended after SeatLapsed stays unknown until the upper bound names it.
    return value <= static_cast<std::uint8_t>(Reason::ClientLeaving) ||
           (value >= static_cast<std::uint8_t>(Reason::NoSuchRoom) &&
            value <= static_cast<std::uint8_t>(Reason::SeatLapsed));
}

// Returns string literals, valid for the whole run and not to be freed.
const char* ReasonText(Reason reason) {
    // Without a default label, a compiler that checks enum switches can warn about a Reason
    // lacking its case.
    switch (reason) {
        case Reason::None:
            return "none";
        case Reason::VersionMismatch:
            return "app version mismatch";
        case Reason::ProtocolMismatch:
            return "protocol version mismatch";
        case Reason::ServerFull:
            return "service is full";
        case Reason::TooManyFromAddress:
            return "too many connections from this address";
        case Reason::HandshakeTimeout:
            return "no hello in time";
        case Reason::Kicked:
            return "too many malformed or over-limit messages";
        case Reason::ServerShutdown:
            return "service shutting down";
        case Reason::ClientLeaving:
            return "client left";
        case Reason::NoSuchRoom:
            return "no such room";
        case Reason::RoomFull:
            return "room is full";
        case Reason::RoomClosed:
            return "room is closed";
        case Reason::NoRandomRoom:
            return "no open room to join";
        case Reason::NameInUse:
            return "room name already in use";
        case Reason::InvalidName:
            return "invalid name";
        case Reason::TooManyRooms:
            return "too many rooms";
        case Reason::AlreadyInRoom:
            return "already in a room";
        case Reason::NotInRoom:
            return "not in a room";
        case Reason::NotReady:
            return "hello not accepted yet";
        case Reason::ViewIdOutOfRange:
            return "view id outside the sender's range";
        case Reason::ViewIdInUse:
            return "view id already in use";
        case Reason::NotMaster:
            return "only the master client may do this";
        case Reason::NotOwner:
            return "only the owner may do this";
        case Reason::UnknownView:
            return "no such view";
        case Reason::TargetNotInRoom:
            return "target actor not in the room";
        case Reason::SceneView:
            return "scene views cannot be created or destroyed";
        case Reason::TooManyObjects:
            return "too many objects in the room";
        case Reason::InvalidArgument:
            return "argument over a limit";
        case Reason::RateLimited:
            return "too many messages per second";
        case Reason::DirectoryUnavailable:
            return "room directory unavailable, try again shortly";
        case Reason::InvalidTicket:
            return "unknown, used or expired ticket";
        case Reason::DataMismatch:
            return "the room's game data differs";
        case Reason::SeatLapsed:
            return "the seat was kept for its time and given up";
    }
    // Reached by a number with no enumerator, such as 9 cast to Reason.
    return "unknown reason";
}

}  // namespace vz::protocol
