// What an operator runs the service with: the settings table (flags and a config file), a drain,
// the log's refusal lines and the relay latency figures, against the real service on loopback.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "ServiceHarness.h"
#include "server/ServerCli.h"
#include "server/ServiceMetrics.h"

namespace vz::testing {
namespace {

using protocol::Reason;

/// Parses argv (the program name first) with a config file holding `json`, when given.
struct Parsed {
    // Empty when parsing lets the service start; otherwise the exit code the run ends with, 0 for
    // --help and non-zero for a refused file.
    std::optional<int> exit;
    server::ServerConfig config;
    std::string err;
};
// An empty `json` means no file is written and no --config is passed. The path is the same for all
// calls in one process, so each call with a file overwrites the last one.
Parsed Parse(std::vector<std::string> args, const std::string& json = {}) {
    // Per process: CTest runs the cases side by side.
    const std::string file =
        ::testing::TempDir() + "vz-ops-config-" + std::to_string(getpid()) + ".json";
    if (!json.empty()) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the parser opens it.
        std::ofstream(file) << json;
        // Goes in front of the test's own flags, and the program name then goes in front of both,
        // as argv[0] must be.
        args.insert(args.begin(), {"--config", file});
    }
    args.insert(args.begin(), "vedivoz-server");
    std::vector<const char*> argv;
    // These pointers borrow from `args`, which must not change from here until the parser returns.
    for (const std::string& a : args) argv.push_back(a.c_str());
    Parsed p;
    std::ostringstream out, err;
    p.exit =
        server::ParseServerArgs(static_cast<int>(argv.size()), argv.data(), p.config, out, err);
    // Both streams are joined, so a test finds its text whether the parser wrote it as an error
    // or, like a help page, as normal output.
    p.err = err.str() + out.str();
    return p;
}

// region and max-rooms stand in both places and must come out with the flag's value; the other
// keys stand only in the file and must reach the config unchanged.
TEST(ServerSettings, AConfigFileSetsWhatFlagsDoAndFlagsOverrideIt) {
    const Parsed p = Parse({"--region", "eu-flag", "--max-rooms", "7"},
                           R"({"region": "eu-file", "max-rooms": 5, "max-peers": 300,
                               "messages-per-second": 250.5, "drain-seconds": 30,
                               "metrics": "127.0.0.1:9100", "log-format": "json"})");
    ASSERT_FALSE(p.exit.has_value()) << p.err;
    EXPECT_EQ(p.config.region, "eu-flag");
    EXPECT_EQ(p.config.maxRooms, 7u);
    EXPECT_EQ(p.config.maxPeers, 300u);
    // The fraction shows that this setting is read as a real number, where max-rooms refuses 2.5.
    EXPECT_DOUBLE_EQ(p.config.messagesPerSecond, 250.5);
    EXPECT_EQ(p.config.drainSeconds, 30u);
    EXPECT_EQ(p.config.metrics, "127.0.0.1:9100");
    EXPECT_EQ(p.config.logFormat, "json");
}

TEST(ServerSettings, AFaultyConfigFileIsRefusedNamingTheKey) {
    struct Case {
        const char* json;
        const char* says;
    } const cases[] = {
        {R"({"max-romos": 5})", "unknown key \"max-romos\""},
        {R"({"config": "other.json"})", "unknown key \"config\""},
        {R"({"max-rooms": "ten"})", "max-rooms: expected a whole number, got \"ten\""},
        {R"({"max-rooms": 2.5})", "max-rooms: expected a whole number"},
        {R"({"max-rooms": true})", "max-rooms: expected a whole number"},
        {R"({"max-rooms": -1})", "max-rooms: -1 is outside 0.."},
        {R"({"max-peers": 5000})", "max-peers: 5000 is outside 1..4095"},
        {R"({"port": 70000})", "port: 70000 is outside 0..65535"},
        {R"({"drain-seconds": 100000})", "drain-seconds: 100000 is outside 0..86400"},
        {R"({"message-burst": "many"})", "message-burst: expected a number"},
        {R"({"region": 7})", "region: expected a text"},
        {R"({"metrics": "localhost:9100"})", "metrics: expected an IPv4 address and a port"},
        {R"({"metrics": "127.0.0.1:99999"})", "metrics: expected an IPv4 address and a port"},
        {R"({"log-format": "xml"})", "log-format: expected \"text\" or \"json\""},
        {R"({"web-root": "/no/such/folder"})", "web-root: not a folder"},
        {R"(["max-rooms", 5])", "expected an object of settings"},
        {"{\n\"max-rooms\": 5,\n\"region\" \"eu\"\n}", "not valid JSON (line 3)"},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse({}, c.json);
        // Must stop the test here, because the next line reads the value of the optional.
        ASSERT_TRUE(p.exit.has_value()) << c.json;
        EXPECT_NE(*p.exit, 0) << c.json;
        EXPECT_NE(p.err.find(c.says), std::string::npos) << c.json << "\n" << p.err;
    }
    // Every problem of a file is said, not only the first.
    const Parsed both = Parse({}, R"({"max-peers": 0, "colour": "red"})");
    EXPECT_NE(both.err.find("max-peers"), std::string::npos) << both.err;
    EXPECT_NE(both.err.find("colour"), std::string::npos) << both.err;
}

// The first file is well-formed JSON with the URL inside an array, the second has a stray comma
// after the URL. Between them they cover a refused value and a parse error, two places where a
// message could quote the input.
TEST(ServerSettings, ADirectoryPasswordInAConfigFileIsNeverRepeated) {
    for (const char* json : {R"({"directory": ["redis://:hunter2@10.0.0.5:6379"]})",
                             R"({"directory": "redis://:hunter2@10.0.0.5:6379",, })"}) {
        const Parsed p = Parse({}, json);
        // The file has to be refused first, or there would be no error text worth searching.
        ASSERT_TRUE(p.exit.has_value()) << json;
        EXPECT_EQ(p.err.find("hunter2"), std::string::npos) << p.err;
    }
}

// The list of flags is taken from the help text, so a new flag is checked here without a change to
// the test, as long as its help line starts with two spaces and two dashes.
TEST(ServerSettings, EveryFlagHasItsKeyInAConfigFile) {
    const Parsed help = Parse({"--help"});
    ASSERT_EQ(help.exit, 0);
    std::vector<std::string> flags;
    for (std::size_t at = help.err.find("\n  --"); at != std::string::npos;
         at = help.err.find("\n  --", at + 1)) {
        // The marker is five characters long: newline, two spaces, two dashes. For a line "
        // --port N" the start falls on the p and the end on the space after it, which gives
        // "port".
        const std::size_t start = at + 5;
        const std::size_t end = help.err.find_first_of(" =\n", start);
        flags.push_back(help.err.substr(start, end - start));
    }
    // Guards against a changed help layout: with no flags found, the loop below would check
    // nothing and still pass.
    ASSERT_GT(flags.size(), 40u) << help.err;
    for (const std::string& flag : flags) {
        // --config has no key of its own, since a file that names "config" is refused as having an
        // unknown key; --help is no setting either.
        if (flag == "help" || flag == "config") continue;
        // null fits no setting's type: the answer says what the key wants, not that it is unknown.
        const Parsed p = Parse({}, "{\"" + flag + "\": null}");
        EXPECT_EQ(p.err.find("unknown key"), std::string::npos) << flag << ": " << p.err;
        EXPECT_NE(p.err.find(flag + ": expected"), std::string::npos) << flag << ": " << p.err;
    }
}

TEST(ServerSettings, TheShippedExampleConfigIsAccepted) {
    // VZ_SOURCE_DIR has to be a string literal, as it is joined to the path at compile time.
    std::ifstream in(VZ_SOURCE_DIR "/deploy/vedivoz-server.json");
    ASSERT_TRUE(in) << "deploy/vedivoz-server.json";
    const std::string json{std::istreambuf_iterator<char>(in), {}};
    // The text goes through Parse's own temporary file, so the example takes the same route as the
    // other cases here.
    const Parsed p = Parse({}, json);
    EXPECT_FALSE(p.exit.has_value()) << p.err;
    EXPECT_FALSE(p.config.metrics.empty()) << "the example shows the metrics listener";
}

TEST(Drain, NewPlayersAndRoomsAreRefusedWhileARunningMatchGoesOn) {
    // Two shards, so the drain has to reach more than one of them.
    ServiceHarness h(ServiceHarness::TestConfig(), 2);
    TestClient& a = h.AddClient("Ann");
    TestClient& b = h.AddClient("Ben");
    TestClient& lobby = h.AddClient("Cid");
    for (TestClient* c : {&a, &b, &lobby}) ASSERT_TRUE(h.Connect(*c));
    ASSERT_TRUE(h.Pair(a, b, "camp"));
    ASSERT_TRUE(h.PumpUntil([&] { return h.Server().Report().Matches() == 1; }));
    EXPECT_TRUE(h.Server().NotReady().empty()) << h.Server().NotReady();

    h.Server().BeginDrain();
    // Time for the shards to take up the drain and report again before the state is read.
    h.PumpFor(std::chrono::milliseconds(150));
    EXPECT_NE(h.Server().NotReady().find("draining"), std::string::npos);
    // Both calls answer with a reason, or with empty text when there is none. Draining must make
    // the service not ready but leave it alive, or a supervisor would kill it in the middle of a
    // match.
    EXPECT_TRUE(h.Server().NotAlive().empty());

    // A true result only means that the request went out; the refusal comes back later as an
    // event.
    ASSERT_TRUE(lobby.client.CreateRoom("den", {2, true, true}));
    ASSERT_TRUE(h.WaitFor<net::CreateRoomFailed>(lobby));
    EXPECT_EQ(lobby.Last<net::CreateRoomFailed>()->reason, Reason::ServerShutdown);
    ASSERT_TRUE(lobby.client.JoinRandomRoom());
    ASSERT_TRUE(h.WaitFor<net::JoinRandomFailed>(lobby));
    EXPECT_EQ(lobby.Last<net::JoinRandomFailed>()->reason, Reason::ServerShutdown);

    TestClient& late = h.AddClient("Dan");
    EXPECT_FALSE(h.Connect(late));
    const auto* refused = late.Last<net::ConnectFailed>();
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->cause, net::DisconnectCause::ServerShutdown);
    EXPECT_NE(refused->detail.find("draining"), std::string::npos) << refused->detail;

    // The match itself is not touched.
    ASSERT_TRUE(a.client.SendRpc(1, "OnGetMessage", {std::string("still here")}));
    ASSERT_TRUE(h.WaitFor<net::RpcReceived>(b));
    EXPECT_EQ(h.Server().Report().Matches(), 1u);
    // The counters are kept per shard, and the refused clients may sit on different shards, so
    // only the sum is predictable.
    const auto counted = [&] {
        std::uint64_t n = 0;
        for (const auto& s : h.Server().Report().shards)
            n += s.counters.refusedByReason[static_cast<std::size_t>(Reason::ServerShutdown)];
        return n;
    };
    // One refused room creation, one refused random join and Dan's refused connect make three.
    ASSERT_TRUE(h.PumpUntil([&] { return counted() == 3; })) << counted();

    a.client.LeaveRoom();
    b.client.LeaveRoom();
    EXPECT_TRUE(h.PumpUntil([&] { return h.Server().Report().Matches() == 0; }));
}

TEST(Drain, AWaitingRoomIsNoRunningMatch) {
    ServiceHarness h;
    TestClient& a = h.AddClient("Ann");
    TestClient& b = h.AddClient("Ben");
    ASSERT_TRUE(h.Connect(a));
    ASSERT_TRUE(h.Connect(b));
    // The options are the number of places, whether the room is listed and whether it is open.
    // This room is listed and open; the next one is hidden and closed, and counts as a match with
    // a single player in it.
    ASSERT_TRUE(h.CreateRoom(a, "waiting", {2, true, true}));
    ASSERT_TRUE(h.CreateRoom(b, "alone", {2, false, false}));
    // A room still open for a partner has no match yet; one closed with one player left has.
    ASSERT_TRUE(h.PumpUntil([&] { return h.Server().Report().Matches() == 1; }));
    // The count is read again after a pause, so that a waiting room wrongly reported a little
    // later would show up as a second match.
    h.PumpFor(std::chrono::milliseconds(250));
    EXPECT_EQ(h.Server().Report().Matches(), 1u);
}

/// Lines the process-wide log writes while it lives.
class LogCapture {
  public:
    LogCapture() {
        sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
        spdlog::default_logger_raw()->sinks().push_back(sink_);
        spdlog::set_level(spdlog::level::info);
    }
    // The logger shares ownership of the sink, and the sink writes to out_ by reference. Left in
    // the list, it would write the next log line into a destroyed stream.
    ~LogCapture() {
        auto& sinks = spdlog::default_logger_raw()->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    std::size_t Count(const std::string& what) const {
        const std::string text = out_.str();
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    std::string Text() const { return out_.str(); }

  private:
    std::ostringstream out_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

TEST(Logs, RefusalsAreWrittenOnceByReasonThenSummedForTheWindow) {
    server::ServerConfig config = ServiceHarness::TestConfig();
    // Room requests are rate limited. The limits are raised so that the 15 quick requests below
    // fail for the reasons under test and not for their number.
    config.roomRequestBurst = 100;
    config.roomRequestsPerSecond = 100;
    ServiceHarness h(config);
    TestClient& a = h.AddClient("Ann");
    TestClient& b = h.AddClient("Ben");
    ASSERT_TRUE(h.Connect(a));
    ASSERT_TRUE(h.Connect(b));
    ASSERT_TRUE(h.CreateRoom(b, "taken", {2, false, true}));
    // Starts after the setup, so the captured text begins with the refusals.
    LogCapture log;
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(a.client.JoinRoom("nowhere-" + std::to_string(i)));
        // The second argument is the total number of such events so far: the first round waits for
        // one, the last for twelve. Each request is thus answered before the next is sent.
        ASSERT_TRUE(h.WaitFor<net::JoinRoomFailed>(a, static_cast<std::size_t>(i) + 1));
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(a.client.CreateRoom("taken", {2, false, true}));
        ASSERT_TRUE(h.WaitFor<net::CreateRoomFailed>(a, static_cast<std::size_t>(i) + 1));
    }
    // Twelve refused joins and three refused creations leave one line each; the repeats show up
    // only in the summary.
    EXPECT_EQ(log.Count("refused join room from"), 1u) << log.Text();
    EXPECT_EQ(log.Count("refused create room from"), 1u) << log.Text();
    // The window's summary counts every one of them under its reason.
    ASSERT_TRUE(h.PumpUntil([&] { return log.Count("in the last 5 s") > 0; },
                            std::chrono::milliseconds(6500)));
    // 12 + 3 = 15, so the refusals already written on their own are part of the total. The wait
    // above is 6.5 s, longer than the 5 s window.
    EXPECT_NE(log.Text().find("15 refused (no such room: 12, room name already in use: 3)"),
              std::string::npos)
        << log.Text();
}

TEST(RelayLatency, EachMessageLandsInTheFirstBucketItFits) {
    // Unlike on the metrics page, these buckets are not cumulative: a message counts in one bucket
    // only.
    server::RelayLatency r;
    r.Observe(0.00005, 3);  // below the first bound
    r.Observe(0.0001, 1);   // on a bound: "le" counts it there
    r.Observe(0.003, 2);
    r.Observe(5.0, 1);  // past every bound
    // Three messages below the first bound and one exactly on it.
    EXPECT_EQ(r.buckets[0], 4u);
    EXPECT_EQ(r.buckets[5], 2u);  // 0.0025 < 0.003 <= 0.005
    EXPECT_EQ(r.buckets.back(), 1u);
    EXPECT_EQ(r.count, 7u);
    // The time is weighted by the number of messages: 3 x 0.00005 = 0.00015 and 2 x 0.003 = 0.006.
    EXPECT_NEAR(r.sumSeconds, 0.00015 + 0.0001 + 0.006 + 5.0, 1e-12);
}

}  // namespace
}  // namespace vz::testing
