// The resend cap of Liveness.h applied to an ENet peer: both ends of a link call it before each
// ENet pass. ENet's header exposes the list of sent packets but offers no call for this.
#pragma once

#include <enet/enet.h>
#include <enet/time.h>

#include "protocol/Liveness.h"

namespace vz::protocol {

/// Holds every reliable packet waiting for its acknowledgement to kResendWaitCapMs before ENet's
/// next pass doubles it again: called before each pass, so no resend waits longer than the cap.
inline void CapResendWaits(ENetPeer& peer) {
    for (ENetListIterator i = enet_list_begin(&peer.sentReliableCommands);
         i != enet_list_end(&peer.sentReliableCommands); i = enet_list_next(i)) {
        auto* command = reinterpret_cast<ENetOutgoingCommand*>(i);
        if (command->roundTripTimeout <= kResendWaitCapMs) continue;
        command->roundTripTimeout = kResendWaitCapMs;
        // ENet only looks at the packets again at the peer's next timeout, which it set from the
        // doubled wait as it sent: a lone packet would wait the whole of it, cap or not.
        const enet_uint32 due = command->sentTime + kResendWaitCapMs;
        if (ENET_TIME_LESS(due, peer.nextTimeout)) peer.nextTimeout = due;
    }
}

}  // namespace vz::protocol
