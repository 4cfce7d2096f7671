// What a hostile client sends, as bytes for any transport: every client message kind broken, over
// the service's limits, or aimed at what the sender does not own. The test network's hostile
// client sends them over ENet, the WebSocket tests over a browser's socket; the service must
// answer them the same way on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Messages.h"
#include "protocol/Reason.h"

namespace vz::testing {

struct BadPacket {
    std::string what;
    std::vector<std::uint8_t> bytes;
    std::uint8_t channel = 0;
};

/// Every client message kind made undecodable: cut short (at its first byte, half way, one byte
/// before its end), with a byte too many, and every service message kind sent the wrong way;
/// then type bytes of no kind at all. Each must be dropped as malformed.
std::vector<BadPacket> MalformedPackets();

/// Decodable messages over a limit of the service (its default config): names and texts past
/// the wire's bounds, template and method names, argument counts and state past the service's.
/// Each is dropped (and counted against its sender); none reaches anyone.
std::vector<BadPacket> OverLimitPackets();

/// Every client message kind grown to 5,000 bytes: past the service's 4096-byte message, within
/// what ENet reassembles for it. Dropped undecoded on the UDP side; a browser's socket is closed.
std::vector<BadPacket> OversizedPackets();

/// One packet larger than the service takes at all: past the twice 4096 bytes ENet reassembles
/// for a peer, and past a browser's 4096-byte message. The sender is disconnected.
BadPacket OversizePacket();

/// An operation the sender, actor `self` in a room where actor `victim` is master and owns
/// `victimView` (a player object) and room-owned `roomView`, may not do, and the reason it is
/// refused with. Relayed nowhere; none is answered when `reason` is empty (states: counted only).
struct Forgery {
    std::string what;
    protocol::ClientMessage message;
    std::uint8_t channel = 0;
    std::optional<protocol::Reason> reason;             ///< the refusal the sender is told
    protocol::Reason counted = protocol::Reason::None;  ///< the reason the service counts it by
};
std::vector<Forgery> Forgeries(std::int32_t self, std::int32_t victim, std::int32_t victimView,
                               std::int32_t roomView);

/// Service messages sent to the service to pass as another player (a relay naming actor
/// `victim` as its sender): malformed on the way in.
std::vector<BadPacket> ForgedSenders(std::int32_t victim, std::int32_t victimView);

/// A chat line to the others, as the game sends it (its method and arguments).
protocol::ClientMessage ChatLine(const std::string& text, const std::string& nick);

}  // namespace vz::testing
