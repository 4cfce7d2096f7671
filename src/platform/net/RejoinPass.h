// The way back into a running match, kept in the stored settings between runs: the room and the
// rejoin ticket the service gave for this player's seat in it. The ticket is a secret (whoever
// holds it may take the seat): it lives in the settings file only (owner-only permissions),
// is good once and only for this room and nickname, and is never written to the log.
#pragma once

#include <optional>

#include "platform/net/RoomClient.h"

namespace vz {
class Settings;
}

namespace vz::net {

/// Stored setting keys.
inline constexpr const char* kRejoinRoomKey = "RejoinRoom";
inline constexpr const char* kRejoinTicketKey = "RejoinTicket";
inline constexpr const char* kRejoinAddressKey = "RejoinAddress";

/// Keeps the pass of the match about to start; a pass with no ticket (a service that keeps no
/// seats) forgets any older one.
void StoreRejoinPass(Settings& settings, const RejoinPass& pass);
/// The stored pass, none when there is none or it is not well formed.
std::optional<RejoinPass> StoredRejoinPass(const Settings& settings);
void ForgetRejoinPass(Settings& settings);

}  // namespace vz::net
