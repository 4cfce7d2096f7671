#include "ServerProcess.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>

#ifndef VZ_SERVER_BINARY
#error "VZ_SERVER_BINARY must name the vedivoz-server executable"
#endif

extern char** environ;

namespace vz::test {

namespace {

constexpr const char* kListening = "vedivoz-server: listening on ";

/// Reads one line from fd, waiting at most `limit` for it; false on EOF or time-out.
bool ReadLine(int fd, std::string& line, std::chrono::milliseconds limit) {
    line.clear();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Working out the remaining time on each round makes the limit cover the whole line, not
        // each byte.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char c = 0;
        // Reading single bytes leaves everything after the newline in the pipe for the next call
        // or for the drain thread.
        if (::read(fd, &c, 1) != 1) return false;
        if (c == '\n') return true;
        line += c;
    }
}

}  // namespace

ServerProcess::ServerProcess(std::vector<std::string> extraArgs, uint16_t port) {
    std::vector<std::string> args = {VZ_SERVER_BINARY, "--bind", "127.0.0.1", "--port",
                                     std::to_string(port)};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("no pipe for " VZ_SERVER_BINARY);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const int spawned =
        posix_spawn(&pid_, VZ_SERVER_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        pid_ = -1;
        throw std::runtime_error("cannot start " VZ_SERVER_BINARY);
    }

    // It names the port once it is bound: no probing for a free port, no sleeping on a guess.
    std::string line;
    while (ReadLine(out[0], line, std::chrono::seconds(10))) {
        std::fprintf(stderr, "%s\n", line.c_str());
        if (line.rfind(kListening, 0) != 0) continue;
        const auto colon = line.rfind(':');
        port_ = static_cast<uint16_t>(std::stoul(line.substr(colon + 1)));
        break;
    }
    if (port_ == 0) {
        ::close(out[0]);
        Kill();
        throw std::runtime_error(VZ_SERVER_BINARY " did not say which port it bound");
    }
    const int fd = out[0];
    drain_ = std::thread([this, fd] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            std::fwrite(buffer, 1, static_cast<size_t>(n), stderr);
            std::lock_guard lock(outputMutex_);
            output_.append(buffer, static_cast<size_t>(n));
        }
        ::close(fd);
    });
}

ServerProcess::~ServerProcess() { Stop(); }

std::string ServerProcess::Output() const {
    std::lock_guard lock(outputMutex_);
    return output_;
}

bool ServerProcess::running() const {
    if (pid_ <= 0) return false;
    int status = 0;
    return ::waitpid(pid_, &status, WNOHANG) == 0;
}

void ServerProcess::Reap() {
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    if (drain_.joinable()) drain_.join();  // the pipe ends with the process
}

void ServerProcess::Stop() {
    if (pid_ <= 0) return;
    // A first interrupt drains (its matches would hold it for minutes), the next one closes it at
    // once with a goodbye to every client. Interrupts sent while one is still pending merge into
    // it: they are sent again until it is gone.
    for (int i = 0; i < 100; ++i) {
        if (i % 5 == 0) ::kill(pid_, SIGINT);
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            if (drain_.joinable()) drain_.join();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Kill();
}

void ServerProcess::Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    Reap();
}

}  // namespace vz::test
