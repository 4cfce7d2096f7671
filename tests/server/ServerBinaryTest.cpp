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
#include <optional>
#include <string>
#include <thread>
#include <vector>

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
            dup2(fds[1], STDOUT_FILENO);
            dup2(fds[1], STDERR_FILENO);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> cargv;
            for (std::string& a : argv) cargv.push_back(a.data());
            cargv.push_back(nullptr);
            execv(cargv[0], cargv.data());
            _exit(127);
        }
        close(fds[1]);
        out_ = fds[0];
        fcntl(out_, F_SETFL, O_NONBLOCK);
    }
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
            if (n <= 0) break;
            output_.append(buf, static_cast<std::size_t>(n));
        }
        return output_;
    }

    /// Waits for the exit; the exit code, or nothing if it is still running at the deadline.
    std::optional<int> Wait(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        const auto deadline = Clock::now() + limit;
        while (!status_ && Clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            Output();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Output();
        return status_;
    }

    void Terminate() { kill(pid_, SIGTERM); }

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
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

TEST(ServerBinary, HelpListsTheFlagsAndExitsZero) {
    ServerProcess p({"--help"});
    ASSERT_EQ(p.Wait(), 0);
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
    for (const Case& c : cases) {
        ServerProcess p(c.args);
        const std::optional<int> code = p.Wait();
        ASSERT_TRUE(code.has_value()) << c.args[0];
        EXPECT_NE(*code, 0) << c.args[0];
        EXPECT_NE(p.Output().find(c.says), std::string::npos) << c.args[0] << ": " << p.Output();
    }
}

TEST(ServerBinary, ServesAClientOnTheGivenPortAndStopsOnSigterm) {
    const std::uint16_t port = FreeUdpPort();
    ServerProcess p({"--port", std::to_string(port), "--region", "eu-test", "--max-rooms", "5",
                     "--threads", "3"});

    net::RoomClient client({.connectTimeoutMs = 3000, .nickName = "Ann"});
    ASSERT_TRUE(client.Connect("127.0.0.1", port, "1"));
    std::vector<net::RoomEvent> events;
    auto pumpUntil = [&](auto done) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(4000);
        while (!done() && Clock::now() < deadline) {
            client.Service();
            while (auto e = client.PollEvent()) events.push_back(std::move(*e));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    ASSERT_TRUE(pumpUntil([&] { return client.IsConnected(); })) << p.Output();
    EXPECT_EQ(client.Region(), "eu-test");
    ASSERT_TRUE(client.CreateRoom("camp", {2, false, true}));
    ASSERT_TRUE(pumpUntil([&] { return client.InRoom(); }));
    EXPECT_EQ(client.RoomName(), "camp");
    EXPECT_EQ(client.LocalActor(), 1);

    client.Disconnect();
    ASSERT_TRUE(pumpUntil([&] { return !client.IsConnected() && !client.IsConnecting(); }));
    p.Terminate();
    EXPECT_EQ(p.Wait(), 0);
    const std::string& log = p.Output();
    EXPECT_NE(log.find("listening on 127.0.0.1:" + std::to_string(port)), std::string::npos) << log;
    EXPECT_NE(log.find("room 'camp' created"), std::string::npos) << log;
    EXPECT_NE(log.find("room 'camp' closed"), std::string::npos) << log;
    // Said once for the process, whatever its number of shards.
    const auto once = [&](const std::string& what) {
        const auto first = log.find(what);
        return first != std::string::npos && log.find(what, first + 1) == std::string::npos;
    };
    EXPECT_TRUE(once("room service listening on")) << log;
    EXPECT_NE(log.find("app version 1, 3 shards)"), std::string::npos) << log;
    EXPECT_NE(log.find("accepted (1 players online)"), std::string::npos) << log;
}

}  // namespace
}  // namespace vz::testing
