/*
 * Runs one headless device against a room service on a given port, paced to real time, and prints
 * what its player meets. A single loop steps the device, then reads the scene that step left
 * behind: it asks for a random partner in the menu, notes when both players stand in the game,
 * follows the partner's walk and prints new chat. Flags that are only ever raised make each event
 * act once. The loop ends on the time limit, a lost partner or a return to the menu, and the time
 * played with the partner decides the exit code.
 */
#include "SimJoin.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "lobby/MenuController.h"
#include "match/GameController.h"
#include "platform/engine/Device.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetClient.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "player/PlayerController.h"
#include "scenes/GameContent.h"
#include "scenes/HeadlessServices.h"

namespace vz::sim {

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kFrame = std::chrono::microseconds(16667);  // a phone's 60 Hz
constexpr double kNoPartnerLimit = 120;                    // seconds before giving up
constexpr double kChatAfter = 5;                           // seconds into the match

// Flushed line by line, so a script reading through a pipe sees each event as it happens and not
// when a buffer fills.
void Say(double t, const std::string& what) {
    std::printf("%7.2f s  %s\n", t, what.c_str());
    std::fflush(stdout);
}
}  // namespace

int RunJoin(std::uint16_t port, double seconds, std::uint64_t seed) {
    Content content;
    scenes::RegisterGameContent(content);
    // The process id in the name keeps the preferences of joins running side by side apart.
    const auto prefs =
        std::filesystem::temp_directory_path() / ("vedivoz-join-" + std::to_string(::getpid()));
    DeviceConfig config;
    config.name = "native";
    config.seed = seed;
    config.preferenceFolder = prefs;
    auto device = scenes::MakeHeadlessDevice(content, config, port);
    device->settings().SetString("Nick", "Desk");
    if (!device->LoadSceneNow("Menu")) return 1;
    auto* net = net::NetClient::Of(*device);

    bool pressed = false, inGame = false, partner = false, said = false;
    size_t chatLines = 0;
    Vector3 partnerFrom{}, partnerAt{};
    float partnerWalked = 0;  // metres, summed frame by frame
    double matchStart = -1, partnerSince = -1;
    const auto t0 = Clock::now();
    auto last = t0;
    for (;;) {
        const auto now = Clock::now();
        const double t = std::chrono::duration<double>(now - t0).count();
        // The step is the measured wall time since the previous frame, so after a slow frame the
        // game catches up in one larger step.
        device->Step(std::chrono::duration<float>(now - last).count());
        last = now;
        Scene* scene = device->scene();
        if (scene && !device->loadingScene() && scene->name() == "Menu") {
            auto* menu = scene->FindObjectOfType<MenuController>();
            if (menu && !pressed && net->inLobby()) {
                pressed = true;
                Say(t, "in the lobby: random partner");
                menu->OnChangeLayer(0);
            }
            if (inGame) {
                Say(t, "back in the menu");
                break;
            }
        }
        // Looked up anew each frame, because a scene change leaves no earlier pointer valid; null
        // while in the menu.
        GameController* game = scene ? scene->FindObjectOfType<GameController>() : nullptr;
        if (game && !inGame) {
            inGame = true;
            Say(t, "loaded \"Game\"");
        }
        if (game && game->myPlayer && game->otherPlayer && !partner) {
            partner = true;
            partnerSince = matchStart = t;
            partnerFrom = partnerAt = game->otherPlayer->transform().position();
            Say(t, "partner in the forest");
        }
        if (partner && (!game || !game->otherPlayer)) {
            Say(t, "the partner left");
            break;
        }
        if (partner && game && game->otherPlayer) {
            const Vector3 p = game->otherPlayer->transform().position();
            // Length of the path, not distance from the start: 3 m out and 3 m back adds 6 here,
            // while the final report's second figure is 0.
            partnerWalked += glm::length(p - partnerAt);
            partnerAt = p;
        }
        if (partner && !said && t - matchStart > kChatAfter && game->chatField) {
            said = true;
            game->chatField->text = "hello from the desktop";
            game->OnSendMessage();
        }
        if (game && game->chatArea) {
            Transform& area = game->chatArea->transform();
            // The counter outlives the frame, so each child of the area is visited once. This
            // relies on lines being appended and older ones staying in place.
            for (; chatLines < area.childCount(); ++chatLines)
                if (auto* text =
                        area.GetChild(chatLines)->gameObject().GetComponentInChildren<ui::Text>(
                            true))
                    Say(t, "chat: " + text->ShownText());
        }
        if (partner && t - matchStart >= seconds) break;
        if (!partner && t > kNoPartnerLimit) break;
        std::this_thread::sleep_until(now + kFrame);
    }
    // Read again after the loop, so it is never below the time that ended it, and a full run
    // cannot fall just short of the limit in the last test.
    const double t = std::chrono::duration<double>(Clock::now() - t0).count();
    const double played = partnerSince >= 0 ? t - partnerSince : 0;
    Say(t, "played " + std::to_string(static_cast<int>(played)) + " s with a partner");
    char moved[96];
    std::snprintf(moved, sizeof moved,
                  "the partner walked %.1f m, ending %.1f m from where it began", partnerWalked,
                  glm::length(partnerAt - partnerFrom));
    Say(t, moved);
    net->Disconnect();
    device->Step(0.016f);
    device.reset();
    // With an error code the removal does not throw; a leftover folder does not change the result.
    std::error_code ec;
    std::filesystem::remove_all(prefs, ec);
    return partner && played >= seconds ? 0 : 2;
}

}  // namespace vz::sim
