#include "server/ServerStats.h"

#include <cstddef>

namespace vz::server {

// A field added above must be added here too: the sum of two stats with every field set (the
// shards' test) tells which one was left out.
ServerStats& ServerStats::operator+=(const ServerStats& o) {
    messagesIn += o.messagesIn;
    messagesOut += o.messagesOut;
    bytesIn += o.bytesIn;
    malformed += o.malformed;
    overLimit += o.overLimit;
    refused += o.refused;
    for (std::size_t r = 0; r < refusedByReason.size(); ++r)
        refusedByReason[r] += o.refusedByReason[r];
    kicked += o.kicked;
    timedOut += o.timedOut;
    halfOpenDropped += o.halfOpenDropped;
    junkDatagrams += o.junkDatagrams;
    seatsKept += o.seatsKept;
    seatsLapsed += o.seatsLapsed;
    rejoined += o.rejoined;
    for (std::size_t r = 0; r < rejoinRefusals.size(); ++r)
        rejoinRefusals[r] += o.rejoinRefusals[r];
    peers += o.peers;
    players += o.players;
    rooms += o.rooms;
    return *this;
}

}  // namespace vz::server
