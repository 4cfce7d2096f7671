// Judges a match two `vedivoz-sim --device` processes played across a test network, from their
// records (see app/sim/SimDevice.cpp for the lines): were they together all along (or did the
// service drop the partitioned one in time), did every numbered chat call arrive once and in
// order, how far the partner's drawn position was from where it walked, and did the devices
// agree once messages settled. Prints the figures; exits 1 when a check fails.
//
//   vz_nettest_check --now                      prints this host's monotonic clock (seconds)
//   vz_nettest_check A.rec B.rec [--fault-at MONO --fault-for S] [--drop] [--max-error M]
//                    [--recovers] [--settle S] [--recover S] [--label TEXT]
//   vz_nettest_check --compare-trips FILE --from MONO --until MONO --attack MONO:S...
//                    [--max-ratio R]
//   vz_nettest_check --refusals TALLY SERVICE.LOG...
// With --trips FILE a pair's judging also appends each call's trip (sent mono, seconds from
// one device through the service to the other) to FILE; --compare-trips pools such files' trips
// sent inside the attack windows and those sent outside them and fails if the attack's p99 is past
// R (2) times the other's. --refusals sums the service's refusal summaries by reason and fails
// when the hostile client's tally holds a refusal the service did not count.
// The fault (loss, a partition) is on B's link. With --drop B is expected to be dropped by it;
// with --recovers the pair may break up during the fault but must be in a match together again
// once it has lifted (and --recover seconds passed), and everything after is judged.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/Reason.h"

namespace {

struct Frame {
    double mono = 0, clock = 0;
    char scene = 'M';
    int actor = 0, partner = 0;
    double mx = 0, my = 0, mz = 0, px = 0, py = 0, pz = 0, shown = -1;
    std::string facts;
};

struct Record {
    std::string name;
    std::vector<Frame> frames;
    std::map<int, double> sent;                   // seq -> mono
    std::vector<std::pair<int, double>> got;      // seq, sent mono, in arrival order
    std::vector<double> gotAt;                    // arrival mono, parallel to got
    std::map<std::string, std::string> factText;  // hash -> what it holds
    std::vector<std::pair<double, std::string>> events;
    double firstPartner = -1, end = -1;
};

bool Load(const std::string& path, Record& r) {
    std::ifstream in(path);
    if (!in) return false;
    r.name = path;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "F") {
            // Read as text first: "nan" (no partner drawn) is no number to a stream.
            std::string x[13];
            for (auto& v : x) s >> v;
            Frame f;
            f.mono = std::strtod(x[0].c_str(), nullptr);
            f.clock = std::strtod(x[1].c_str(), nullptr);
            f.scene = x[2].empty() ? 'M' : x[2][0];
            f.actor = std::atoi(x[3].c_str());
            f.partner = std::atoi(x[4].c_str());
            double* pose[] = {&f.mx, &f.my, &f.mz, &f.px, &f.py, &f.pz};
            for (int k = 0; k < 6; ++k) *pose[k] = std::strtod(x[5 + k].c_str(), nullptr);
            f.shown = std::strtod(x[11].c_str(), nullptr);
            f.facts = x[12];
            r.frames.push_back(f);
        } else if (kind == "E") {
            double mono = 0;
            std::string what;
            s >> mono >> what;
            std::string rest;
            std::getline(s, rest);
            if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
            r.events.push_back({mono, what + " " + rest});
            if (what == "sent") {
                r.sent[std::atoi(rest.c_str())] = mono;
            } else if (what == "got") {
                int seq = 0;
                double at = 0;
                std::sscanf(rest.c_str(), "%d %lf", &seq, &at);
                r.got.push_back({seq, at});
                r.gotAt.push_back(mono);
            } else if (what == "facts") {
                const auto space = rest.find(' ');
                r.factText[rest.substr(0, space)] =
                    space == std::string::npos ? "" : rest.substr(space + 1);
            } else if (what == "partner" && r.firstPartner < 0) {
                r.firstPartner = mono;
            } else if (what == "end") {
                r.end = mono;
            }
        }
    }
    return true;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
    return v[i];
}

double Mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? NAN : s / v.size();
}

/// The frame of `r` current at `mono` (the last one at or before it), or null.
const Frame* At(const Record& r, double mono) {
    auto it = std::upper_bound(r.frames.begin(), r.frames.end(), mono,
                               [](double t, const Frame& f) { return t < f.mono; });
    if (it == r.frames.begin()) return nullptr;
    return &*(it - 1);
}

/// Where `r`'s own player was at its clock time `clock`, and its speed then (m/s); false when
/// the record does not cover that time.
bool OwnPoseAt(const Record& r, double clock, double p[3], double& speed) {
    auto it = std::upper_bound(r.frames.begin(), r.frames.end(), clock,
                               [](double t, const Frame& f) { return t < f.clock; });
    if (it == r.frames.begin() || it == r.frames.end()) return false;
    const Frame& b = *it;
    const Frame& a = *(it - 1);
    if (a.scene != 'G' || b.scene != 'G' || std::isnan(a.mx) || std::isnan(b.mx)) return false;
    const double span = b.clock - a.clock;
    if (span <= 0 || span > 0.2) return false;
    const double k = (clock - a.clock) / span;
    p[0] = a.mx + (b.mx - a.mx) * k;
    p[1] = a.my + (b.my - a.my) * k;
    p[2] = a.mz + (b.mz - a.mz) * k;
    speed = std::hypot(b.mx - a.mx, b.mz - a.mz) / span;
    return true;
}

struct Options {
    double faultAt = -1, faultFor = 0;
    bool drop = false, recovers = false;
    double maxError = 1.0, settle = 3.0, recover = 5.0;
    std::string label;
    std::string trips;
};

int failures = 0;
void Fail(const std::string& what) {
    std::printf("FAIL: %s\n", what.c_str());
    ++failures;
}

/// Trips of the calls sent inside the attack windows against those sent outside them (and not
/// within a second after one: queues the attack left may still drain).
int CompareTrips(int argc, char** argv) {
    std::vector<std::string> files;
    double from = -1, until = 1e300, maxRatio = 2.0;
    std::vector<std::pair<double, double>> attacks;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n", a.c_str());
            return 2;
        }
        const std::string v = argv[++i];
        if (a == "--compare-trips") {
            files.push_back(v);
        } else if (a == "--from") {
            from = std::atof(v.c_str());
        } else if (a == "--until") {
            until = std::atof(v.c_str());
        } else if (a == "--max-ratio") {
            maxRatio = std::atof(v.c_str());
        } else if (a == "--attack") {
            double at = 0, len = 0;
            if (std::sscanf(v.c_str(), "%lf:%lf", &at, &len) != 2) {
                std::fprintf(stderr, "--attack needs MONO:SECONDS\n");
                return 2;
            }
            attacks.push_back({at, at + len});
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    std::vector<double> with, without;
    for (const std::string& f : files) {
        std::ifstream in(f);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", f.c_str());
            return 2;
        }
        double sent = 0, trip = 0;
        while (in >> sent >> trip) {
            if (sent < from || sent > until) continue;
            bool inside = false, after = false;
            for (const auto& [a, b] : attacks) {
                inside = inside || (sent >= a && sent <= b);
                after = after || (sent > b && sent <= b + 1);
            }
            if (inside)
                with.push_back(trip);
            else if (!after)
                without.push_back(trip);
        }
    }
    const auto line = [](const char* what, const std::vector<double>& v) {
        std::printf(
            "hostile: trip through the service %s: %zu calls, p50 %.1f ms, p99 %.1f ms, "
            "max %.1f ms\n",
            what, v.size(), 1000 * Percentile(v, 0.5), 1000 * Percentile(v, 0.99),
            1000 * Percentile(v, 1.0));
    };
    line("without the attacker", without);
    line("with the attacker", with);
    if (with.size() < 50 || without.size() < 50) Fail("hostile: too few calls to compare");
    const double ratio = Percentile(with, 0.99) / Percentile(without, 0.99);
    std::printf("hostile: p99 with / without the attacker: %.2f (at most %.1f)\n", ratio, maxRatio);
    if (!(ratio <= maxRatio)) Fail("hostile: the attack slowed the honest matches' calls");
    return failures ? 1 : 0;
}

/// The service's refusal summaries ("in the last 5 s: ... refused (REASON: N, ...), N messages
/// dropped (WHAT: N, ...), N peers kicked, N half-open connects dropped, N datagrams from no
/// peer") summed over every window of every log, held against what the hostile client was told.
int CheckRefusals(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: --refusals TALLY SERVICE.LOG...\n");
        return 2;
    }
    std::map<std::string, std::uint64_t> refused, dropped;
    std::uint64_t kicked = 0, halfOpen = 0, junk = 0;
    // "a: 1, b: 2" into the map; a reason's text may hold commas of its own ("unknown, used or
    // expired ticket"), so a part without ": N" joins the next.
    const auto parseList = [](const std::string& list, std::map<std::string, std::uint64_t>& to) {
        std::string pending;
        std::size_t at = 0;
        while (at < list.size()) {
            std::size_t end = list.find(", ", at);
            if (end == std::string::npos) end = list.size();
            std::string part = pending + list.substr(at, end - at);
            at = end + 2;
            const auto colon = part.rfind(": ");
            if (colon == std::string::npos) {
                pending = part + ", ";
                continue;
            }
            pending.clear();
            to[part.substr(0, colon)] += std::strtoull(part.c_str() + colon + 2, nullptr, 10);
        }
    };
    // The list inside the parentheses after `key`, whose own parentheses are balanced.
    const auto listAfter = [](const std::string& text, const std::string& key) -> std::string {
        const auto k = text.find(key);
        if (k == std::string::npos) return {};
        const auto open = k + key.size();
        int depth = 1;
        for (std::size_t i = open; i < text.size(); ++i) {
            if (text[i] == '(') ++depth;
            if (text[i] == ')' && --depth == 0) return text.substr(open, i - open);
        }
        return {};
    };
    const auto countBefore = [](const std::string& text, const std::string& key) -> std::uint64_t {
        const auto k = text.find(key);
        if (k == std::string::npos) return 0;
        auto b = text.rfind(' ', k == 0 ? 0 : k - 1);
        b = b == std::string::npos ? 0 : b + 1;
        return std::strtoull(text.c_str() + b, nullptr, 10);
    };
    for (int i = 3; i < argc; ++i) {
        std::ifstream in(argv[i]);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
        std::string line;
        while (std::getline(in, line)) {
            const auto at = line.find("in the last ");
            if (at == std::string::npos) continue;
            const std::string text = line.substr(at);
            const std::string r = listAfter(text, " refused (");
            if (r != "none") parseList(r, refused);
            const std::string d = listAfter(text, " messages dropped (");
            if (d != "none") parseList(d, dropped);
            kicked += countBefore(text, " peers kicked");
            halfOpen += countBefore(text, " half-open connects dropped");
            junk += countBefore(text, " datagrams from no peer");
        }
    }
    std::printf("hostile: the service refused, by reason:\n");
    for (const auto& [what, n] : refused)
        std::printf("  %-45s %llu\n", what.c_str(), static_cast<unsigned long long>(n));
    std::printf("hostile: the service dropped as malformed or over a limit:\n");
    for (const auto& [what, n] : dropped)
        std::printf("  %-45s %llu\n", what.c_str(), static_cast<unsigned long long>(n));
    std::printf(
        "hostile: peers kicked %llu, half-open connects dropped %llu, datagrams from no "
        "peer %llu\n",
        static_cast<unsigned long long>(kicked), static_cast<unsigned long long>(halfOpen),
        static_cast<unsigned long long>(junk));

    std::ifstream tally(argv[2]);
    if (!tally) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    std::string kind;
    std::uint64_t toldKicked = 0;
    while (tally >> kind) {
        if (kind == "told") {
            unsigned reason = 0;
            unsigned long long n = 0;
            tally >> reason >> n;
            const std::string text =
                vz::protocol::ReasonText(static_cast<vz::protocol::Reason>(reason));
            if (refused[text] < n)
                Fail("hostile: told \"" + text + "\" " + std::to_string(n) +
                     " times, the service counted " + std::to_string(refused[text]));
        } else if (kind == "kicked") {
            tally >> toldKicked;
        } else {
            std::string rest;
            std::getline(tally, rest);
        }
    }
    if (kicked < toldKicked)
        Fail("hostile: disconnected " + std::to_string(toldKicked) +
             " times for bad messages, the service counted " + std::to_string(kicked));
    // Every kind of attack left its mark in the counts.
    if (dropped.empty() || kicked == 0 || halfOpen == 0 || junk == 0)
        Fail("hostile: an attack is missing from the service's counts");
    return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--now") {
        std::printf("%.6f\n", std::chrono::duration<double>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count());
        return 0;
    }
    if (argc >= 2 && std::string(argv[1]) == "--compare-trips") return CompareTrips(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "--refusals") return CheckRefusals(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s A.rec B.rec [options] | --now\n", argv[0]);
        return 2;
    }
    Options o;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> double {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return std::atof(argv[++i]);
        };
        if (a == "--fault-at")
            o.faultAt = value();
        else if (a == "--fault-for")
            o.faultFor = value();
        else if (a == "--drop")
            o.drop = true;
        else if (a == "--recovers")
            o.recovers = true;
        else if (a == "--max-error")
            o.maxError = value();
        else if (a == "--settle")
            o.settle = value();
        else if (a == "--recover")
            o.recover = value();
        else if (a == "--label" && i + 1 < argc)
            o.label = argv[++i];
        else if (a == "--trips" && i + 1 < argc)
            o.trips = argv[++i];
        else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    Record rec[2];
    for (int i = 0; i < 2; ++i)
        if (!Load(argv[1 + i], rec[i])) {
            std::fprintf(stderr, "cannot read %s\n", argv[1 + i]);
            return 2;
        }
    Record &A = rec[0], &B = rec[1];
    const std::string label = o.label.empty() ? "" : o.label + ": ";
    if (A.firstPartner < 0 || B.firstPartner < 0) {
        Fail(label + "the two devices never met in a match");
        return 1;
    }
    const double start = std::max(A.firstPartner, B.firstPartner);
    // The run ends for both when the first device leaves.
    double stop = std::min(A.end < 0 ? 1e300 : A.end, B.end < 0 ? 1e300 : B.end);
    if (stop > 1e299) stop = std::min(A.frames.back().mono, B.frames.back().mono);
    stop -= 0.5;
    const bool fault = o.faultAt >= 0;
    const double faultEnd = o.faultAt + o.faultFor;
    // While the fault lasts and until the link has recovered, nothing is judged but survival.
    const auto excluded = [&](double t) {
        return fault && t >= o.faultAt - 0.5 && t <= faultEnd + o.recover;
    };
    // With a drop, the pair is judged only before the fault.
    const double together = o.drop ? o.faultAt : stop;

    // ---- staying together, or the drop -------------------------------------------------------
    // With --recovers, when the pair broke up, only what follows the recovery is judged.
    double judgedFrom = start;
    for (const Record* r : {&A, &B}) {
        for (const auto& [t, what] : r->events) {
            if (t <= start || t >= stop) continue;
            const bool left = what.rfind("partner-left", 0) == 0;
            const bool lost = what.rfind("disconnected", 0) == 0;
            const bool menu = what.rfind("scene Menu", 0) == 0;
            if (o.drop || !(left || lost || menu)) continue;
            if (o.recovers && t >= o.faultAt && t <= faultEnd + o.recover) {
                judgedFrom = faultEnd + o.recover;
                continue;
            }
            Fail(label + r->name + " at " + std::to_string(t - start) + " s: " + what);
        }
    }
    if (o.recovers) {
        if (judgedFrom > start) {
            const Frame* a = At(A, judgedFrom);
            const Frame* b = At(B, judgedFrom);
            const bool paired = a && b && a->scene == 'G' && b->scene == 'G' &&
                                a->partner == b->actor && b->partner == a->actor && a->actor;
            std::printf("%sthe pair broke up during the fault; %s\n", label.c_str(),
                        paired ? "together again in a match once it lifted"
                               : "NOT together again once it lifted");
            if (!paired) Fail(label + "the pair did not find each other again after the fault");
        } else {
            std::printf("%sthe match held through the fault\n", label.c_str());
        }
    }
    if (o.drop) {
        double leftAt = -1, lostAt = -1;
        for (const auto& [t, what] : A.events)
            if (t > start && t < stop && what.rfind("partner-left", 0) == 0 && leftAt < 0)
                leftAt = t;
        for (const auto& [t, what] : A.events)
            if (t > start && t < stop &&
                (what.rfind("disconnected", 0) == 0 || what.rfind("scene Menu", 0) == 0))
                Fail(label + "the device that stayed left the match: " + what);
        for (const auto& [t, what] : B.events)
            if (t > o.faultAt && what.rfind("disconnected", 0) == 0 && lostAt < 0) lostAt = t;
        if (leftAt < 0) {
            Fail(label + "the partitioned partner was never dropped");
        } else {
            std::printf("%spartner dropped %.2f s into the partition (timeout at most 5 s)\n",
                        label.c_str(), leftAt - o.faultAt);
            if (leftAt < o.faultAt) Fail(label + "the partner left before the partition");
            // The service drops it within 5 s; the news then crosses A's link (at most 250 ms)
            // and waits for A's next frame.
            if (leftAt - o.faultAt > 5.3) Fail(label + "the partner was dropped after 5 s");
        }
        if (lostAt < 0) Fail(label + "the partitioned device never noticed its lost connection");
        const Frame* last = At(A, stop);
        if (!last || last->scene != 'G' || last->actor == 0)
            Fail(label + "the match did not go on for the device that stayed");
    }

    // ---- reliable calls: exactly once, in order, all of them ---------------------------------
    std::vector<double> latency;
    std::FILE* trips = o.trips.empty() ? nullptr : std::fopen(o.trips.c_str(), "a");
    for (int i = 0; i < 2; ++i) {
        const Record& from = rec[i];
        const Record& to = rec[1 - i];
        int last = 0, dups = 0, order = 0;
        std::map<int, int> seen;
        for (size_t k = 0; k < to.got.size(); ++k) {
            const int seq = to.got[k].first;
            if (++seen[seq] > 1)
                ++dups;
            else if (seq < last)
                ++order;
            last = std::max(last, seq);
            const auto sent = from.sent.find(seq);
            if (sent != from.sent.end() && !excluded(sent->second) && !excluded(to.gotAt[k]))
                latency.push_back(to.gotAt[k] - to.got[k].second);
            if (trips != nullptr && sent != from.sent.end() && sent->second > start)
                std::fprintf(trips, "%.6f %.6f\n", to.got[k].second,
                             to.gotAt[k] - to.got[k].second);
        }
        int missing = 0, due = 0;
        for (const auto& [seq, t] : from.sent) {
            // Sent after the pair broke up (a drop), a call has nowhere to go; sent before a
            // break-up it may have gone with the old match.
            if (t >= together - 0.5 && o.drop) continue;
            if (t < judgedFrom) continue;
            // The devices stop calling 4 s before they end; one sent later than 6 s before the
            // first of them left may still be in its resends (each waits twice the last: 4 s
            // were seen at 10 % loss) when that device goes.
            if (t > stop - 6) continue;
            ++due;
            if (!seen.count(seq)) ++missing;
        }
        std::printf(
            "%scalls %s -> %s: %zu sent, %d due, %zu arrived, %d missing, %d twice, %d out "
            "of order\n",
            label.c_str(), from.name.c_str(), to.name.c_str(), from.sent.size(), due, to.got.size(),
            missing, dups, order);
        if (missing || dups || order) Fail(label + "calls were lost, doubled or reordered");
        if (due < 10) Fail(label + "too few calls to judge");
    }
    if (trips != nullptr) std::fclose(trips);
    std::printf(
        "%scall latency (%zu calls, outside the fault): p50 %.0f ms, p99 %.0f ms, max %.0f "
        "ms\n",
        label.c_str(), latency.size(), 1000 * Percentile(latency, 0.5),
        1000 * Percentile(latency, 0.99), 1000 * Percentile(latency, 1.0));

    // ---- the partner's drawn position while it walks -----------------------------------------
    std::vector<double> errors, lags;
    for (int i = 0; i < 2; ++i) {
        const Record& me = rec[i];
        const Record& other = rec[1 - i];
        for (const Frame& f : me.frames) {
            if (f.mono <= judgedFrom + 1 || f.mono >= together || excluded(f.mono)) continue;
            if (f.scene != 'G' || f.shown < 0 || std::isnan(f.px)) continue;
            // Only while the two are in one match with each other.
            const Frame* g = At(other, f.mono);
            if (!g || g->scene != 'G' || f.partner != g->actor || g->partner != f.actor) continue;
            double truth[3], speed = 0;
            if (!OwnPoseAt(other, f.shown, truth, speed) || speed < 1.0) continue;
            errors.push_back(std::sqrt((f.px - truth[0]) * (f.px - truth[0]) +
                                       (f.py - truth[1]) * (f.py - truth[1]) +
                                       (f.pz - truth[2]) * (f.pz - truth[2])));
            // How long ago, by the wall clock, the partner stood where it is drawn.
            auto it = std::upper_bound(other.frames.begin(), other.frames.end(), f.shown,
                                       [](double t, const Frame& g) { return t < g.clock; });
            if (it != other.frames.begin()) lags.push_back(f.mono - (it - 1)->mono);
        }
    }
    const double maxErr = Percentile(errors, 1.0);
    std::printf(
        "%spartner position error while walking (%zu frames): mean %.3f m, p99 %.3f m, "
        "max %.3f m; drawn %.0f ms (p50) / %.0f ms (p99) behind the walk\n",
        label.c_str(), errors.size(), Mean(errors), Percentile(errors, 0.99), maxErr,
        1000 * Percentile(lags, 0.5), 1000 * Percentile(lags, 0.99));
    if (errors.size() < 300) Fail(label + "too little walking seen to judge the drawn position");
    if (maxErr > o.maxError)
        Fail(label + "the partner's drawn position strayed past " + std::to_string(o.maxError) +
             " m");

    // ---- agreement once messages settle -------------------------------------------------------
    double longest = 0, since = -1;
    std::string firstA, firstB;
    for (const Frame& f : A.frames) {
        if (f.mono <= judgedFrom || f.mono >= together || excluded(f.mono)) {
            since = -1;
            continue;
        }
        const Frame* g = At(B, f.mono);
        const bool paired = g && f.scene == 'G' && g->scene == 'G' && f.partner == g->actor &&
                            g->partner == f.actor && f.actor != 0;
        if (!paired || f.facts == g->facts) {
            since = -1;
            continue;
        }
        if (since < 0) since = f.mono;
        if (f.mono - since > longest) {
            longest = f.mono - since;
            if (longest > o.settle && firstA.empty()) {
                firstA = A.factText[f.facts];
                firstB = B.factText[g->facts];
            }
        }
    }
    std::printf("%sagreement: longest disagreement %.2f s (messages settle within %.1f s)\n",
                label.c_str(), longest, o.settle);
    if (!firstA.empty())
        Fail(label + "the devices disagreed past the settling time:\n  A: " + firstA +
             "\n  B: " + firstB);

    std::printf("%s%s\n", label.c_str(),
                failures ? "nettest check: FAILED" : "nettest check: pass");
    return failures ? 1 : 0;
}
