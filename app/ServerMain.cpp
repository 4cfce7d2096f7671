// vedivoz-server: runs the room service until SIGINT or SIGTERM.
#include <spdlog/spdlog.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "server/ServerCli.h"
#include "server/ShardedService.h"

namespace {

// Signal handlers can only reach process-wide state; this flag is the whole of it.
std::atomic<bool> gStop{false};

void OnSignal(int) { gStop.store(true); }

}  // namespace

int main(int argc, char** argv) {
    vz::server::ServerConfig config;
    if (auto exitCode = vz::server::ParseServerArgs(argc, argv, config)) return *exitCode;

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    spdlog::flush_on(spdlog::level::info);

    std::string error;
    const std::size_t shards = config.threads != 0 ? config.threads : vz::server::UsableCores();
    auto server = vz::server::ShardedService::Create(config, shards, &error);
    if (!server) {
        spdlog::error("cannot start the room service: {}", error);
        return 1;
    }
    // The one line a script or test waits for: with --port 0 it is the only way to learn the port.
    std::printf("vedivoz-server: listening on %s:%u\n", config.bindAddress.c_str(),
                unsigned(server->Port()));
    std::fflush(stdout);
    server->Run(gStop);
    return 0;
}
