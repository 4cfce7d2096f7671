// ENet's packet throttle held open on a link: the room service does it for every connection,
// and the load bench's raw echo does the same so the two are measured alike.
#pragma once

#include <enet/enet.h>

namespace vz::protocol {

/// ENet's throttle drops unreliable packets whenever one round trip comes in above the last by
/// twice the variance: on a busy host or a phone link that is all the time, and what it drops is
/// the 15 Hz state of the partner, which never needed room made for it. With no acceleration and
/// no deceleration it stays fully open; ENet tells the other end of the link the same.
inline void HoldThrottleOpen(ENetPeer& peer) {
    enet_peer_throttle_configure(&peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
}

}  // namespace vz::protocol
