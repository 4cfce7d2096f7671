/*
 * Runs redis-server as a child process on a loopback port that is picked once, at construction,
 * and kept for each later start. Starting spawns the child and then polls until a TCP connection
 * succeeds, so a caller that gets control back can connect straight away. Stopping thaws the
 * child, asks it to end, and kills it if it lingers. A positive pid_ means there is a child to
 * signal and reap, and the other methods act on that.
 */
#include "RedisProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace vz::test {

namespace {

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Below the kernel's ephemeral range (32768 and up), so no connection's source port can be our
// Redis port: a client redialling a stopped Redis must find nothing there, not a socket that has
// connected to itself, and a parallel test's outgoing socket must not take the port while its
// Redis restarts.
std::uint16_t FreeTcpPort() {
    std::random_device seed;
    std::mt19937 pick(seed());
    std::uniform_int_distribution<int> ports(20000, 32000);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = static_cast<std::uint16_t>(ports(pick));
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // No socket at all means later attempts would fail too, so fall through to the throw.
        if (fd < 0) break;
        sockaddr_in a = Loopback(port);
        // The probe socket never connects, so closing it leaves nothing lingering on the port.
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (free) return port;
    }
    throw std::runtime_error("no free loopback port for redis-server");
}

// A completed connect is enough: no command is sent, so this works with a password set as well.
bool Answers(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(port);
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

}  // namespace

RedisProcess::RedisProcess(std::string password)
    : port_(FreeTcpPort()), password_(std::move(password)) {
    Start();
}

RedisProcess::~RedisProcess() { Stop(); }

void RedisProcess::Start() {
    if (pid_ > 0) return;
    std::vector<std::string> args = {
        "redis-server", "--bind",     "127.0.0.1",    "--port", std::to_string(port_),
        "--save",       "",           "--appendonly", "no",     "--protected-mode",
        "yes",          "--loglevel", "warning",      "--dir",  "/tmp"};
    // The password must go in before argv is built: growing args later would move its strings and
    // leave argv dangling.
    if (!password_.empty()) args.insert(args.end(), {"--requirepass", password_});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned =
        posix_spawnp(&pid_, "redis-server", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        // The pid is unspecified after a failed spawn, so put back the value that means no child.
        pid_ = -1;
        throw std::runtime_error("cannot start redis-server (scripts/setup installs it)");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Answers(port_)) {
        // WNOHANG returns the pid once the child has exited, and reaps it. An early death is thus
        // reported at once, not after ten seconds.
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("redis-server exited at start on port " +
                                     std::to_string(port_));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // When the constructor called us, no destructor follows the throw, so the child must
            // be ended here.
            Stop();
            throw std::runtime_error("redis-server did not answer on port " +
                                     std::to_string(port_));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void RedisProcess::Pause() {
    // The guard matters: kill with pid -1 would signal every process this user may signal.
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void RedisProcess::Resume() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
}

void RedisProcess::Stop() {
    Resume();  // a frozen process would not see the SIGTERM
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // 300 tries 10 ms apart give it about three seconds before SIGKILL.
    for (int i = 0; i < 300; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace vz::test
