// vedivoz-server: runs the room service until it is told to stop. SIGTERM (or a first SIGINT)
// drains it: no new players or rooms, out of the room directory at once, running matches go on
// for up to --drain-seconds, then it closes (exit 0). A second SIGINT closes at once (exit 130).
#include <pthread.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "server/MetricsServer.h"
#include "server/ServerCli.h"
#include "server/ServiceLog.h"
#include "server/ShardedService.h"
#include "server/WebSocketListener.h"

namespace {

using vz::server::LogEvent;
using Clock = std::chrono::steady_clock;

/// Exit code of a process a second interrupt closed before its matches ended (128 + SIGINT).
constexpr int kInterrupted = 130;

/// Waits for the signals in `signals` (blocked in every thread) and drains on the first;
/// returns the process's exit code once it should close.
int WaitForTheEnd(vz::server::ShardedService& service, std::uint32_t drainSeconds,
                  const sigset_t& signals) {
    std::optional<Clock::time_point> deadline;
    int interrupts = 0;
    Clock::time_point lastNote{};
    for (;;) {
        // A tenth of a second: how late a match's end is noticed.
        timespec wait{0, 100'000'000};
        const int signal = sigtimedwait(&signals, nullptr, &wait);
        const auto now = Clock::now();
        if (signal == SIGINT && ++interrupts >= 2) {
            const std::size_t matches = service.Report().Matches();
            LogEvent(
                spdlog::level::warn,
                "second interrupt: closing now, " + std::to_string(matches) + " matches cut short",
                {{"event", "stop"}, {"matches", matches}});
            return kInterrupted;
        }
        if ((signal == SIGINT || signal == SIGTERM) && !deadline) {
            service.BeginDrain();
            deadline = now + std::chrono::seconds(drainSeconds);
            lastNote = now;
            const std::size_t matches = service.Report().Matches();
            LogEvent(spdlog::level::info,
                     "draining: no new players or rooms; " + std::to_string(matches) +
                         " matches running, closing once they end or in " +
                         std::to_string(drainSeconds) + " s (a second SIGINT closes now)",
                     {{"event", "drain"}, {"matches", matches}, {"drain_seconds", drainSeconds}});
        }
        if (!deadline) continue;
        // Judged only on reports made since every shard began draining, so that a match that
        // started a moment before the signal is counted; a match that just ended counts as running
        // for one housekeeping pass (100 ms) longer, never the other way round.
        const vz::server::ServiceReport report = service.Report();
        if (!report.AllDraining() && now < *deadline) continue;
        const std::size_t matches = report.Matches();
        if (matches == 0) {
            LogEvent(spdlog::level::info, "drained: no match left, closing",
                     {{"event", "drained"}});
            return 0;
        }
        if (now >= *deadline) {
            LogEvent(
                spdlog::level::warn,
                "drain time is up: closing with " + std::to_string(matches) + " matches running",
                {{"event", "drain_timeout"}, {"matches", matches}});
            return 0;
        }
        if (now - lastNote >= std::chrono::seconds(30)) {
            lastNote = now;
            const auto left = std::chrono::duration_cast<std::chrono::seconds>(*deadline - now);
            LogEvent(spdlog::level::info,
                     "draining: " + std::to_string(matches) +
                         " matches still running, closing in at most " +
                         std::to_string(left.count()) + " s",
                     {{"event", "draining"}, {"matches", matches}, {"seconds_left", left.count()}});
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // SIGINT and SIGTERM are taken by the main thread alone, with sigtimedwait: blocked before
    // any thread starts, every thread (the shards, the directory's, the listeners') inherits it.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    vz::server::ServerConfig config;
    if (auto exitCode = vz::server::ParseServerArgs(argc, argv, config)) return *exitCode;
    vz::server::UseLogFormat(config.logFormat == "json" ? vz::server::LogFormat::Json
                                                        : vz::server::LogFormat::Text);
    spdlog::flush_on(spdlog::level::info);

    std::string error;
    const std::size_t shards = config.threads != 0 ? config.threads : vz::server::UsableCores();
    auto server = vz::server::ShardedService::Create(config, shards, &error);
    if (!server) {
        spdlog::error("cannot start the room service: {}", error);
        return 1;
    }
    // The line a script or test waits for: with --port 0 it is the only way to learn the port.
    vz::server::Announce(
        "vedivoz-server: listening on " + config.bindAddress + ":" + std::to_string(server->Port()),
        {{"event", "listening"}, {"address", config.bindAddress}, {"port", server->Port()}});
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
        vz::server::Announce("vedivoz-server: websockets on " + config.bindAddress + ":" +
                                 std::to_string(websockets->Port()),
                             {{"event", "listening"},
                              {"address", config.bindAddress},
                              {"port", websockets->Port()},
                              {"what", "websockets"}});
    }
    // The operator's side, on its own address; it reads the service, so it goes first at the end.
    std::unique_ptr<vz::server::MetricsServer> metrics;
    if (!config.metrics.empty()) {
        const auto at = vz::server::ParseHostPort(config.metrics);  // checked with the flags
        vz::server::MetricsServerConfig mc;
        mc.bindAddress = at->host;
        mc.port = at->port;
        vz::server::ShardedService& service = *server;
        metrics = vz::server::MetricsServer::Create(
            mc,
            {[&service] { return vz::server::PrometheusText(service.Report()); },
             [&service] { return service.NotAlive(); }, [&service] { return service.NotReady(); }},
            &error);
        if (!metrics) {
            spdlog::error("cannot start the metrics listener: {}", error);
            return 1;
        }
        vz::server::Announce(
            "vedivoz-server: metrics on " + mc.bindAddress + ":" + std::to_string(metrics->Port()),
            {{"event", "listening"},
             {"address", mc.bindAddress},
             {"port", metrics->Port()},
             {"what", "metrics"}});
    }

    std::atomic<bool> stop{false};
    std::thread serving([&] { server->Run(stop); });
    const int code = WaitForTheEnd(*server, config.drainSeconds, signals);
    stop.store(true);
    serving.join();
    metrics.reset();
    websockets.reset();
    return code;
}
