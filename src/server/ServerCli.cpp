/*
 * Turns command-line flags and an optional JSON file into a filled configuration, or into an exit
 * code with the reasons printed. ParseServerArgs registers the settings in one table, where each
 * entry ties a flag, a JSON key, a destination field and its bounds together. The file named by
 * --config is applied first, straight into the fields; CLI11 then parses the flags into the same
 * fields, so a flag wins over the file. The table keeps references to the caller's configuration
 * and to the CLI11 app, so both must outlive it. Problems in the file are gathered and end the
 * call before the flags are parsed.
 */
#include "server/ServerCli.h"

#include <arpa/inet.h>
#include <sched.h>
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <type_traits>

namespace vz::server {

namespace {

using Json = nlohmann::json;

/// A number as an operator wrote it: whole numbers without a fraction.
std::string NumberText(long double v) {
    std::ostringstream s;
    // Without the fixed branch a large whole bound such as 16777216 would print as 1.67772e+07; a
    // value like 0.5 takes the default format.
    if (v == std::floor(v))
        s << std::fixed << std::setprecision(0) << v;
    else
        s << static_cast<double>(v);
    return s.str();
}

/// One setting: the flag --name and the config file's key "name" fill the same field under the
/// same bounds, so the file and the command line never disagree on what is allowed.
struct Setting {
    std::string name;
    bool secret = false;  ///< its value is never repeated (a password may sit in it)
    // Both bounds are inclusive. Add fills them from the limits of the field's type, and Range
    // replaces them.
    long double lo = 0;
    long double hi = 0;
    /// Extra rule for a text value: empty when it holds, else what is wrong.
    std::function<std::string(const std::string&)> rule;
    /// Takes the file's value: empty when taken, else what is wrong with it.
    std::function<std::string(const Json&, const Setting&)> fromJson;
    // Owned by the CLI11 app; Add sets it before it hands out a Ref, whose methods use it
    // unchecked.
    CLI::Option* option = nullptr;

    // The tail of a wrong-type message, empty for a secret so that the message names only the
    // expected type. The replace handler swaps invalid UTF-8 for a substitute character where dump
    // would otherwise throw.
    std::string Got(const Json& j) const {
        if (secret) return "";
        std::string text = j.dump(-1, ' ', false, Json::error_handler_t::replace);
        // 37 bytes plus three dots keep the quoted value at 40 bytes or fewer.
        if (text.size() > 40) text = text.substr(0, 37) + "...";
        return ", got " + text;
    }
    std::string OutOfRange(long double v) const {
        return NumberText(v) + " is outside " + NumberText(lo) + ".." + NumberText(hi);
    }
};

/// The table of settings. Adding a setting is one line: Add(name, field, help), optionally
/// followed by .Range(lo, hi), .Rule(fn) or .Secret().
class Settings {
  public:
    explicit Settings(CLI::App& app) : app_(app) {}

    // Refines the entry Add has just made, and returns itself so calls can be chained. It holds a
    // plain reference, so it must not outlive the table.
    class Ref {
      public:
        explicit Ref(Setting& s) : s_(s) {}
        // The bounds go to two places: lo and hi serve the file's check, CLI::Range the flag's.
        // Changing only one would let the file and the flag accept different values.
        Ref& Range(long long lo, long long hi) {
            s_.lo = static_cast<long double>(lo);
            s_.hi = static_cast<long double>(hi);
            s_.option->check(CLI::Range(lo, hi));
            return *this;
        }
        // Stored once for the file and once as a CLI11 validator for the flag; in both, an empty
        // result means accepted. The validator has its own copy of the rule.
        Ref& Rule(std::function<std::string(const std::string&)> rule) {
            s_.rule = rule;
            s_.option->check(CLI::Validator([rule](std::string& value) { return rule(value); }, "",
                                            s_.name + " rule"));
            return *this;
        }
        /// Shown without a default (the default is "none").
        Ref& NoDefault() {
            s_.option->default_str("");
            return *this;
        }
        Ref& Secret() {
            s_.secret = true;
            return *this;
        }

      private:
        Setting& s_;
    };

    // Binds one flag and one JSON key to field by reference. The type of the field picks the JSON
    // check at compile time: integer, floating point or text. The fromJson functions receive the
    // entry as a parameter when they run, so they see bounds and rules attached after Add has
    // returned.
    template <class T>
    Ref Add(const char* name, T& field, const std::string& help) {
        Setting& s = settings_.emplace_back();
        s.name = name;
        // The default shown in the help is whatever the field holds now, before the file or the
        // flags have changed it.
        s.option = app_.add_option(std::string("--") + name, field, help)->capture_default_str();
        if constexpr (std::is_integral_v<T>) {
            s.lo = static_cast<long double>(std::numeric_limits<T>::min());
            s.hi = static_cast<long double>(std::numeric_limits<T>::max());
            s.fromJson = [&field](const Json& j, const Setting& self) -> std::string {
                // A number written with a fraction, even 500.0, is stored by the parser as
                // floating point and is refused here.
                if (!j.is_number_integer()) return "expected a whole number" + self.Got(j);
                // The parser keeps non-negative integers as unsigned and negative ones as signed.
                // Reading each through its own type keeps values above the signed 64-bit maximum
                // from turning negative.
                const long double v = j.is_number_unsigned()
                                          ? static_cast<long double>(j.get<std::uint64_t>())
                                          : static_cast<long double>(j.get<std::int64_t>());
                // This has to come before the narrowing cast: in a 16-bit unsigned field, 70000
                // would otherwise wrap to 4464 and be accepted.
                if (v < self.lo || v > self.hi) return self.OutOfRange(v);
                field = j.is_number_unsigned() ? static_cast<T>(j.get<std::uint64_t>())
                                               : static_cast<T>(j.get<std::int64_t>());
                return {};
            };
        } else if constexpr (std::is_floating_point_v<T>) {
            // lowest() is the most negative value; min() would be the smallest positive normal one
            // and would shut out zero and negatives.
            s.lo = std::numeric_limits<T>::lowest();
            s.hi = std::numeric_limits<T>::max();
            s.fromJson = [&field](const Json& j, const Setting& self) -> std::string {
                // Whole numbers pass too, so 20 is as good as 20.0 for a fractional setting.
                if (!j.is_number()) return "expected a number" + self.Got(j);
                const auto v = j.get<long double>();
                if (v < self.lo || v > self.hi) return self.OutOfRange(v);
                field = static_cast<T>(v);
                return {};
            };
        } else {
            static_assert(std::is_same_v<T, std::string>, "a setting is a number or a text");
            s.fromJson = [&field](const Json& j, const Setting& self) -> std::string {
                if (!j.is_string()) return "expected a text" + self.Got(j);
                auto v = j.get<std::string>();
                // The rule runs before the assignment, so a refused text leaves the field as it
                // was. An empty text is put to the rule as well.
                if (self.rule)
                    if (std::string why = self.rule(v); !why.empty()) return why;
                field = std::move(v);
                return {};
            };
        }
        return Ref(s);
    }

    /// Applies a config file; every problem found, one a line, each naming the file and key.
    std::string ApplyFile(const std::string& path) {
        // Settings that pass are written to their fields even when others fail, so after a
        // non-empty result the configuration may be partly changed.
        std::ifstream in(path, std::ios::binary);
        if (!in) return path + ": cannot be read\n";
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        Json root;
        try {
            root = Json::parse(text, nullptr, true, /*ignore_comments=*/true);
        } catch (const Json::parse_error& e) {
            // The parser's own words quote the text near the fault, which may be a password.
            const auto upTo = std::min<std::size_t>(e.byte, text.size());
            const auto line = 1 + std::count(text.begin(), text.begin() + upTo, '\n');
            return path + ": not valid JSON (line " + std::to_string(line) + ")\n";
        }
        if (!root.is_object()) return path + ": expected an object of settings\n";
        std::string problems;
        // Json objects are sorted maps, so problems come out in key order, not in the order of the
        // file.
        for (const auto& [key, value] : root.items()) {
            const Setting* s = Find(key);
            if (s == nullptr) {
                // Dumping the key as JSON quotes it and escapes line breaks, which keeps the
                // problem on one line for the caller that splits the text by lines. The key
                // "config" ends up here too, since that flag is not in the table: a file cannot
                // name another file.
                problems += path + ": unknown key " +
                            Json(key).dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
                continue;
            }
            if (std::string why = s->fromJson(value, *s); !why.empty())
                problems += path + ": " + key + ": " + why + "\n";
        }
        return problems;
    }

  private:
    const Setting* Find(const std::string& name) const {
        for (const Setting& s : settings_)
            if (s.name == name) return &s;
        return nullptr;
    }

    CLI::App& app_;
    std::deque<Setting> settings_;  ///< a deque: Ref and the flags' checks hold on to entries
};

/// The file --config names, read before the other flags so that they override it.
std::optional<std::string> ConfigFileOf(int argc, const char* const* argv) {
    // Both spellings are understood, "--config file" and "--config=file", and the first match
    // wins. A flag with no value matches neither test and is left for CLI11 to report.
    static constexpr std::string_view kFlag = "--config";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == kFlag && i + 1 < argc) return std::string(argv[i + 1]);
        // The prefix is 9 characters long, so the size test asks for at least one character after
        // the equals sign.
        if (arg.size() > kFlag.size() + 1 && arg.substr(0, kFlag.size() + 1) == "--config=")
            return std::string(arg.substr(kFlag.size() + 1));
    }
    return std::nullopt;
}

std::string HostPortRule(const std::string& text) {
    return ParseHostPort(text) ? "" : "expected an IPv4 address and a port, as 127.0.0.1:9100";
}

// The comparison is exact, so "JSON" in capitals is refused.
std::string LogFormatRule(const std::string& text) {
    return text == "text" || text == "json" ? "" : "expected \"text\" or \"json\"";
}

std::string DirectoryRule(const std::string& text) {
    struct stat st {};
    // stat follows symbolic links, so a link to a folder passes; a path that cannot be examined
    // counts as not a folder.
    return stat(text.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? "" : "not a folder";
}

}  // namespace

// Counts the cores in the affinity mask, not those of the machine: a process pinned to 2 cores of
// 16 gets 2. The result is at least 1, also when the mask cannot be read, so callers can use it as
// a shard count.
std::size_t UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int n = CPU_COUNT(&set);
    return n > 0 ? static_cast<std::size_t>(n) : 1;
}

std::optional<HostPort> ParseHostPort(const std::string& text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size() || text.size() - colon > 6)
        return std::nullopt;
    HostPort hp{text.substr(0, colon), 0};
    in_addr a{};
    // Only dotted IPv4 is accepted: localhost:9100 and :9100 both fail here, as no name is looked
    // up.
    if (inet_pton(AF_INET, hp.host.c_str(), &a) != 1) return std::nullopt;
    unsigned port = 0;
    for (char ch : text.substr(colon + 1)) {
        if (ch < '0' || ch > '9') return std::nullopt;
        port = port * 10 + static_cast<unsigned>(ch - '0');
    }
    // Five digits can still reach 99999, so this must precede the cast to 16 bits. Port 0 passes,
    // which settings that let the system pick a port rely on.
    if (port > 65535) return std::nullopt;
    hp.port = static_cast<std::uint16_t>(port);
    return hp;
}

std::optional<int> ParseServerArgs(int argc, const char* const* argv, ServerConfig& c) {
    return ParseServerArgs(argc, argv, c, std::cout, std::cerr);
}

// An empty result means the configuration is filled and the caller may go on; a number is the exit
// code to end with, which is 0 after --help. The streams are parameters so that a caller can
// capture the output.
std::optional<int> ParseServerArgs(int argc, const char* const* argv, ServerConfig& c,
                                   std::ostream& out, std::ostream& err) {
    CLI::App app{"Vedivoz room service: lobby, rooms, relay and ownership for two-player matches"};
    // Only gives CLI11 a place for the flag, so that it is accepted and listed in the help; the
    // path actually read comes from ConfigFileOf.
    std::string configFile;
    app.add_option("--config", configFile,
                   "JSON file of settings, each under its flag's name without the dashes "
                   "(\"max-rooms\": 500); flags given beside it override it")
        ->check(CLI::ExistingFile);
    Settings s(app);
    // Entries without a Range keep the limits of their field's type as bounds.
    s.Add("bind", c.bindAddress, "IPv4 address to listen on");
    s.Add("port", c.port,
          "UDP port (0 picks a free one); the bound port is printed once listening");
    s.Add("region", c.region, "region name reported to clients");
    s.Add("app-version", c.appVersion, "game version clients must send");
    // With this range, "max-peers": 5000 in the file is reported as "5000 is outside 1..4095".
    s.Add("max-peers", c.maxPeers,
          "ENet peer slots of each shard (at most 4095, ENet's limit for one host)")
        .Range(1, 4095);
    s.Add("max-players", c.maxPlayers, "accepted players");
    s.Add("max-peers-per-address", c.maxPeersPerAddress,
          "connections from one IP address. Phones behind one carrier-grade NAT share an "
          "address, often hundreds of them: where players arrive through one, raise it (what "
          "one address may cache stays bounded by --max-cached-bytes-per-address)");
    s.Add("max-rooms", c.maxRooms, "rooms at once");
    s.Add("max-actors-per-room", c.maxActorsPerRoom, "players per room").Range(1, 255);
    s.Add("max-objects-per-room", c.maxObjectsPerRoom, "cached network creations per room");
    s.Add("max-cached-bytes-per-actor", c.maxCachedBytesPerActor,
          "bytes of network creations and their state one player's room caches for it");
    s.Add("max-cached-bytes-per-room", c.maxCachedBytesPerRoom,
          "bytes one room caches (what a late joiner is sent)");
    s.Add("max-cached-bytes-per-address", c.maxCachedBytesPerAddress,
          "bytes cached for every player from one IP address together");
    s.Add("max-queued-bytes-per-peer", c.maxQueuedBytesPerPeer,
          "output waiting for one peer; past it the peer is dropped");
    s.Add("max-connections", c.maxConnections,
          "connections over all shards, handshakes included. Clients spread over the shards by "
          "their port, a few per cent unevenly, and a shard whose --max-peers are all taken "
          "ignores further connects (they time out, unanswered): keep this a few per cent under "
          "shards x --max-peers");
    s.Add("memory-budget-mb", c.memoryBudgetMb,
          "memory the limits may let clients make this process hold; a start with limits past "
          "it is refused");
    s.Add("default-timeout-ms", c.defaultTimeoutMs, "disconnect timeout until a client sets one");
    s.Add("min-timeout-ms", c.minTimeoutMs, "lowest timeout a client may ask for");
    s.Add("max-timeout-ms", c.maxTimeoutMs, "highest timeout a client may ask for");
    s.Add("handshake-timeout-ms", c.handshakeTimeoutMs, "time allowed from connect to hello");
    s.Add("max-pending-connects-per-address", c.maxPendingConnectsPerAddress,
          "half-open connects kept from one IP address")
        .Range(1, 64);
    s.Add("pending-connect-timeout-ms", c.pendingConnectTimeoutMs,
          "time a connect may stay unacknowledged")
        .Range(100, 2000);
    s.Add("messages-per-second", c.messagesPerSecond, "sustained messages per peer");
    s.Add("message-burst", c.messageBurst, "burst of messages per peer");
    s.Add("room-requests-per-second", c.roomRequestsPerSecond,
          "creates and joins per peer, sustained (past the burst: refused and counted as bad "
          "messages)");
    s.Add("room-request-burst", c.roomRequestBurst, "burst of creates and joins per peer");
    s.Add("bad-messages-per-second", c.badMessagesPerSecond,
          "malformed or over-limit messages forgiven per second");
    s.Add("bad-message-burst", c.badMessageBurst,
          "malformed or over-limit messages before a disconnect");
    s.Add("max-message-bytes", c.maxMessageBytes, "largest packet").Range(64, 8192);
    s.Add("max-waiting-data-bytes", c.maxWaitingDataBytes,
          "data one peer may have waiting for reassembly")
        .Range(1024, 16 * 1024 * 1024);
    s.Add("max-template-name-bytes", c.maxTemplateNameBytes, "longest template or method name")
        .Range(1, 64);
    s.Add("max-args", c.maxArgs, "arguments per call").Range(0, 32);
    s.Add("max-state-bytes", c.maxStateBytes, "largest observed-state blob").Range(1, 4096);
    s.Add("threads", c.threads, "shards on this port, one thread each (0: one per usable core)")
        .Range(0, 64);
    s.Add("lobby-stats-interval-ms", c.lobbyStatsIntervalMs,
          "how often lobby members hear the counts")
        .Range(100, 60000);
    // NoDefault also keeps a value already in the field out of the help text, and Secret keeps a
    // value of the wrong type out of the error message.
    s.Add("directory", c.directory,
          "room directory shared with other processes: redis://host:port, or "
          "redis://:password@host:port (or the password in $VEDIVOZ_REDIS_PASSWORD, off the "
          "command line); never logged")
        .NoDefault()
        .Secret();
    s.Add("advertise", c.advertise,
          "host:port clients are sent to for rooms on this process (default bind:port)")
        .NoDefault();
    s.Add("directory-ttl-ms", c.directoryTtlMs,
          "silence after which a process and its rooms leave the directory")
        .Range(1000, 600000);
    s.Add("rejoin-seconds", c.rejoinSeconds,
          "how long a player whose connection was lost keeps its seat in a running match (0: no "
          "seats kept)")
        .Range(0, 3600);
    s.Add("ticket-ttl-ms", c.ticketTtlMs, "how long a hand-over ticket stays good")
        .Range(1000, 60000);
    // The range is tested only on a value that is given, so the field's unset state need not lie
    // inside it.
    s.Add("websocket-port", c.websocketPort,
          "TCP port for browsers: WebSockets carrying the same protocol (0 picks a free one, "
          "printed once listening; unset: none)")
        .Range(0, 65535)
        .NoDefault();
    s.Add("web-root", c.webRoot,
          "folder of the browser page, served over HTTP on the WebSocket port")
        .Rule(DirectoryRule)
        .NoDefault();
    s.Add("metrics", c.metrics,
          "address:port of the operator's HTTP side: /metrics (Prometheus text), /healthz, "
          "/readyz (port 0 picks a free one, printed once listening; unset: none)")
        .Rule(HostPortRule)
        .NoDefault();
    s.Add("drain-seconds", c.drainSeconds,
          "after SIGTERM (or a first SIGINT), how long running matches may go on before the "
          "process closes anyway; a second SIGINT closes at once")
        .Range(0, 86400);
    s.Add("log-format", c.logFormat, "text, or json: one object a line for a log collector")
        .Rule(LogFormatRule);
    // Said with the defaults, on the cores this machine would give it.
    app.footer(
        "Memory: each connection may hold its reassembly (--max-waiting-data-bytes) and "
        "queued output (--max-queued-bytes-per-peer), each player and address a bounded "
        "share of the room caches. With the defaults and " +
        std::to_string(UsableCores()) + " shards the worst case is " +
        std::to_string(WorstCaseMemoryBytes(c, UsableCores()) / (1024 * 1024)) +
        " MiB, inside the budget of " + std::to_string(c.memoryBudgetMb) +
        " MiB (--memory-budget-mb).");

    // The file first: the flags given beside it then override what it says.
    if (auto file = ConfigFileOf(argc, argv)) {
        // The problems already end in line breaks; splitting them puts the program's name before
        // each one, and all are shown in one run.
        if (std::string problems = s.ApplyFile(*file); !problems.empty()) {
            std::istringstream lines(problems);
            for (std::string line; std::getline(lines, line);)
                err << "vedivoz-server: " << line << "\n";
            // Returning here means a faulty file is reported even beside --help, as CLI11 has not
            // looked at the flags yet.
            return 2;
        }
    }
    try {
        // Only the flags present on the command line write to their fields; the others keep the
        // file's value or the default.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 signals a help request by exception too: exit prints the help to out, or the error
        // to err, and returns the matching code.
        return app.exit(e, out, err);
    }
    return std::nullopt;
}

}  // namespace vz::server
