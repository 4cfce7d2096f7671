/*
 * Merges the reports of a service's shards into one page of metrics in the Prometheus text format.
 * RelayLatency::Observe sorts each delay into a single bucket; PrometheusText later adds the
 * buckets of the shards together and turns them into the running totals the format expects.
 * Exposition builds the text, and each family's header has to be written before its samples.
 * ReasonLabel supplies the label values for refusals.
 */
#include "server/ServiceMetrics.h"

#include <fmt/format.h>

#include <algorithm>

#include "protocol/Reason.h"

namespace vz::server {

using protocol::Reason;

// Records `times` messages that share one delay: Observe(0.002, 3) adds 3 to one bucket and to
// count, and 0.006 to the sum.
void RelayLatency::Observe(double seconds, std::uint64_t times) {
    // Finds the first bound not below the delay, so a delay equal to a bound counts under it, as
    // the "le" (less or equal) label promises. With bounds 1, 2 and 5, a delay of 2 goes to index
    // 1, 3 to index 2, and 9 to index 3, the slot past the last bound. The bounds must therefore
    // be ascending and `buckets` one longer than they are.
    const auto at = std::lower_bound(kBounds.begin(), kBounds.end(), seconds) - kBounds.begin();
    buckets[static_cast<std::size_t>(at)] += times;
    count += times;
    sumSeconds += seconds * static_cast<double>(times);
}

std::size_t ServiceReport::Matches() const {
    std::size_t n = 0;
    for (const ShardReport& s : shards) n += s.matches;
    return n;
}

// One shard still taking players makes this false. With no shards at all it is true, as all_of is
// for an empty range.
bool ServiceReport::AllDraining() const {
    return std::all_of(shards.begin(), shards.end(),
                       [](const ShardReport& s) { return s.draining; });
}

// Gives the label value for a reason code. A code the protocol does not know becomes "reason_" and
// its decimal number, so the result is never empty.
std::string ReasonLabel(std::uint8_t value) {
    if (!protocol::IsKnownReason(value)) return "reason_" + std::to_string(value);
    // Named once here, every reason: a new one does not build until it has its label.
    switch (static_cast<Reason>(value)) {
        case Reason::None:
            return "none";
        case Reason::VersionMismatch:
            return "version_mismatch";
        case Reason::ProtocolMismatch:
            return "protocol_mismatch";
        case Reason::ServerFull:
            return "server_full";
        case Reason::TooManyFromAddress:
            return "too_many_from_address";
        case Reason::HandshakeTimeout:
            return "handshake_timeout";
        case Reason::Kicked:
            return "kicked";
        case Reason::ServerShutdown:
            return "server_shutdown";
        case Reason::ClientLeaving:
            return "client_leaving";
        case Reason::NoSuchRoom:
            return "no_such_room";
        case Reason::RoomFull:
            return "room_full";
        case Reason::RoomClosed:
            return "room_closed";
        case Reason::NoRandomRoom:
            return "no_random_room";
        case Reason::NameInUse:
            return "name_in_use";
        case Reason::InvalidName:
            return "invalid_name";
        case Reason::TooManyRooms:
            return "too_many_rooms";
        case Reason::AlreadyInRoom:
            return "already_in_room";
        case Reason::NotInRoom:
            return "not_in_room";
        case Reason::NotReady:
            return "not_ready";
        case Reason::ViewIdOutOfRange:
            return "view_id_out_of_range";
        case Reason::ViewIdInUse:
            return "view_id_in_use";
        case Reason::NotMaster:
            return "not_master";
        case Reason::NotOwner:
            return "not_owner";
        case Reason::UnknownView:
            return "unknown_view";
        case Reason::TargetNotInRoom:
            return "target_not_in_room";
        case Reason::SceneView:
            return "scene_view";
        case Reason::TooManyObjects:
            return "too_many_objects";
        case Reason::InvalidArgument:
            return "invalid_argument";
        case Reason::RateLimited:
            return "rate_limited";
        case Reason::DirectoryUnavailable:
            return "directory_unavailable";
        case Reason::InvalidTicket:
            return "invalid_ticket";
        case Reason::DataMismatch:
            return "data_mismatch";
        case Reason::SeatLapsed:
            return "seat_lapsed";
    }
    // The switch has no default, which would hide a missing enumerator from the compiler; this
    // return serves a value that matches no case.
    return "reason_" + std::to_string(value);
}

namespace {

/// Writes metric families in the text exposition format.
class Exposition {
  public:
    // Opens a metric family. Call it once per name, directly before that family's samples, since
    // the format allows one HELP and one TYPE line for each. The vedivoz_ prefix is added here and
    // in Sample, so callers pass the bare name to both.
    void Family(const char* name, const char* type, const char* help) {
        fmt::format_to(std::back_inserter(out_), "# HELP vedivoz_{} {}\n# TYPE vedivoz_{} {}\n",
                       name, help, name, type);
    }
    /// `labels` as they go between the braces: reason="room_full".
    template <class T>
    void Sample(const char* name, T value, const std::string& labels = {}) {
        // Without labels the braces are left out. In the other format string the doubled braces
        // print as literal ones around the labels, giving vedivoz_seats_total{kind="kept"} 3.
        // Labels are inserted as they come, so the caller supplies the quotes and any escaping.
        if (labels.empty())
            fmt::format_to(std::back_inserter(out_), "vedivoz_{} {}\n", name, value);
        else
            fmt::format_to(std::back_inserter(out_), "vedivoz_{}{{{}}} {}\n", name, labels, value);
    }
    // For a family with a single unlabelled sample; labelled families call Family once and then
    // Sample for each label value.
    template <class T>
    void One(const char* name, const char* type, const char* help, T value) {
        Family(name, type, help);
        Sample(name, value);
    }
    // Moves the text out, so it is the last call on the object.
    std::string Take() { return std::move(out_); }

  private:
    std::string out_;
};

}  // namespace

std::string PrometheusText(const ServiceReport& r) {
    // Adds one figure over all shards, chosen by the lambda passed in. The cast lets size_t and
    // 64-bit fields share the same total; no shards gives 0.
    const auto sum = [&](auto field) {
        std::uint64_t n = 0;
        for (const ShardReport& s : r.shards) n += static_cast<std::uint64_t>(field(s));
        return n;
    };
    Exposition e;
    e.One("players", "gauge", "Players connected whose hello was accepted.",
          sum([](const ShardReport& s) { return s.stats.players; }));
    e.One("rooms", "gauge", "Rooms open on this process, waiting ones included.",
          sum([](const ShardReport& s) { return s.stats.rooms; }));
    e.One("matches", "gauge", "Rooms whose match runs (closed or full); a drain waits for these.",
          r.Matches());
    e.One("peers", "gauge", "Connected ENet peers, handshaking ones included.",
          sum([](const ShardReport& s) { return s.stats.peers; }));
    e.One("shards", "gauge", "Shards (one thread and UDP socket each) serving the port.",
          r.shards.size());
    // Uses the report's own flag for the process, not AllDraining, which looks at the shards.
    e.One("draining", "gauge", "1 while the process drains: no new players or rooms.",
          r.draining ? 1 : 0);
    e.One("ready", "gauge", "1 while /readyz says ready for new players.", r.ready ? 1 : 0);

    e.One("datagrams_received_total", "counter", "UDP datagrams read off the service's socket.",
          sum([](const ShardReport& s) { return s.counters.datagramsIn; }));
    e.One("datagrams_sent_total", "counter", "UDP datagrams sent.",
          sum([](const ShardReport& s) { return s.counters.datagramsOut; }));
    e.One("received_bytes_total", "counter", "UDP payload bytes received, ENet headers included.",
          sum([](const ShardReport& s) { return s.counters.udpBytesIn; }));
    e.One("sent_bytes_total", "counter", "UDP payload bytes sent, ENet headers included.",
          sum([](const ShardReport& s) { return s.counters.udpBytesOut; }));
    // Messages and datagrams need not match: ENet can pack several packets into one datagram, and
    // also sends datagrams that carry only acknowledgements.
    e.One("messages_received_total", "counter", "Protocol messages received from clients.",
          sum([](const ShardReport& s) { return s.stats.messagesIn; }));
    e.One("messages_sent_total", "counter",
          "Protocol messages queued to clients, one per recipient.",
          sum([](const ShardReport& s) { return s.stats.messagesOut; }));

    e.Family("refusals_total", "counter",
             "Operations and connections refused, by reason (the reason told to the client).");
    // Code 0 is skipped. The counter is wider than the code because a std::uint8_t would wrap at
    // 255 and never reach 256.
    for (std::size_t reason = 1; reason < 256; ++reason) {
        const auto value = static_cast<std::uint8_t>(reason);
        if (!protocol::IsKnownReason(value) || static_cast<Reason>(value) == Reason::ClientLeaving)
            continue;
        // Written even when the sum is 0, so every reason that passes the check above has its
        // series from the first scrape. The count comes from the shard's `counters`, not from the
        // field of the same name in ServerStats.
        e.Sample("refusals_total",
                 sum([&](const ShardReport& s) { return s.counters.refusedByReason[reason]; }),
                 "reason=\"" + ReasonLabel(value) + "\"");
    }
    e.One("malformed_messages_total", "counter", "Messages that failed to decode, dropped.",
          sum([](const ShardReport& s) { return s.stats.malformed; }));
    e.One("over_limit_messages_total", "counter",
          "Messages over a rate, size, length or count limit, dropped.",
          sum([](const ShardReport& s) { return s.stats.overLimit; }));
    e.One("kicked_total", "counter", "Peers disconnected for bad or over-limit messages.",
          sum([](const ShardReport& s) { return s.stats.kicked; }));
    e.One("timed_out_total", "counter", "Peers dropped after going silent for their timeout.",
          sum([](const ShardReport& s) { return s.stats.timedOut; }));
    e.One("half_open_dropped_total", "counter", "Connects never acknowledged back, dropped.",
          sum([](const ShardReport& s) { return s.stats.halfOpenDropped; }));
    e.One("junk_datagrams_total", "counter", "Datagrams no peer of the service stands behind.",
          sum([](const ShardReport& s) { return s.stats.junkDatagrams; }));

    // A player moving between two processes counts as to_process on the one and from_process on
    // the other, so adding the kinds over all processes counts that move twice.
    e.Family("handovers_total", "counter",
             "Players handed on: to another process with a ticket (to_process), arrived here "
             "with one (from_process), or to the sibling shard that holds their room (to_shard).");
    e.Sample("handovers_total", sum([](const ShardReport& s) { return s.counters.handOversOut; }),
             "kind=\"to_process\"");
    e.Sample("handovers_total", sum([](const ShardReport& s) { return s.counters.handOversIn; }),
             "kind=\"from_process\"");
    e.Sample("handovers_total", sum([](const ShardReport& s) { return s.counters.shardHandOvers; }),
             "kind=\"to_shard\"");
    // Rejoined and lapsed are outcomes of seats already counted as kept: a seat lost and then
    // taken back adds 1 to kept and 1 to rejoined. The kinds are therefore not meant to be added
    // up.
    e.Family("seats_total", "counter",
             "Seats of players whose connection was lost in a running match: kept for "
             "--rejoin-seconds (kept), taken back (rejoined), or given up when the time ran out "
             "(lapsed).");
    e.Sample("seats_total", sum([](const ShardReport& s) { return s.stats.seatsKept; }),
             "kind=\"kept\"");
    e.Sample("seats_total", sum([](const ShardReport& s) { return s.stats.rejoined; }),
             "kind=\"rejoined\"");
    e.Sample("seats_total", sum([](const ShardReport& s) { return s.stats.seatsLapsed; }),
             "kind=\"lapsed\"");
    // Without a directory both families are absent; a directory_up of 0 would read as a Redis
    // outage.
    if (r.hasDirectory) {
        e.One("directory_up", "gauge", "1 while Redis answers this process's heartbeats.",
              r.directoryReachable ? 1 : 0);
        e.One("directory_errors_total", "counter",
              "Round trips to the room directory that failed, and requests answered "
              "\"unavailable\" without one.",
              r.directoryErrors);
    }

    e.Family("relay_latency_seconds", "histogram",
             "Time from a shard's pass reading a message off the socket to what it caused (a "
             "relay, an answer) going out.");
    // Shards can be merged bucket by bucket because they all use the same kBounds.
    RelayLatency total;
    for (const ShardReport& s : r.shards) {
        for (std::size_t i = 0; i < total.buckets.size(); ++i)
            total.buckets[i] += s.counters.relay.buckets[i];
        total.count += s.counters.relay.count;
        total.sumSeconds += s.counters.relay.sumSeconds;
    }
    // Each bucket in the format includes the ones below it, while Observe fills just one. With two
    // bounds and buckets 4, 3 and 2, the loop writes 4 and 7, and the +Inf line below writes 9.
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < RelayLatency::kBounds.size(); ++i) {
        cumulative += total.buckets[i];
        e.Sample("relay_latency_seconds_bucket", cumulative,
                 fmt::format("le=\"{}\"", RelayLatency::kBounds[i]));
    }
    // The overflow bucket is not visited by the loop; its delays appear only here. The format
    // requires +Inf to equal _count, which holds because both come from total.count.
    e.Sample("relay_latency_seconds_bucket", total.count, "le=\"+Inf\"");
    e.Sample("relay_latency_seconds_sum", total.sumSeconds);
    e.Sample("relay_latency_seconds_count", total.count);
    return e.Take();
}

}  // namespace vz::server
