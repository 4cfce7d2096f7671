// The vedivoz-server executable itself: its flags, its exit codes, and serving on a given port.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HttpProbe.h"
#include "platform/net/RoomClient.h"

namespace vz::testing {
namespace {

using Clock = std::chrono::steady_clock;

/// The binary as a child process, its stdout and stderr merged into one pipe.
class ServerProcess {
  public:
    explicit ServerProcess(const std::vector<std::string>& args) {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::vector<std::string> argv{VZ_SERVER_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = fork();
        if (pid_ == 0) {
            // Both streams go to the same pipe, so tests search one text whichever stream a line
            // was written to.
            dup2(fds[1], STDOUT_FILENO);
            dup2(fds[1], STDERR_FILENO);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> cargv;
            for (std::string& a : argv) cargv.push_back(a.data());
            cargv.push_back(nullptr);
            execv(cargv[0], cargv.data());
            // Reached only when execv fails. _exit ends the child without running the exit
            // handlers or flushing the stdio buffers it copied from the test process; 127 then
            // shows up as its exit code.
            _exit(127);
        }
        // The parent's copy of the write end has to go, or the pipe would never report its end
        // after the child exits.
        close(fds[1]);
        out_ = fds[0];
        // Reads must return at once when nothing is there, since Wait and AnnouncedPort poll
        // against a deadline.
        fcntl(out_, F_SETFL, O_NONBLOCK);
    }
    // Kills and reaps a child that is still running, for instance after a failed ASSERT. Once
    // status_ is set the child has been reaped and its process id may belong to another process,
    // so it must not be signalled.
    ~ServerProcess() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

    /// Reads what the process has printed so far.
    const std::string& Output() {
        char buf[4096];
        for (;;) {
            const ssize_t n = read(out_, buf, sizeof buf);
            // Zero is the end of the pipe and a negative result means nothing to read right now;
            // both end this pass. output_ keeps all earlier text, so callers search the log from
            // its beginning.
            if (n <= 0) break;
            output_.append(buf, static_cast<std::size_t>(n));
        }
        return output_;
    }

    /// Waits for the exit; the exit code, or nothing if it is still running at the deadline.
    std::optional<int> Wait(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        const auto deadline = Clock::now() + limit;
        while (!status_) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // Death by signal is mapped as shells do it, to 128 plus the signal number:
                // SIGKILL (9) gives 137.
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            // The pipe has to be emptied while waiting: a child that fills it would block in its
            // write and never exit.
            Output();
            // Checked after the first waitpid, so a limit of zero still asks once. Running depends
            // on that.
            if (Clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Picks up what was printed between the last read and the exit.
        Output();
        return status_;
    }

    void Terminate() { kill(pid_, SIGTERM); }
    void Signal(int signal) { kill(pid_, signal); }
    bool Running() {
        // A zero wait is a single poll, which also records the exit status if the process has
        // ended.
        Wait(std::chrono::milliseconds(0));
        return !status_;
    }

    /// The port a line "vedivoz-server: <what> on 127.0.0.1:<port>" names, once printed.
    std::optional<std::uint16_t> AnnouncedPort(const std::string& what) {
        const std::string mark = "vedivoz-server: " + what + " on 127.0.0.1:";
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            const std::string& out = Output();
            if (const auto at = out.find(mark); at != std::string::npos) {
                const auto end = out.find_first_not_of("0123456789", at + mark.size());
                // The port counts only when something other than a digit follows it. A read can
                // stop in the middle of the line, and 54321 would otherwise be taken for 543.
                if (end != std::string::npos)
                    return static_cast<std::uint16_t>(
                        std::stoul(out.substr(at + mark.size(), end - at - mark.size())));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
    std::optional<int> status_;
};

/// A UDP port on 127.0.0.1 that nothing is bound to right now.
std::uint16_t FreeUdpPort() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still zero here, which lets the system choose a free port; getsockname then
    // reads back which one it was.
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

TEST(ServerBinary, HelpListsTheFlagsAndExitsZero) {
    ServerProcess p({"--help"});
    // Compares an optional with 0, so a process still running at the deadline fails as well.
    ASSERT_EQ(p.Wait(), 0);
    // The last two entries are not flags but phrases the help text has to contain.
    for (const char* flag :
         {"--bind", "--port", "--region", "--app-version", "--max-rooms", "--max-actors-per-room",
          "--max-peers-per-address", "--messages-per-second", "--max-message-bytes", "--max-args",
          "--threads", "--max-pending-connects-per-address", "--memory-budget-mb",
          "carrier-grade NAT", "worst case"})
        EXPECT_NE(p.Output().find(flag), std::string::npos) << flag;
    EXPECT_NE(p.Output().find("127.0.0.1"), std::string::npos)
        << "the default bind address is shown";
}

TEST(ServerBinary, RefusesBadFlagsWithANonZeroExit) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } const cases[] = {
        {{"--no-such-flag"}, "no-such-flag"},
        {{"--port", "70000"}, "--port"},
        {{"--port", "seven"}, "--port"},
        {{"--max-peers", "5000"}, "--max-peers"},
        {{"--max-actors-per-room", "0"}, "--max-actors-per-room"},
        {{"--bind", "not-an-address", "--port", "0"}, "not-an-address"},
        {{"--region", "bad\tregion", "--port", "0"}, "region"},
        {{"--max-queued-bytes-per-peer", "100000000", "--port", "0"}, "memory budget"},
    };
    // The last three cases pass --port 0, so a binary that got as far as binding would take any
    // free port instead of a fixed one.
    for (const Case& c : cases) {
        ServerProcess p(c.args);
        const std::optional<int> code = p.Wait();
        // No code means the process is still running, so it accepted the bad flag.
        ASSERT_TRUE(code.has_value()) << c.args[0];
        EXPECT_NE(*code, 0) << c.args[0];
        EXPECT_NE(p.Output().find(c.says), std::string::npos) << c.args[0] << ": " << p.Output();
    }
}

TEST(ServerBinary, ServesAClientOnTheGivenPortAndStopsOnSigterm) {
    // A concrete port number, because this test is about --port itself; the later tests pass 0 and
    // read the chosen port from the log.
    const std::uint16_t port = FreeUdpPort();
    ServerProcess p({"--port", std::to_string(port), "--region", "eu-test", "--max-rooms", "5",
                     "--threads", "3"});

    net::RoomClient client({.connectTimeoutMs = 3000, .nickName = "Ann"});
    // The process may still be starting. ENet repeats its connect request, and the 3 second
    // connect timeout leaves room for that.
    ASSERT_TRUE(client.Connect("127.0.0.1", port, "1"));
    std::vector<net::RoomEvent> events;
    // The client makes progress only inside Service, so waiting for anything means pumping it and
    // collecting its events.
    auto pumpUntil = [&](auto done) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(4000);
        while (!done() && Clock::now() < deadline) {
            client.Service();
            while (auto e = client.PollEvent()) events.push_back(std::move(*e));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Asked once more after the loop, so a condition met in the very last pass still counts.
        return done();
    };
    ASSERT_TRUE(pumpUntil([&] { return client.IsConnected(); })) << p.Output();
    EXPECT_EQ(client.Region(), "eu-test");
    ASSERT_TRUE(client.CreateRoom("camp", {2, false, true}));
    ASSERT_TRUE(pumpUntil([&] { return client.InRoom(); }));
    EXPECT_EQ(client.RoomName(), "camp");
    // The creator of a new room is its first actor.
    EXPECT_EQ(client.LocalActor(), 1);

    client.Disconnect();
    // The goodbye has to be through before the signal, so that the room closes because its player
    // left.
    ASSERT_TRUE(pumpUntil([&] { return !client.IsConnected() && !client.IsConnecting(); }));
    p.Terminate();
    EXPECT_EQ(p.Wait(), 0);
    // A reference to the collected output. It is complete, because Wait read the rest of the pipe
    // after the exit.
    const std::string& log = p.Output();
    EXPECT_NE(log.find("listening on 127.0.0.1:" + std::to_string(port)), std::string::npos) << log;
    EXPECT_NE(log.find("room 'camp' created"), std::string::npos) << log;
    EXPECT_NE(log.find("room 'camp' closed"), std::string::npos) << log;
    // Said once for the process, whatever its number of shards.
    const auto once = [&](const std::string& what) {
        // Present, and not found again when the search goes on one character further.
        const auto first = log.find(what);
        return first != std::string::npos && log.find(what, first + 1) == std::string::npos;
    };
    EXPECT_TRUE(once("room service listening on")) << log;
    // The three threads asked for appear as three shards, and the app version is the "1" the
    // client connected with.
    EXPECT_NE(log.find("app version 1, 3 shards)"), std::string::npos) << log;
    EXPECT_NE(log.find("accepted (1 players online)"), std::string::npos) << log;
}

// ---- what an operator runs it with ----

using protocol::Reason;

/// Room clients pumped together.
struct Players {
    struct Player {
        std::unique_ptr<net::RoomClient> client;
        std::vector<net::RoomEvent> events;
        // The pointers lead into `events`, and a later pump may append to it and move its storage.
        // Use them before pumping again.
        template <class E>
        std::vector<const E*> All() const {
            std::vector<const E*> out;
            for (const auto& e : events)
                if (const E* p = std::get_if<E>(&e)) out.push_back(p);
            return out;
        }
    };
    std::vector<Player> players;

    // The returned reference stays valid when more players are added, because the client lives
    // behind a unique_ptr. A Player& from operator[] does not, as the vector may move its
    // elements.
    net::RoomClient& Add(const std::string& nick, std::uint16_t port) {
        players.push_back({std::make_unique<net::RoomClient>(
                               net::RoomClientConfig{.connectTimeoutMs = 3000, .nickName = nick}),
                           {}});
        // Only starts the connect; the caller has to pump until IsConnected.
        EXPECT_TRUE(players.back().client->Connect("127.0.0.1", port, "1"));
        return *players.back().client;
    }
    Player& operator[](std::size_t i) { return players[i]; }
    template <class F>
    bool PumpUntil(F done, std::chrono::milliseconds limit = std::chrono::milliseconds(4000)) {
        const auto deadline = Clock::now() + limit;
        while (!done() && Clock::now() < deadline) {
            // Every client is serviced in each pass, not just the one waited for: a client that is
            // left alone answers no pings and would time out.
            for (Player& p : players) {
                p.client->Service();
                while (auto e = p.client->PollEvent()) p.events.push_back(std::move(*e));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    /// Ann and Ben in a room of two with a match running (full); every client connected first.
    bool Match(const std::string& room) {
        // Needs at least two players, added in this order. Further ones are only waited for until
        // they are connected.
        net::RoomClient& a = *players[0].client;
        net::RoomClient& b = *players[1].client;
        if (!PumpUntil([&] {
                for (Player& p : players)
                    if (!p.client->IsConnected()) return false;
                return true;
            }))
            return false;
        // Two places, hidden, open. The second player fills the room, and that makes it a running
        // match.
        if (!a.CreateRoom(room, {2, false, true}) || !PumpUntil([&] { return a.InRoom(); }))
            return false;
        // Waits on the first player's count, so on return both sides know of each other.
        return b.JoinRoom(room) && PumpUntil([&] { return a.RoomPlayerCount() == 2; });
    }
};

TEST(ServerBinary, ServesMetricsHealthAndReadinessOverHttpAfterAShortMatch) {
    // Port 0 in both places lets the system choose, so tests can run side by side; the log lines
    // say which ports were taken.
    ServerProcess p({"--port", "0", "--threads", "2", "--metrics", "127.0.0.1:0"});
    const auto port = p.AnnouncedPort("listening");
    const auto metrics = p.AnnouncedPort("metrics");
    ASSERT_TRUE(port && metrics) << p.Output();

    Players players;
    players.Add("Ann", *port);
    net::RoomClient& ben = players.Add("Ben", *port);
    // Cid never enters a room, which makes the expected figures differ: three players, but one
    // room and one match.
    net::RoomClient& cid = players.Add("Cid", *port);
    ASSERT_TRUE(players.Match("camp")) << p.Output();
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(players[0].client->SendRpc(1, "OnGetMessage", {std::string("line")}));
    // All 20 lines have arrived at Ben, so the service has relayed at least 20 messages by now.
    ASSERT_TRUE(players.PumpUntil([&] { return players[1].All<net::RpcReceived>().size() == 20; }));
    // The only refusal of this test, checked below under no_such_room.
    ASSERT_TRUE(cid.JoinRoom("nowhere"));
    ASSERT_TRUE(players.PumpUntil([&] { return !players[2].All<net::JoinRoomFailed>().empty(); }));
    EXPECT_TRUE(ben.InRoom());

    // Each shard reports at its housekeeping pass: the page catches up within a tenth of a second.
    std::map<std::string, double> s = ScrapeUntil(*metrics, [](auto& s) {
        // operator[] gives 0 for a sample that is not there yet, so the wait simply goes on until
        // both figures appear.
        return s["vedivoz_players"] == 3 && s["vedivoz_relay_latency_seconds_count"] >= 20;
    });
    // A separate fetch for the raw text and headers; `s` holds only the parsed samples.
    const HttpAnswer page = Get(*metrics, "/metrics");
    ASSERT_EQ(page.status, 200) << page.headers;
    EXPECT_NE(page.headers.find("Content-Type: text/plain; version=0.0.4"), std::string::npos)
        << page.headers;
    for (const auto& [name, type] :
         std::vector<std::pair<std::string, std::string>>{{"players", "gauge"},
                                                          {"rooms", "gauge"},
                                                          {"matches", "gauge"},
                                                          {"peers", "gauge"},
                                                          {"shards", "gauge"},
                                                          {"draining", "gauge"},
                                                          {"datagrams_received_total", "counter"},
                                                          {"datagrams_sent_total", "counter"},
                                                          {"received_bytes_total", "counter"},
                                                          {"sent_bytes_total", "counter"},
                                                          {"refusals_total", "counter"},
                                                          {"handovers_total", "counter"},
                                                          {"seats_total", "counter"},
                                                          {"relay_latency_seconds", "histogram"}})
        EXPECT_NE(page.body.find("# TYPE vedivoz_" + name + " " + type + "\n"), std::string::npos)
            << name << "\n"
            << page.body;
    // Well formed: every sample once, after its family's TYPE line, under a valid name.
    {
        // A name, at most one label and a number. The first group is the name without its prefix:
        // refusals_total{reason="room_full"} gives "refusals_total".
        const std::regex sample(R"re(vedivoz_([a-z_]+)(\{[a-z_]+="[^"\\]*"\})? [0-9.e+-]+)re");
        std::set<std::string> typed, seen;
        std::istringstream lines(page.body);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("# TYPE vedivoz_", 0) == 0) {
                // "# TYPE vedivoz_" is 15 characters long, so the name starts there and runs to
                // the next space.
                typed.insert(line.substr(15, line.find(' ', 15) - 15));
                continue;
            }
            if (line.rfind("# HELP vedivoz_", 0) == 0) continue;
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, sample)) << line;
            // A histogram has one TYPE line but samples under three suffixes. For a name without a
            // TYPE line of its own the suffix is cut off: relay_latency_seconds_bucket becomes
            // relay_latency_seconds.
            std::string family = m[1];
            for (const char* suffix : {"_bucket", "_sum", "_count"})
                if (!typed.contains(family) && family.ends_with(suffix))
                    family.resize(family.size() - std::strlen(suffix));
            EXPECT_TRUE(typed.contains(family)) << line;
            // Cutting at the last space drops the value and keeps name and label. insert reports
            // false in `second` for a repeat, so the same sample with another value is caught too.
            EXPECT_TRUE(seen.insert(line.substr(0, line.rfind(' '))).second) << line;
        }
    }
    EXPECT_EQ(s["vedivoz_players"], 3);
    EXPECT_EQ(s["vedivoz_rooms"], 1);
    EXPECT_EQ(s["vedivoz_matches"], 1);
    EXPECT_EQ(s["vedivoz_shards"], 2);
    EXPECT_EQ(s["vedivoz_refusals_total{reason=\"no_such_room\"}"], 1);
    EXPECT_EQ(s["vedivoz_refusals_total{reason=\"room_full\"}"], 0);
    // ENet packs several messages into a datagram: fewer of them than messages, never none.
    EXPECT_GT(s["vedivoz_datagrams_received_total"], 5);
    EXPECT_GT(s["vedivoz_datagrams_sent_total"], 5);
    // Every datagram is more than one byte long, so the byte count must be the larger; equal
    // figures would mean that datagrams were counted as bytes.
    EXPECT_GT(s["vedivoz_received_bytes_total"], s["vedivoz_datagrams_received_total"]);
    EXPECT_GT(s["vedivoz_sent_bytes_total"], s["vedivoz_datagrams_sent_total"]);
    // Cumulative buckets, the last one every message.
    double previous = 0;
    for (const char* le : {"0.0001", "0.00025", "0.0005", "0.001", "0.0025", "0.005", "0.01",
                           "0.025", "0.05", "0.1", "0.25", "1", "+Inf"}) {
        const std::string key =
            std::string("vedivoz_relay_latency_seconds_bucket{le=\"") + le + "\"}";
        // Asked before the first operator[], which would insert a missing bucket as 0.
        ASSERT_TRUE(s.contains(key)) << key;
        EXPECT_GE(s[key], previous) << key;
        previous = s[key];
    }
    // After the loop `previous` is the +Inf bucket, which must equal the histogram's own count.
    EXPECT_EQ(previous, s["vedivoz_relay_latency_seconds_count"]);
    EXPECT_GE(previous, 20);

    const HttpAnswer health = Get(*metrics, "/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok\n");
    EXPECT_EQ(Get(*metrics, "/readyz").status, 200);
    // HEAD has to answer with the status of a GET but without the page.
    const HttpAnswer head = Get(*metrics, "/metrics", "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.empty());
}

TEST(ServerBinary, AnswersBadHttpRequestsWithoutHarm) {
    ServerProcess p({"--port", "0", "--metrics", "127.0.0.1:0", "--threads", "1"});
    const auto port = p.AnnouncedPort("listening");
    const auto metrics = p.AnnouncedPort("metrics");
    ASSERT_TRUE(port && metrics) << p.Output();
    // A connection that never says anything holds nothing up for the others.
    const int idle = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(*metrics);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Stays open through all the requests below and is closed only near the end.
    ASSERT_EQ(connect(idle, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

    const std::string end = " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    struct Case {
        std::string request;
        // A range, because an oversized request may be refused with one of several 4xx codes. A
        // low of 0 also allows a connection closed without any answer.
        int low, high;  // the status expected, inclusive
    } const cases[] = {
        {"POST /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nhello", 405, 405},
        {"PUT /readyz" + end, 405, 405},
        {"DELETE /healthz" + end, 405, 405},
        {"GET /admin" + end, 404, 404},
        {"GET /metrics/../../etc/passwd" + end, 404, 404},
        {"GET /" + end, 404, 404},
        {"GET /" + std::string(64 * 1024, 'a') + end, 400, 499},
        {"GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + std::string(64 * 1024, 'b') +
             "\r\n\r\n",
         400, 499},
        // Not HTTP at all: answered 400, or closed without a word.
        {std::string("\x16\x03\x01\x02\x00garbage\r\n\r\n", 16), 0, 499},
    };
    // The last case gives its length of 16 (5 + 7 + 4 characters) explicitly, because the string
    // has a zero byte in it and would otherwise end there.
    for (const Case& c : cases) {
        const HttpAnswer answer = Http(*metrics, c.request);
        EXPECT_GE(answer.status, c.low) << c.request.substr(0, 40);
        EXPECT_LE(answer.status, c.high) << c.request.substr(0, 40);
    }
    // A 405 answer has to name the methods that are allowed.
    EXPECT_NE(Http(*metrics, cases[0].request).headers.find("Allow: GET, HEAD"), std::string::npos);

    // After all of that, both the HTTP side and, just below, the game port must still serve.
    EXPECT_EQ(Get(*metrics, "/healthz").status, 200);
    Players players;
    net::RoomClient& ann = players.Add("Ann", *port);
    EXPECT_TRUE(players.PumpUntil([&] { return ann.IsConnected(); })) << p.Output();
    close(idle);
    EXPECT_TRUE(p.Running()) << p.Output();
}

TEST(ServerBinary, DrainsOnSigtermLettingItsMatchEndThenCloses) {
    // The drain time is far longer than any wait in this test, so the quick exit at the end can
    // only come from the match being over.
    ServerProcess p(
        {"--port", "0", "--threads", "2", "--metrics", "127.0.0.1:0", "--drain-seconds", "60"});
    const auto port = p.AnnouncedPort("listening");
    const auto metrics = p.AnnouncedPort("metrics");
    ASSERT_TRUE(port && metrics) << p.Output();
    Players players;
    net::RoomClient& ann = players.Add("Ann", *port);
    net::RoomClient& ben = players.Add("Ben", *port);
    ASSERT_TRUE(players.Match("camp")) << p.Output();
    // Ready before the signal, so the 503 further down is the effect of the drain.
    ASSERT_EQ(Get(*metrics, "/readyz").status, 200);

    p.Terminate();
    HttpAnswer ready;
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    // The signal is handled some time after it is sent, so the page is asked again until it turns,
    // for at most two seconds.
    do {
        ready = Get(*metrics, "/readyz");
    } while (ready.status != 503 && Clock::now() < deadline);
    EXPECT_EQ(ready.status, 503);
    EXPECT_NE(ready.body.find("draining"), std::string::npos) << ready.body;
    EXPECT_EQ(Get(*metrics, "/healthz").status, 200) << "draining is not dying";

    // No one new gets in; the match goes on.
    net::RoomClient& late = players.Add("Dan", *port);
    // Index 2 is Dan, the third client added.
    ASSERT_TRUE(players.PumpUntil([&] { return !players[2].All<net::ConnectFailed>().empty(); }));
    EXPECT_EQ(players[2].All<net::ConnectFailed>().front()->cause,
              net::DisconnectCause::ServerShutdown);
    EXPECT_FALSE(late.IsConnected());
    ASSERT_TRUE(ann.SendRpc(1, "OnGetMessage", {std::string("still hunting")}));
    ASSERT_TRUE(players.PumpUntil([&] { return !players[1].All<net::RpcReceived>().empty(); }));
    EXPECT_TRUE(p.Running());
    auto samples = ScrapeUntil(*metrics, [](auto& s) {
        // Exactly one: Dan's refused connect.
        return s["vedivoz_refusals_total{reason=\"server_shutdown\"}"] == 1;
    });
    EXPECT_EQ(samples["vedivoz_refusals_total{reason=\"server_shutdown\"}"], 1);
    EXPECT_EQ(samples["vedivoz_draining"], 1);
    EXPECT_EQ(samples["vedivoz_ready"], 0);
    EXPECT_EQ(samples["vedivoz_matches"], 1);

    // The match ends: the process closes on its own, well inside its drain time.
    ann.Disconnect();
    ben.Disconnect();
    const auto ended = Clock::now();
    // The exit code is 0, because a drain that ends with its last match is a normal stop.
    EXPECT_EQ(p.Wait(std::chrono::seconds(5)), 0) << p.Output();
    EXPECT_LT(Clock::now() - ended, std::chrono::seconds(3));
    EXPECT_NE(p.Output().find("drained: no match left, closing"), std::string::npos) << p.Output();
}

TEST(ServerBinary, ClosesWhenTheDrainTimeIsUpAndASecondInterruptClosesAtOnce) {
    struct Case {
        std::vector<int> signals;  // sent 300 ms apart
        int exitCode;
        // In the first case the match never ends, so the full second of drain time has to pass. In
        // the second, the second interrupt comes after about 300 ms and must cut the drain short;
        // the 250 ms leave a little slack.
        std::chrono::milliseconds atLeast, atMost;  // from the first signal to the exit
    } const cases[] = {
        {{SIGTERM}, 0, std::chrono::milliseconds(1000), std::chrono::milliseconds(3500)},
        {{SIGINT, SIGINT}, 130, std::chrono::milliseconds(250), std::chrono::milliseconds(1500)},
    };
    for (const Case& c : cases) {
        ServerProcess p({"--port", "0", "--threads", "2", "--drain-seconds", "1"});
        const auto port = p.AnnouncedPort("listening");
        ASSERT_TRUE(port) << p.Output();
        Players players;
        net::RoomClient& ann = players.Add("Ann", *port);
        players.Add("Ben", *port);
        ASSERT_TRUE(players.Match("camp")) << p.Output();

        const auto first = Clock::now();
        for (std::size_t i = 0; i < c.signals.size(); ++i) {
            // The condition is never true, so this is a 300 ms pause in which the clients stay
            // connected.
            if (i > 0) players.PumpUntil([] { return false; }, std::chrono::milliseconds(300));
            p.Signal(c.signals[i]);
        }
        std::optional<int> code;
        // Polls for the exit between passes. A blocking Wait would leave the clients unserviced
        // while the process says goodbye to them.
        players.PumpUntil([&] { return (code = p.Wait(std::chrono::milliseconds(0))).has_value(); },
                          std::chrono::seconds(6));
        const auto took = Clock::now() - first;
        // An empty optional, for a process still running after 6 seconds, does not equal the code
        // either.
        EXPECT_EQ(code, c.exitCode) << p.Output();
        EXPECT_GE(took, c.atLeast);
        EXPECT_LE(took, c.atMost);
        // The players of the cut match are told why.
        ASSERT_TRUE(players.PumpUntil([&] { return !ann.IsConnected(); }));
        ASSERT_FALSE(players[0].All<net::Disconnected>().empty());
        EXPECT_EQ(players[0].All<net::Disconnected>().back()->cause,
                  net::DisconnectCause::ServerShutdown);
    }
}

TEST(ServerBinary, TakesItsSettingsFromAConfigFileWithFlagsOverIt) {
    const std::string file =
        ::testing::TempDir() + "vz-ops-binary-" + std::to_string(getpid()) + ".json";
    // The temporary stream closes the file before the process starts. Port 0 comes from the file
    // alone, region from both places.
    std::ofstream(file) << R"({"port": 0, "region": "eu-file", "threads": 1, "max-rooms": 5})";
    ServerProcess p({"--config", file, "--region", "eu-flag"});
    const auto port = p.AnnouncedPort("listening");
    ASSERT_TRUE(port) << p.Output();
    Players players;
    net::RoomClient& ann = players.Add("Ann", *port);
    ASSERT_TRUE(players.PumpUntil([&] { return ann.IsConnected(); }));
    // The client learns the region from the service, so this shows the value that is really in
    // use.
    EXPECT_EQ(ann.Region(), "eu-flag");
    p.Terminate();
    EXPECT_EQ(p.Wait(), 0);

    // Reuses the path; the first process has already exited and no longer needs its file.
    std::ofstream(file) << R"({"port": 0, "max-actors-per-room": 300})";
    ServerProcess bad({"--config", file});
    // Refused settings end the process with code 2, before it serves anyone.
    EXPECT_EQ(bad.Wait(), 2);
    EXPECT_NE(bad.Output().find("max-actors-per-room: 300 is outside 1..255"), std::string::npos)
        << bad.Output();
}

TEST(ServerBinary, WritesOneJsonObjectALineWithLogFormatJson) {
    // A directory nobody answers at: the process serves, but is not ready for new players.
    ServerProcess p({"--port", "0", "--threads", "2", "--log-format", "json", "--directory",
                     "redis://:s3cret-Horse@127.0.0.1:1", "--metrics", "127.0.0.1:0"});
    std::optional<std::uint16_t> port, metrics;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // AnnouncedPort looks for a plain text line, so with JSON lines the ports are read from the
    // "listening" events. The whole output is parsed again on each pass.
    while (!(port && metrics) && Clock::now() < deadline) {
        std::istringstream lines(p.Output());
        for (std::string line; std::getline(lines, line);) {
            // With exceptions turned off, a last line that has only been read in part gives a
            // value that is no object, and it is skipped until the next pass.
            const auto j = nlohmann::json::parse(line, nullptr, false);
            if (!j.is_object() || j["fields"].value("event", "") != "listening") continue;
            (j["fields"].value("what", "") == "metrics" ? metrics : port) =
                j["fields"]["port"].get<std::uint16_t>();
        }
    }
    ASSERT_TRUE(port && metrics) << p.Output();
    Players players;
    net::RoomClient& ann = players.Add("Ann", *port);
    ASSERT_TRUE(players.PumpUntil([&] { return ann.IsConnected(); }));
    ann.CreateRoom("camp", {2, false, true});  // the directory is away: refused, and logged
    // Waits for the refusal to arrive, so that it is counted and logged before the checks below.
    players.PumpUntil([&] { return !players[0].All<net::CreateRoomFailed>().empty(); });
    const HttpAnswer ready = Get(*metrics, "/readyz");
    EXPECT_EQ(ready.status, 503);
    EXPECT_NE(ready.body.find("room directory unreachable"), std::string::npos) << ready.body;
    auto samples = ScrapeUntil(*metrics, [](auto& s) {
        return s["vedivoz_refusals_total{reason=\"directory_unavailable\"}"] == 1;
    });
    EXPECT_EQ(samples["vedivoz_directory_up"], 0);
    // At least one, since the service may try the directory more than once.
    EXPECT_GE(samples["vedivoz_directory_errors_total"], 1);
    ann.Disconnect();
    players.PumpUntil([&] { return !ann.IsConnected() && !ann.IsConnecting(); });
    // No match is running, so the drain has nothing to wait for.
    p.Terminate();
    EXPECT_EQ(p.Wait(), 0);

    std::map<std::string, nlohmann::json> byEvent;
    std::size_t lines = 0;
    std::istringstream text(p.Output());
    for (std::string line; std::getline(text, line); ++lines) {
        // The process has exited and every line is complete, so unlike in the port search a line
        // that does not parse is a failure.
        const auto j = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(j.is_object()) << line;
        for (const char* key : {"time", "level", "message"})
            EXPECT_TRUE(j.contains(key) && j[key].is_string()) << key << ": " << line;
        ASSERT_TRUE(j.contains("fields") && j["fields"].is_object()) << line;
        // A later line replaces an earlier one with the same event, so the map holds the last of
        // each kind.
        if (j["fields"].contains("event")) byEvent[j["fields"]["event"]] = j;
    }
    EXPECT_GT(lines, 5u);
    for (const char* event : {"connect", "accepted", "refused", "disconnected", "drain"})
        EXPECT_TRUE(byEvent.contains(event)) << event << "\n" << p.Output();
    // Numbers must stay numbers in the fields: this compares with 1, not with a text "1".
    EXPECT_EQ(byEvent["accepted"]["fields"]["players"], 1);
    EXPECT_EQ(byEvent["refused"]["fields"]["reason"], "directory_unavailable");
    EXPECT_EQ(byEvent["accepted"]["level"], "info");
    // The directory URL on the command line contains a password, and the process logs about that
    // directory. The whole output is searched, whatever the event.
    EXPECT_EQ(p.Output().find("s3cret-Horse"), std::string::npos) << p.Output();
}

}  // namespace
}  // namespace vz::testing
