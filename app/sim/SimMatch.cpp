// vedivoz-sim --match: two devices in one process meet through a room service on 127.0.0.1 by
// random matching, load "Game" and play, while this prints what happens on each.
#include "SimMatch.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "creature/AnimalController.h"
#include "environment/MobileSkySystem.h"
#include "lobby/MenuController.h"
#include "match/GameController.h"
#include "match/NetMessages.h"
#include "match/SceneNames.h"
#include "platform/engine/Device.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Collider.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "player/PlayerController.h"
#include "scenes/GameContent.h"
#include "scenes/HeadlessServices.h"
#include "server/RoomServer.h"

#ifdef VZ_SIM_VIEW
#include <stb/stb_image_write.h>

#include "platform/render/gl/OffscreenContext.h"
#include "platform/render/gl/SceneRenderer.h"
#endif

namespace vz::sim {

namespace {

// One device and what has already been reported about it. The watchers compare the live game with
// these fields each frame and print only the differences, so a field must be updated whenever its
// line is printed.
struct Watched {
    std::string name;
    std::unique_ptr<Device> device;
    bool pressedRandom = false;
    bool saidHello = false;
    std::string room;
    bool inGame = false;
    bool partnerSeen = false;
    size_t chatLines = 0;
    // View ids of animals already announced, with -1 standing for the creature.
    std::set<int32_t> animals;
    std::map<int32_t, States> states;  // by view id, the animals this device runs
    int creatureShown = -1;            // -1 not seen yet, 0 hidden, 1 shown
    float myHp = 100;
    bool knocked = false;
    bool skySet = false;
    // Differs from every real quarter, so the first one is reported, and with its own wording.
    int quarter = -2;  // none seen yet
    bool night = false;
};

const char* QuarterName(int q) {
    static const char* names[] = {"night into morning", "morning into afternoon",
                                  "afternoon into evening", "evening into night"};
    return q >= 0 && q < 4 ? names[q] : "none";
}

std::string Where(const Vector3& p) {
    char b[64];
    std::snprintf(b, sizeof(b), "(%.1f, %.1f, %.1f)", p.x, p.y, p.z);
    return b;
}

// The time is the device's own game time, not wall time, so stamps of the two devices need not
// agree.
void Say(const Watched& w, double t, const std::string& what) {
    std::printf("%7.2f s  [%s] %s\n", t, w.name.c_str(), what.c_str());
}

/// Metres from the nearest player, for following the hunt.
float NearestPlayer(GameController& game, const Vector3& p) {
    // Stays infinite when neither player exists; a missing player is skipped.
    float d = std::numeric_limits<float>::infinity();
    for (PlayerController* pc : {game.myPlayer.get(), game.otherPlayer.get()})
        if (pc) d = std::min(d, glm::distance(pc->transform().position(), p));
    return d;
}

/// Each state change of the animals this device runs, the creature's body hidden and shown, and
/// the local player's health.
void WatchHunt(Watched& w, double t, Scene& scene, GameController& game) {
    // Goes through all objects of the scene and keeps those with both an animal controller and a
    // network view that are not about to be destroyed.
    for (const auto& o : scene.objects()) {
        auto* animal = o->GetComponent<AnimalController>();
        auto* view = o->GetComponent<net::NetworkView>();
        if (!animal || !view || o->destroyPending()) continue;
        const std::string who =
            animal->bigfoot ? std::string("the creature")
                            : "'" + view->templateName + "' " + std::to_string(view->viewId);
        if (animal->bigfoot && animal->mainCollider) {
            // The collider being enabled is what counts as shown. The first value is stored
            // without a line, since there is no change to tell yet. This comes before the
            // ownership test, so both devices report it.
            const int shown = animal->mainCollider->enabled() ? 1 : 0;
            if (shown != w.creatureShown && w.creatureShown != -1)
                Say(w, t, shown ? "the creature shows itself" : "the creature's body is hidden");
            w.creatureShown = shown;
        }
        // From here on only the device that runs the animal speaks, so a state change is not
        // printed twice.
        if (!view->isMine()) continue;
        const auto it = w.states.find(view->viewId);
        if (it != w.states.end() && it->second == animal->state) continue;
        char where[96];
        std::snprintf(where, sizeof(where), " %.0f m from the nearest player, aggression %.1f",
                      NearestPlayer(game, o->transform().position()), animal->sumAgro);
        Say(w, t,
            who + ": " +
                (it == w.states.end() ? "starts in "
                                      : std::string(StateName(it->second)) + " -> ") +
                std::string(StateName(animal->state)) + where +
                (animal->currHp <= 0 ? ", dead" : ""));
        // Stored after the line is printed, because the line needs the old state for its "from ->
        // to".
        w.states[view->viewId] = animal->state;
    }
    // Health in steps of 20 (and each fall and death), so the bites do not drown the hunt.
    if (PlayerController* me = game.myPlayer.get();
        me && (w.myHp - me->currHp >= 20 || me->knocked != w.knocked ||
               (me->currHp <= 0 && w.myHp > 0) || me->currHp > w.myHp)) {
        char hp[96];
        std::snprintf(hp, sizeof(hp), "my player's health %.0f -> %.0f%s", w.myHp, me->currHp,
                      me->currHp <= 0 ? ", dead"
                      : me->knocked   ? ", knocked down"
                                      : "");
        Say(w, t, hp);
        // Moves only when a line is printed, so small losses add up: from 100, a drop to 85 is
        // silent, and a further drop to 79 prints "100 -> 79". A rise above the last printed value
        // is reported whatever its size.
        w.myHp = me->currHp;
        w.knocked = me->knocked;
    }
}

/// What a player at this device would do, and what it shows.
/// The sky's hour, and each change of quarter and of the night flag.
void WatchSky(Watched& w, double t, MobileSkySystem& sky, const SkyStart& start) {
    // The start values are written once, on the first frame the sky is found and before the check
    // that it has started. A negative time or an interval of 0 or less leaves the scene's own
    // value.
    if (!w.skySet) {
        w.skySet = true;
        if (start.time >= 0) sky.time = start.time;
        if (start.dayInterval > 0) sky.dayInterval = start.dayInterval;
    }
    if (!sky.started) return;
    char hour[96];
    // The sky's time is a fraction of a day: 0.3125 gives 7.5 hours, printed as 07:30. The modulo
    // turns a full 1.0 into 00:00.
    const float h = sky.time * 24;
    std::snprintf(hour, sizeof(hour), "time %.3f (%02d:%02d)", sky.time, static_cast<int>(h) % 24,
                  static_cast<int>((h - std::floor(h)) * 60));
    // A negative quarter is ignored and not stored, so it does not cause a repeated line when a
    // real one returns.
    if (const int q = MobileSkySystem::Quarter(sky.time); q != w.quarter && q >= 0) {
        Say(w, t,
            std::string(w.quarter == -2 ? "sky runs: " : "sky: ") + QuarterName(q) + " at " + hour);
        w.quarter = q;
    }
    // Followed apart from the quarters. The stored flag starts false, so a sky that begins dark
    // prints "night falls" on its first look.
    if (sky.night != w.night) {
        w.night = sky.night;
        Say(w, t, std::string(sky.night ? "night falls" : "night ends") + " at " + hour);
    }
}

// Called after each step of the device. In the menu it asks for a partner and reports the room; in
// the game it sends one chat line and passes the scene to the watchers. It holds no state of its
// own: everything remembered is in the Watched.
void Drive(Watched& w, double t, const SkyStart& skyStart) {
    Device& d = *w.device;
    auto* net = net::NetClient::Of(d);
    Scene* scene = d.scene();
    // Between scenes there is nothing steady to look at, so the frame is passed over.
    if (!scene || d.loadingScene()) return;
    if (scene->name() == scene::kMenu) {
        auto* menu = scene->FindObjectOfType<MenuController>();
        // The press waits for the lobby and happens once; without the flag the menu would be asked
        // again on every frame spent there.
        if (menu && !w.pressedRandom && net->inLobby()) {
            w.pressedRandom = true;
            Say(w, t,
                "in the lobby (" + std::to_string(net->playersOnline()) + " online, region " +
                    net->region() + "): random partner");
            menu->OnChangeLayer(0);
        }
        // Comparing names reports each room once, and also a second room should the device change.
        if (net->inRoom() && w.room != net->roomName()) {
            w.room = net->roomName();
            Say(w, t,
                "in room '" + w.room + "' as actor " + std::to_string(net->localActor()) +
                    (net->isMasterClient() ? " (master client)" : "") + ", " +
                    std::to_string(net->roomPlayerCount()) + " player(s)");
        }
        return;
    }
    GameController* game = FindGameController(*scene);
    if (!game) return;
    if (!w.inGame) {
        w.inGame = true;
        Say(w, t, "loaded \"Game\"");
    }
    if (MobileSkySystem* sky = game->skyController.get()) WatchSky(w, t, *sky, skyStart);
    if (game->myPlayer && game->otherPlayer && !w.partnerSeen) {
        w.partnerSeen = true;
        Say(w, t,
            "my player at " + Where(game->myPlayer->transform().position()) + ", partner's (" +
                net->NickOf(
                    game->otherPlayer->gameObject().GetComponent<net::NetworkView>()->ownerId) +
                ") at " + Where(game->otherPlayer->transform().position()) + "; " +
                std::to_string(game->pickups.size()) + " pickups");
    }
    const auto animals = scene->FindGameObjectsWithTag(msg::tag::kAnimal);
    for (GameObject* o : animals) {
        const auto* view = o->GetComponent<net::NetworkView>();
        // The insert is also the test: it succeeds only for an id not seen before. An object that
        // has no view yet is not recorded, so it is tried again next frame.
        if (!view || !w.animals.insert(view->viewId).second) continue;
        Say(w, t,
            "animal '" + view->templateName + "' at " + Where(o->transform().position()) + " (" +
                std::to_string(animals.size()) + " in the forest)");
    }
    if (GameObject* creature = scene->FindWithTag(msg::tag::kCreature);
        creature && w.animals.insert(-1).second)
        Say(w, t, "the creature is in the forest at " + Where(creature->transform().position()));
    WatchHunt(w, t, *scene, *game);
    // Only the master client speaks, so the pair sends one greeting between them, after 30 s of
    // that device's game time.
    if (w.partnerSeen && !w.saidHello && t > 30 && net->isMasterClient()) {
        w.saidHello = true;
        game->chatField->text = "anyone seen tracks?";
        game->OnSendMessage();
    }
    if (game->chatArea) {
        Transform& area = game->chatArea->transform();
        for (; w.chatLines < area.childCount(); ++w.chatLines)
            if (auto* text =
                    area.GetChild(w.chatLines)->gameObject().GetComponentInChildren<ui::Text>(true))
                Say(w, t, "chat: " + text->ShownText());
    }
}

}  // namespace

#ifdef VZ_SIM_VIEW
/// What device A's player sees at the end, drawn offscreen into a PNG (the 3D view, no HUD).
int WriteView(Scene& scene, const std::string& path) {
    // Renders one frame offscreen and writes it as a PNG. 1 when the context, the renderer or the
    // file fails, 0 otherwise. The context must come first, as the renderer's GL calls need one.
    constexpr int kWidth = 1280, kHeight = 720;
    std::string error;
    auto context = render::OffscreenContext::Create(kWidth, kHeight, &error);
    if (!context) {
        std::fprintf(stderr, "no offscreen context: %s\n", error.c_str());
        return 1;
    }
    auto renderer = render::SceneRenderer::Create(&error);
    if (!renderer) {
        std::fprintf(stderr, "no renderer: %s\n", error.c_str());
        return 1;
    }
    renderer->Render(scene, kWidth, kHeight);
    std::vector<uint8_t> pixels = render::ReadPixels(kWidth, kHeight);
    // GL's rows run bottom up, PNG's top down.
    std::vector<uint8_t> flipped(pixels.size());
    // Four bytes a pixel make a row of 5120 bytes; the first row read lands at row 719, byte
    // 3681280.
    const size_t row = static_cast<size_t>(kWidth) * 4;
    for (int y = 0; y < kHeight; ++y)
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y * row), row,
                    flipped.begin() + static_cast<std::ptrdiff_t>((kHeight - 1 - y) * row));
    // Released while its context is still alive; the pixels are already copied out.
    renderer.reset();
    if (!stbi_write_png(path.c_str(), kWidth, kHeight, 4, flipped.data(), static_cast<int>(row))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("wrote %s: device A's view\n", path.c_str());
    return 0;
}
#endif

// Starts a room service for this process alone. Null when it fails, after printing why, so the
// caller must check.
std::unique_ptr<server::RoomServer> StartFastService() {
    server::ServerConfig sc;
    sc.bindAddress = "127.0.0.1";
    // Port 0 lets the system pick a free one, so runs side by side do not collide; the real number
    // comes from Port().
    sc.port = 0;
    // Frames are not held to real time here, so one wall second can carry the messages of many
    // game seconds.
    sc.messagesPerSecond = 1e7;
    sc.messageBurst = 1e7;
    std::string error;
    auto service = server::RoomServer::Create(sc, &error);
    if (!service) std::fprintf(stderr, "room service did not start: %s\n", error.c_str());
    return service;
}

// Polls the service and steps both devices in turn from one loop. 1 when the service or a menu
// does not start, 2 when the devices did not meet, otherwise the result of drawing the view, 0 if
// none was drawn.
int RunMatch(double seconds, float dt, uint64_t seed, const std::string& viewPath,
             const SkyStart& sky) {
    auto service = StartFastService();
    if (!service) return 1;
    std::printf("room service on 127.0.0.1:%u\n", service->Port());

    Content content;
    scenes::GameOptions options;
    // Both devices are built from this one content, so they share the forest's seed.
    options.forestSeed = seed;
    scenes::RegisterGameContent(content, options);

    const auto prefs =
        std::filesystem::temp_directory_path() / ("vedivoz-sim-" + std::to_string(::getpid()));
    // Declared after the service and the content, so the devices are destroyed before either.
    std::vector<Watched> devices(2);
    for (size_t i = 0; i < devices.size(); ++i) {
        Watched& w = devices[i];
        w.name = i == 0 ? "A" : "B";
        DeviceConfig config;
        config.name = w.name;
        // Gives each device a seed of its own: run seed 1 makes 31 and 32, run seed 2 makes 62 and
        // 63.
        config.seed = seed * 31 + i;
        // Separate folders, so that one device's nickname does not overwrite the other's.
        config.preferenceFolder = prefs / w.name;
        w.device = scenes::MakeHeadlessDevice(content, config, service->Port());
        w.device->settings().SetString("Nick", i == 0 ? "Anna" : "Boris");
    }
    for (auto& w : devices)
        if (!w.device->LoadSceneNow(std::string(scene::kMenu))) return 1;

    const int frames = static_cast<int>(seconds / dt + 0.5);
    const auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        service->Poll(0);
        for (auto& w : devices) {
            // B waits a little, so A has made the room by the time B looks for one.
            if (&w == &devices[1] && f * dt < 1.0) continue;
            // B skipped its first second of frames (60 at 1/60 s), so its clock, and the times
            // printed for it, trail A's by about that much.
            w.device->Step(dt);
            Drive(w, w.device->time().time, sky);
        }
        // Far shorter than the 16.7 ms a frame usually stands for, so a match runs ahead of real
        // time when the steps are quick.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%d frames of %.4f s in %.2f s wall\n", frames, dt, wall);
    int viewResult = 0;
#ifdef VZ_SIM_VIEW
    // Drawn before anyone disconnects, while the match is still in the scene.
    if (!viewPath.empty() && devices[0].device->scene())
        viewResult = WriteView(*devices[0].device->scene(), viewPath);
#else
    if (!viewPath.empty()) std::fprintf(stderr, "this build draws no views (no OpenGL)\n");
#endif
    for (auto& w : devices) {
        // Each device disconnects and gets one more frame, and the service is then polled a last
        // time to take in what they sent.
        if (auto* n = net::NetClient::Of(*w.device)) n->Disconnect();
        w.device->Step(dt);
    }
    service->Poll(0);
    std::error_code ec;
    std::filesystem::remove_all(prefs, ec);
    // Both sides must have seen the partner; one alone does not count as a match.
    const bool met = devices[0].partnerSeen && devices[1].partnerSeen;
    if (!met) std::printf("the two devices did not meet in a match\n");
    // Not having met outranks a failed drawing.
    return met ? viewResult : 2;
}

}  // namespace vz::sim
