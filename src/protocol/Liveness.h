// How both ends of a connection tell a silent peer from a slow, lossy one.
//
// ENet's own timeout counts from the first resend of one packet and its resends double their
// wait: on a link losing 10 % each way with 400 ms round trips, one packet that happens to be
// lost three times in a row (a chance of 1 in 150 per lost packet) ends a 2 s timeout while its
// neighbours are answered all along. So ENet's own limit is set far out, a last resort, and the
// timeout the client asked for is measured here instead: a peer is silent when it has
// acknowledged nothing at all for that long. Each end pings whenever nothing has been
// acknowledged for a ping interval, even with other packets waiting on resends, so a live peer
// answers something several times within every timeout.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vz::protocol {

/// Twenty pings per timeout, 50 to 200 ms apart: at 4 s that is one every 200 ms, so a link that
/// comes back from a 3 s cut is heard again within a ping and a round trip (3.9 s at 250 ms each
/// way), and a live peer on a link losing 10 % each way never misses a whole timeout's pings.
inline constexpr std::uint32_t PingIntervalMs(std::uint32_t timeoutMs) {
    return std::clamp<std::uint32_t>(timeoutMs / 20, 50, 200);
}

/// ENet's own give-up, for both its minimum and maximum: far past any timeout the service grants
/// (60 s at most), so only the silence check above ever drops a peer that is still serviced.
inline constexpr std::uint32_t kTransportGiveUpMs = 120000;

/// The longest a reliable packet waits for its acknowledgement before it is sent again. ENet
/// doubles the wait at every resend without bound: on a link losing 10 % each way with 400 ms
/// round trips, a call lost four times in a row came 15 s late, and every call behind it on the
/// ordered channel with it (a trap's damage reached the partner after the master had long shown
/// it). Past this cap a lost packet is tried again every 1.5 s, so five losses in a row cost
/// about 6 s; a peer that answers nothing is still the silence check's to drop.
inline constexpr std::uint32_t kResendWaitCapMs = 1500;

/// True when a peer last heard `sinceAckMs` ago has been silent past `timeoutMs`.
inline constexpr bool IsSilent(std::uint32_t sinceAckMs, std::uint32_t timeoutMs) {
    return timeoutMs != 0 && sinceAckMs > timeoutMs;
}

}  // namespace vz::protocol
