// The headless match as a whole: two devices in one process through a room service on
// 127.0.0.1, the full forest. Prints how long "Game" takes to load and what one frame of one
// device costs once both players are in and the animals are out.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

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

}  // namespace

int main() {
    server::ServerConfig sc;
    sc.port = 0;
    sc.messagesPerSecond = 1e7;  // frames run faster than real time
    sc.messageBurst = 1e7;
    auto service = server::RoomServer::Create(sc);
    if (!service) return 1;

    Content content;
    scenes::RegisterGameContent(content);
    const auto prefs = std::filesystem::temp_directory_path() / "vz-bench-match";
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
    auto frame = [&](std::vector<double>* costs) {
        service->Poll(0);
        for (size_t i = 0; i < devices.size(); ++i) {
            const auto t0 = Clock::now();
            devices[i]->Step(dt);
            if (costs && i == 0) costs->push_back(Ms(Clock::now() - t0));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    };
    auto game = [&](size_t i) -> GameController* {
        Scene* s = devices[i]->scene();
        return s && s->name() == "Game" ? FindGameController(*s) : nullptr;
    };

    // Into the match: both press "random partner" once they are in the lobby.
    bool pressed[2] = {false, false};
    double loadMs = 0;
    for (int f = 0; f < 3000 && !(game(0) && game(0)->otherPlayer && game(1) && game(1)->otherPlayer); ++f) {
        for (size_t i = 0; i < 2; ++i) {
            Scene* s = devices[i]->scene();
            if (!pressed[i] && s && s->name() == "Menu" && net::NetClient::Of(*devices[i])->inLobby() &&
                (i == 0 || net::NetClient::Of(*devices[0])->inRoom())) {
                s->FindObjectOfType<MenuController>()->OnChangeLayer(0);
                pressed[i] = true;
            }
        }
        const bool wasMenu = devices[0]->scene()->name() == "Menu";
        const auto t0 = Clock::now();
        frame(nullptr);
        if (wasMenu && devices[0]->scene()->name() == "Game") loadMs = Ms(Clock::now() - t0);
    }
    if (!game(0) || !game(0)->otherPlayer) {
        std::printf("the devices did not meet\n");
        return 2;
    }
    // Let the spawner fill the forest, then measure.
    for (int f = 0; f < 300; ++f) frame(nullptr);
    std::vector<double> costs;
    for (int f = 0; f < 600; ++f) frame(&costs);
    std::sort(costs.begin(), costs.end());
    double sum = 0;
    for (double c : costs) sum += c;
    std::printf("\"Game\" load (forest, colliders, nav mesh, HUD, pickups): %.0f ms\n", loadMs);
    std::printf("one device's frame in the match (%d ordinary animals, 2 players): mean %.3f ms, median %.3f ms, p99 %.3f ms\n",
                game(0)->countOfAnimals, sum / costs.size(), costs[costs.size() / 2], costs[costs.size() * 99 / 100]);
    for (auto& d : devices) net::NetClient::Of(*d)->Disconnect();
    for (auto& d : devices) d->Step(dt);
    service->Poll(0);
    std::error_code ec;
    std::filesystem::remove_all(prefs, ec);
    return 0;
}
