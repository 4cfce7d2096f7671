/*
 * Maps each DisconnectCause to a fixed English phrase; the strings are literals, so callers may
 * keep the pointer and must not free it.
 */
#include "platform/net/RoomEvent.h"

namespace vz::net {

const char* DisconnectCauseText(DisconnectCause cause) {
    // There is no default label, so a compiler that checks enum switches can warn when a new cause
    // has no text.
    switch (cause) {
        case DisconnectCause::None:
            return "none";
        case DisconnectCause::ClientRequest:
            return "disconnected by the client";
        case DisconnectCause::ConnectionLost:
            return "connection lost";
        case DisconnectCause::Unreachable:
            return "service unreachable";
        case DisconnectCause::InvalidAddress:
            return "invalid service address";
        case DisconnectCause::VersionMismatch:
            return "game version differs from the service's";
        case DisconnectCause::ProtocolMismatch:
            return "protocol version differs from the service's";
        case DisconnectCause::ServerFull:
            return "service is full";
        case DisconnectCause::TooManyFromAddress:
            return "too many connections from this address";
        case DisconnectCause::InvalidName:
            return "nickname refused";
        case DisconnectCause::HandshakeTimeout:
            return "handshake timed out";
        case DisconnectCause::Kicked:
            return "disconnected for malformed messages";
        case DisconnectCause::ServerShutdown:
            return "service shut down";
        case DisconnectCause::ServerDisconnect:
            return "disconnected by the service";
    }
    // Reached when the value matches no enumerator, such as one cast from an integer; without it
    // the function would end with no return value.
    return "unknown";
}

}  // namespace vz::net
