// vedivoz-server: runs the room service until SIGINT or SIGTERM.
#include <spdlog/spdlog.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "server/ServerCli.h"
#include "server/ShardedService.h"
#include "server/WebSocketListener.h"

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
    // Browsers come in over WebSockets and are carried to the service above like any client.
    std::unique_ptr<vz::server::WebSocketListener> websockets;
    if (config.websocketPort >= 0) {
        vz::server::WebSocketConfig wc;
        wc.bindAddress = config.bindAddress;
        wc.port = static_cast<std::uint16_t>(config.websocketPort);
        wc.serviceHost = config.bindAddress == "0.0.0.0" ? "127.0.0.1" : config.bindAddress;
        wc.servicePort = server->Port();
        wc.webRoot = config.webRoot;
        wc.maxConnections = config.maxPlayers;
        wc.maxConnectionsPerAddress = config.maxPeersPerAddress;
        wc.maxMessageBytes = config.maxMessageBytes;
        wc.timeoutMs = config.defaultTimeoutMs;
        websockets = vz::server::WebSocketListener::Create(wc, &error);
        if (!websockets) {
            spdlog::error("cannot start the WebSocket listener: {}", error);
            return 1;
        }
        std::printf("vedivoz-server: websockets on %s:%u\n", config.bindAddress.c_str(),
                    unsigned(websockets->Port()));
        std::fflush(stdout);
    }
    server->Run(gStop);
    return 0;
}
