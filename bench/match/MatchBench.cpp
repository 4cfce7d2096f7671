// The headless match as a whole: two devices in one process through a room service on
// 127.0.0.1, the full forest. Prints how long "Game" takes to load per device (cold: nav tiles
// built; warm: read from the cache folder; the second device of a process shares the first's
// forest and tiles) and what one frame of each device costs once both players are in, with the
// match's six animals and then with more (24, 48, 96 and 192, or the counts given with
// --animals N, which may repeat): each device's frame, and the CPU time the whole process (both
// devices, the crowd's worker, the room service) spends per pair of frames. Every figure is min /
// median / max over repeats. The cores it may use are printed first: run it under `taskset -c N`
// for the one-core rows. --match-only leaves the loads out.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "BenchSpread.h"
#include "lobby/MenuController.h"
#include "match/GameController.h"
#include "platform/engine/Assert.h"
#include "platform/engine/Device.h"
#include "platform/engine/Scene.h"
#include "platform/navigation/NavAgent.h"
#include "platform/navigation/NavWorld.h"
#include "platform/net/NetClient.h"
#include "player/PlayerController.h"
#include "scenes/GameContent.h"
#include "scenes/HeadlessServices.h"
#include "server/RoomServer.h"

namespace {

using namespace vz;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

/// CPU seconds of every thread of the process so far.
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int CoresAllowed() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
}

void Print(const char* what, const std::vector<double>& v, const char* unit) {
    const bench::Spread s = bench::SpreadOf(v);
    std::printf("%-72s min %8.3f  median %8.3f  max %8.3f %s  (%d runs)\n", what, s.min, s.median,
                s.max, unit, s.runs);
}

/// "Game" loaded straight into devices of a fresh process-like set-up (a new Content: no forest
/// or tiles in memory), with the nav tiles kept in `cache`. Returns the load of each device.
std::vector<double> LoadTwoDevices(uint16_t port, const std::filesystem::path& cache,
                                   const std::filesystem::path& prefs) {
    scenes::GameOptions options;
    options.navCacheFolder = cache;
    Content content;
    scenes::RegisterGameContent(content, options);
    std::vector<double> ms;
    std::vector<std::unique_ptr<Device>> devices;
    for (const char* name : {"LA", "LB"}) {
        DeviceConfig config;
        config.name = name;
        config.seed = 3;
        config.preferenceFolder = prefs / name;
        devices.push_back(scenes::MakeHeadlessDevice(content, config, port));
        const auto t0 = Clock::now();
        const bool loaded = devices.back()->LoadSceneNow("Game");
        VZ_ASSERT(loaded);
        devices.back()->Step(1.0f / 30.0f);
        ms.push_back(Ms(Clock::now() - t0));
    }
    for (auto& d : devices) net::NetClient::Of(*d)->Disconnect();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> rows;
    bool loads = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--animals") == 0 && i + 1 < argc) {
            rows.push_back(std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--match-only") == 0) {
            loads = false;
        } else {
            std::fprintf(stderr, "usage: %s [--animals N]... [--match-only]\n", argv[0]);
            return 1;
        }
    }
    if (rows.empty()) rows = {6, 24, 48, 96, 192};
    std::sort(rows.begin(), rows.end());
    std::printf("cores this process may use: %d\n", CoresAllowed());

    server::ServerConfig sc;
    sc.port = 0;
    sc.messagesPerSecond = 1e7;  // frames run faster than real time
    sc.messageBurst = 1e7;
    auto service = server::RoomServer::Create(sc);
    if (!service) return 1;

    const auto prefs = std::filesystem::temp_directory_path() / "vz-bench-match";
    const auto navCache = std::filesystem::temp_directory_path() / "vz-bench-match-nav";

    // ---- loading "Game", per device ------------------------------------------------------
    if (loads) {
        std::vector<double> coldFirst, coldSecond, warmFirst, warmSecond;
        for (int r = 0; r < bench::kRepeats; ++r) {
            std::error_code ec;
            std::filesystem::remove_all(navCache, ec);
            const auto cold = LoadTwoDevices(service->Port(), navCache, prefs);
            const auto warm = LoadTwoDevices(service->Port(), navCache, prefs);
            coldFirst.push_back(cold[0]);
            coldSecond.push_back(cold[1]);
            warmFirst.push_back(warm[0]);
            warmSecond.push_back(warm[1]);
            service->Poll(0);
        }
        Print("\"Game\" load, first device of a process, nav tiles built (cold)", coldFirst, "ms");
        Print("\"Game\" load, first device of a process, nav tiles from the cache (warm)",
              warmFirst, "ms");
        Print("\"Game\" load, second device of the process (forest and tiles shared), cold",
              coldSecond, "ms");
        Print("\"Game\" load, second device of the process, warm", warmSecond, "ms");
    }

    // ---- a match -----------------------------------------------------------------------------
    // The nav tiles into the cache first, as the loads above leave them: a cold build while the
    // match's devices wait (seconds under a profiler) would outlast the service's timeout.
    if (!loads) LoadTwoDevices(service->Port(), navCache, prefs);
    scenes::GameOptions matchOptions;
    matchOptions.navCacheFolder = navCache;
    Content content;
    scenes::RegisterGameContent(content, matchOptions);
    std::vector<std::unique_ptr<Device>> devices;
    for (const char* name : {"A", "B"}) {
        const int i = static_cast<int>(devices.size());
        DeviceConfig config;
        config.name = name;
        config.seed = 7 + i;
        config.preferenceFolder = prefs / config.name;
        auto d = scenes::MakeHeadlessDevice(content, config, service->Port());
        if (!d->LoadSceneNow("Menu")) return 1;
        devices.push_back(std::move(d));
    }
    const float dt = 1.0f / 30.0f;
    // costs[i]: device i's frames.
    auto frame = [&](std::vector<double>* costs) {
        service->Poll(0);
        for (size_t i = 0; i < devices.size(); ++i) {
            const auto t0 = Clock::now();
            devices[i]->Step(dt);
            if (costs) costs[i].push_back(Ms(Clock::now() - t0));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    };
    auto game = [&](size_t i) -> GameController* {
        Scene* s = devices[i]->scene();
        return s && s->name() == "Game" ? FindGameController(*s) : nullptr;
    };

    // Into the match: both press "random partner" once they are in the lobby.
    bool pressed[2] = {false, false};
    for (int f = 0;
         f < 3000 && !(game(0) && game(0)->otherPlayer && game(1) && game(1)->otherPlayer); ++f) {
        for (size_t i = 0; i < 2; ++i) {
            Scene* s = devices[i]->scene();
            if (!pressed[i] && s && s->name() == "Menu" &&
                net::NetClient::Of(*devices[i])->inLobby() &&
                (i == 0 || net::NetClient::Of(*devices[0])->inRoom())) {
                s->FindObjectOfType<MenuController>()->OnChangeLayer(0);
                pressed[i] = true;
            }
        }
        frame(nullptr);
    }
    if (!game(0) || !game(0)->otherPlayer) {
        std::printf("the devices did not meet\n");
        return 2;
    }
    // Blocks of frames, one figure (the block's mean) per block, for each device: the master
    // client runs the animals (their decisions, the crowd, sending their state), the partner
    // only shows them. The process's CPU per pair of frames counts every thread.
    const size_t master = net::NetClient::Of(*devices[0])->isMasterClient() ? 0 : 1;
    auto measure = [&](const char* what) {
        std::vector<double> means[2], all[2], cpu;
        size_t logLines = 0;
        for (int r = 0; r < bench::kRepeats; ++r) {
            std::vector<double> costs[2];
            size_t lines0 = 0;
            for (auto& d : devices) lines0 += d->log().lines().size();
            const double c0 = ProcessCpuSeconds();
            for (int f = 0; f < 300; ++f) frame(costs);
            cpu.push_back((ProcessCpuSeconds() - c0) * 1e3 / 300);
            for (auto& d : devices) logLines += d->log().lines().size();
            logLines -= lines0;
            for (size_t i = 0; i < 2; ++i) {
                double sum = 0;
                for (double c : costs[i]) sum += c;
                means[i].push_back(sum / static_cast<double>(costs[i].size()));
                all[i].insert(all[i].end(), costs[i].begin(), costs[i].end());
            }
        }
        for (const size_t i : {master, 1 - master}) {
            std::sort(all[i].begin(), all[i].end());
            char line[160];
            std::snprintf(line, sizeof(line), "%s device's frame, %s: mean of 300 frames",
                          i == master ? "the master's" : "the partner's", what);
            Print(line, means[i], "ms");
            std::printf("%-72s %8.3f ms over all %zu frames\n", "  p99",
                        all[i][all[i].size() * 99 / 100], all[i].size());
        }
        char line[160];
        std::snprintf(line, sizeof(line), "process CPU per pair of frames, %s", what);
        Print(line, cpu, "ms");
        std::printf("%-72s %8zu\n", "  log lines written in the measured frames", logLines);
    };
    // Let the spawner fill the forest, then measure; then the master client brings the animals
    // up to each row's count.
    // A quarter of the newcomers are put within 20-60 m of the master's player, where they can
    // be seen (and steer the dear way); the rest where the spawner puts animals, 60-130 m out.
    for (int f = 0; f < 300; ++f) frame(nullptr);
    GameController* g = game(master);
    nav::NavWorld* nav = nav::NavWorld::Of(*devices[master]->scene());
    std::mt19937 rng(5);
    auto nearPoint = [&]() -> std::optional<Vector3> {
        const float a = std::uniform_real_distribution<float>(0, 6.283f)(rng),
                    r = std::uniform_real_distribution<float>(20, 60)(rng);
        const Vector3 me = g->myPlayer->transform().position();
        return nav->SamplePosition(me + Vector3(r * std::cos(a), 0, r * std::sin(a)), 10);
    };
    auto seen = [&] {
        int n = 0;
        for (const auto& o : devices[master]->scene()->objects())
            if (const auto* a = o->GetComponent<nav::NavAgent>(); a && a->enabled())
                n += nav->IsSeen(*a);
        return n;
    };
    for (const int wanted : rows) {
        for (int tries = 0; tries < 4 * wanted && g->countOfAnimals < wanted; ++tries) {
            for (int k = g->countOfAnimals; k < wanted; ++k) {
                const auto point = k % 4 == 0 ? nearPoint() : g->GetHidePoint();
                if (!point) break;
                const auto& which =
                    g->animalPrefabs[static_cast<size_t>(k) % g->animalPrefabs.size()];
                if (!g->SpawnAnimal(which, *point)) break;
            }
            frame(nullptr);  // counted at their start, the next frame
        }
        for (int f = 0; f < 200; ++f) frame(nullptr);
        char row[64];
        std::snprintf(row, sizeof(row), "%d ordinary animals", game(0)->countOfAnimals);
        measure(row);
        std::printf("%-72s %8d\n", "  agents in sight of a player or camera at the end", seen());
    }

    for (auto& d : devices) net::NetClient::Of(*d)->Disconnect();
    for (auto& d : devices) d->Step(dt);
    service->Poll(0);
    std::error_code ec;
    std::filesystem::remove_all(prefs, ec);
    std::filesystem::remove_all(navCache, ec);
    return 0;
}
