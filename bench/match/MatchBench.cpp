// The headless match as a whole: two devices in one process through a room service on
// 127.0.0.1, the full forest. Prints how long "Game" takes to load per device (cold: nav tiles
// built; warm: read from the cache folder; the second device of a process shares the first's
// forest and tiles) and what one frame of each device costs once both players are in, with the
// match's six animals and with 96: the first device (the master client, which runs the animals
// and sends their state) and its partner (which applies that state). Every figure is min /
// median / max over repeats.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "BenchSpread.h"
#include "lobby/MenuController.h"
#include "match/GameController.h"
#include "platform/engine/Device.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetClient.h"
#include "scenes/GameContent.h"
#include "scenes/HeadlessServices.h"
#include "server/RoomServer.h"

namespace {

using namespace vz;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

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
        devices.back()->LoadSceneNow("Game");
        devices.back()->Step(1.0f / 30.0f);
        ms.push_back(Ms(Clock::now() - t0));
    }
    for (auto& d : devices) net::NetClient::Of(*d)->Disconnect();
    return ms;
}

}  // namespace

int main() {
    server::ServerConfig sc;
    sc.port = 0;
    sc.messagesPerSecond = 1e7;  // frames run faster than real time
    sc.messageBurst = 1e7;
    auto service = server::RoomServer::Create(sc);
    if (!service) return 1;

    const auto prefs = std::filesystem::temp_directory_path() / "vz-bench-match";
    const auto navCache = std::filesystem::temp_directory_path() / "vz-bench-match-nav";

    // ---- loading "Game", per device ------------------------------------------------------
    {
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
        d->LoadSceneNow("Menu");
        devices.push_back(std::move(d));
    }
    const float dt = 1.0f / 30.0f;
    // costs: one list per device, or nullptr to leave the frame unmeasured.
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
    // Blocks of frames, one figure (the block's mean) per block, for each device.
    auto measure = [&](const char* what) {
        std::vector<double> means[2], all[2];
        for (int r = 0; r < bench::kRepeats; ++r) {
            std::vector<double> costs[2];
            for (int f = 0; f < 300; ++f) frame(costs);
            for (size_t i = 0; i < 2; ++i) {
                double sum = 0;
                for (double c : costs[i]) sum += c;
                means[i].push_back(sum / static_cast<double>(costs[i].size()));
                all[i].insert(all[i].end(), costs[i].begin(), costs[i].end());
            }
        }
        for (size_t i = 0; i < 2; ++i) {
            std::sort(all[i].begin(), all[i].end());
            char line[160];
            std::snprintf(line, sizeof(line), "%s, %s, 2 players: mean of 300 frames",
                          i == 0 ? "one device's frame" : "the partner's frame", what);
            Print(line, means[i], "ms");
            std::printf("%-72s %8.3f ms over all %zu frames\n", "  p99",
                        all[i][all[i].size() * 99 / 100], all[i].size());
        }
    };
    // Let the spawner fill the forest, then measure.
    for (int f = 0; f < 300; ++f) frame(nullptr);
    char six[64];
    std::snprintf(six, sizeof(six), "%d ordinary animals", game(0)->countOfAnimals);
    measure(six);

    // A crowded forest: the master client brings the animals up to 96.
    const size_t master = net::NetClient::Of(*devices[0])->isMasterClient() ? 0 : 1;
    GameController* g = game(master);
    // Creations arrive a few frames later: count what was sent, not what is there yet.
    for (int tries = 0, wanted = 96 - g->countOfAnimals; tries < 2000 && wanted > 0; ++tries) {
        if (const auto point = g->GetHidePoint()) {
            const auto& which =
                g->animalPrefabs[static_cast<size_t>(tries) % g->animalPrefabs.size()];
            if (net::NetClient::Of(*devices[master])
                    ->Instantiate(which.name, *point, math::Identity(), 0, true))
                --wanted;
        }
        if (tries % 8 == 0) frame(nullptr);
    }
    for (int f = 0; f < 200; ++f) frame(nullptr);
    char many[64];
    std::snprintf(many, sizeof(many), "%d ordinary animals", game(0)->countOfAnimals);
    measure(many);

    for (auto& d : devices) net::NetClient::Of(*d)->Disconnect();
    for (auto& d : devices) d->Step(dt);
    service->Poll(0);
    std::error_code ec;
    std::filesystem::remove_all(prefs, ec);
    std::filesystem::remove_all(navCache, ec);
    return 0;
}
