// vedivoz-sim --device: one headless device, stepped in real time, that meets a partner through
// a room service given by address, walks its player and sends numbered chat lines, and records
// what a test of the network between the two needs to judge the match.
//
// The record has one line a frame and one an event, fields split by spaces, times in seconds
// of the host's monotonic clock (the same on every network namespace of one machine):
//   F mono clock scene actor partner mx my mz px py pz shown facts
//       clock: this device's real seconds since it started (what its states are stamped with);
//       scene: M menu, G game, L loading; actor and partner: actor numbers, 0 for none;
//       m*: my player's position, p*: the partner's as drawn here (nan when absent);
//       shown: the partner's clock time whose pose is drawn (-1 for none);
//       facts: a hash of what both devices must agree on (the FACTS line says what it holds)
//   E mono sent SEQ                 a numbered chat line went out
//   E mono got SEQ SENTMONO         the partner's numbered chat line arrived
//   E mono facts HASH TEXT          what the facts hash stands for, at each change
//   E mono scene NAME | room NAME ACTOR | partner ACTOR | partner-left ACTOR | disconnected CAUSE
#include "SimDevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "creature/AnimalController.h"
#include "lobby/MenuController.h"
#include "match/GameController.h"
#include "match/PickupController.h"
#include "match/SceneNames.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Scene.h"
#include "platform/input/InputService.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "player/PlayerController.h"
#include "scenes/GameContent.h"
#include "scenes/HeadlessServices.h"

namespace vz::sim {

namespace {

using Clock = std::chrono::steady_clock;

double Mono() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

/// FNV-1a, 64 bits: enough to tell two fact lists apart in a record.
uint64_t Hash(const std::string& s) {
    uint64_t h = 14695981039346656037ull;
    for (const unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

/// What both devices of a match must agree on once the calls between them have arrived: the
/// pickup registry, each player's health and each animal's health, in a fixed order.
std::string Facts(Scene& scene, GameController& game, net::NetClient& net) {
    std::string s = "pickups";
    std::vector<int32_t> ids;
    for (const auto& p : game.pickups)
        if (const PickupController* pc = p.get()) ids.push_back(pc->pickupId);
    std::sort(ids.begin(), ids.end());
    for (const int32_t id : ids) s += " " + std::to_string(id);
    std::vector<std::pair<int32_t, float>> players;
    if (PlayerController* me = game.myPlayer.get())
        players.push_back({net.localActor(), me->currHp});
    if (PlayerController* other = game.otherPlayer.get())
        if (auto* v = other->gameObject().GetComponent<net::NetworkView>())
            players.push_back({v->ownerId, other->currHp});
    std::sort(players.begin(), players.end());
    s += " | players";
    char b[48];
    for (const auto& [actor, hp] : players) {
        std::snprintf(b, sizeof b, " %d:%.0f", actor, hp);
        s += b;
    }
    std::vector<std::pair<int32_t, float>> animals;
    for (const auto& o : scene.objects()) {
        if (o->destroyPending()) continue;
        auto* animal = o->GetComponent<AnimalController>();
        auto* view = o->GetComponent<net::NetworkView>();
        if (animal && view) animals.push_back({view->viewId, animal->currHp});
    }
    std::sort(animals.begin(), animals.end());
    s += " | animals";
    for (const auto& [id, hp] : animals) {
        std::snprintf(b, sizeof b, " %d:%.0f", id, hp);
        s += b;
    }
    return s;
}

class Recorder {
  public:
    explicit Recorder(const std::string& path) {
        if (!path.empty()) file_ = std::fopen(path.c_str(), "w");
    }
    ~Recorder() {
        if (file_) std::fclose(file_);
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    bool ok() const { return file_ != nullptr; }
    void Event(const std::string& what) {
        if (file_) std::fprintf(file_, "E %.6f %s\n", Mono(), what.c_str());
    }
    void Line(const char* text) {
        if (file_) std::fputs(text, file_);
    }

  private:
    std::FILE* file_ = nullptr;
};

struct Player {
    const DeviceRun& run;
    Recorder& record;
    Device& device;
    double end = 0;  // the device clock at which the run ends
    std::string scene{};
    bool pressedRandom = false;
    std::string room{};
    int32_t partner = 0;
    uint64_t facts = 0;
    std::vector<Ref<GameObject>> chatSeen{};  // the chat lines already read
    int seq = 0;
    double nextCall = 0;

    /// The inputs of the coming frame: its sends go out with that frame.
    void Act();
    /// What the frame that ran left behind, into the record.
    void Observe();
    void Walk(GameController& game);
    void Chat(GameController& game, double clock);
    void ReadChat(GameController& game, const std::string& myNick);
};

GameController* GameOf(Device& device) {
    Scene* s = device.scene();
    if (!s || device.loadingScene() || s->name() != scene::kGame) return nullptr;
    return FindGameController(*s);
}

void Player::Act() {
    auto* net = net::NetClient::Of(device);
    Scene* s = device.scene();
    // A press whose connection dropped before a room came of it is pressed again.
    if (!net->connected()) pressedRandom = false;
    if (s && !device.loadingScene() && s->name() == scene::kMenu) {
        // Back in the menu after a lost match, it looks for a partner again, as a player would.
        auto* menu = s->FindObjectOfType<MenuController>();
        if (menu && !pressedRandom && net->inLobby() && !net->inRoom()) {
            pressedRandom = true;
            menu->OnChangeLayer(0);
        }
    }
    if (GameController* game = GameOf(device)) {
        Walk(*game);
        Chat(*game, device.time().unscaledTime);
    }
}

void Player::Observe() {
    auto* net = net::NetClient::Of(device);
    Scene* s = device.scene();
    const std::string now = !s || device.loadingScene() ? std::string() : s->name();
    if (now != scene) {
        scene = now;
        if (!now.empty()) record.Event("scene " + now);
        pressedRandom = false;
    }
    if (net->inRoom() && net->roomName() != room) {
        room = net->roomName();
        record.Event("room " + room + " " + std::to_string(net->localActor()));
    } else if (!net->inRoom()) {
        room.clear();
    }
    GameController* game = GameOf(device);

    int32_t partnerNow = 0;
    PlayerController* me = game ? game->myPlayer.get() : nullptr;
    PlayerController* other = game ? game->otherPlayer.get() : nullptr;
    net::NetworkView* otherView =
        other ? other->gameObject().GetComponent<net::NetworkView>() : nullptr;
    if (otherView) partnerNow = otherView->ownerId;
    if (partnerNow != partner) {
        if (partner != 0) record.Event("partner-left " + std::to_string(partner));
        if (partnerNow != 0) record.Event("partner " + std::to_string(partnerNow));
        partner = partnerNow;
    }
    uint64_t factsNow = 0;
    if (game) {
        const std::string text = Facts(*s, *game, *net);
        factsNow = Hash(text);
        if (factsNow != facts) {
            char h[24];
            std::snprintf(h, sizeof h, "%016llx", static_cast<unsigned long long>(factsNow));
            record.Event(std::string("facts ") + h + " " + text);
        }
        ReadChat(*game, net->nickName());
    }
    facts = factsNow;

    const float nan = std::nanf("");
    const Vector3 mp = me ? me->transform().position() : Vector3(nan);
    const Vector3 pp = other ? other->transform().position() : Vector3(nan);
    const double shown = otherView ? otherView->shownTime() : -1;
    char line[320];
    std::snprintf(line, sizeof line,
                  "F %.6f %.6f %c %d %d %.3f %.3f %.3f %.3f %.3f %.3f %.6f %016llx\n", Mono(),
                  device.time().unscaledTime,
                  now == scene::kGame   ? 'G'
                  : now == scene::kMenu ? 'M'
                                        : 'L',
                  net->inRoom() ? net->localActor() : 0, partnerNow, mp.x, mp.y, mp.z, pp.x, pp.y,
                  pp.z, shown, static_cast<unsigned long long>(factsNow));
    record.Line(line);
}

/// Four seconds walking a wide curve, two standing, the curve's side changing each time: long
/// straight-ish walks, turns and stops, the moves a partner's copy has to follow.
void Player::Walk(GameController& game) {
    auto* in = input::InputService::Of(device);
    PlayerController* me = game.myPlayer.get();
    if (!in) return;
    if (!me || me->knocked || me->currHp <= 0) {
        in->SetBotMove({0, 0});
        return;
    }
    const double t = device.time().unscaledTime;
    const int cycle = static_cast<int>(t / 6);
    const bool walking = t - cycle * 6.0 < 4;
    in->SetBotMove({0, walking ? 1.0f : 0.0f});
    // About 30 degrees a second at 60 frames a second (the look's 0.2 degrees a unit).
    if (walking) in->AddBotLook({cycle % 2 == 0 ? 2.5f : -2.5f, 0});
}

void Player::Chat(GameController& game, double clock) {
    // The last four seconds stay quiet so every call sent has time to arrive.
    if (!game.otherPlayer || !game.chatField || clock > end - 4 || run.callsPerSecond <= 0) return;
    if (clock < nextCall) return;
    nextCall = clock + 1.0 / run.callsPerSecond;
    char text[64];
    std::snprintf(text, sizeof text, "n=%d sent=%.6f", ++seq, Mono());
    game.chatField->text = text;
    game.OnSendMessage();
    record.Event("sent " + std::to_string(seq));
}

void Player::ReadChat(GameController& game, const std::string& myNick) {
    if (!game.chatArea) return;
    // Lines leave the area as they age: each is known by the object itself, not its place.
    std::erase_if(chatSeen, [](const Ref<GameObject>& r) { return !r; });
    std::unordered_set<const GameObject*> seen;
    for (const auto& r : chatSeen) seen.insert(r.get());
    Transform& area = game.chatArea->transform();
    for (size_t i = 0; i < area.childCount(); ++i) {
        GameObject& line = area.GetChild(i)->gameObject();
        if (seen.count(&line)) continue;
        chatSeen.push_back(Ref<GameObject>(line));
        auto* text = line.GetComponentInChildren<ui::Text>(true);
        if (!text) continue;
        const std::string shown = text->ShownText();
        // Our own lines show here too (a call to all runs on the sender): they are not arrivals.
        if (shown.rfind(myNick + ": ", 0) == 0) continue;
        int n = 0;
        double sent = 0;
        const size_t at = shown.find("n=");
        if (at == std::string::npos ||
            std::sscanf(shown.c_str() + at, "n=%d sent=%lf", &n, &sent) != 2)
            continue;
        char b[64];
        std::snprintf(b, sizeof b, "got %d %.6f", n, sent);
        record.Event(b);
    }
}

}  // namespace

int RunDevice(const DeviceRun& run) {
    Recorder record(run.recordPath);
    if (!run.recordPath.empty() && !record.ok()) {
        std::fprintf(stderr, "cannot write %s\n", run.recordPath.c_str());
        return 1;
    }
    Content content;
    scenes::GameOptions options;
    options.forestSeed = run.seed;
    scenes::RegisterGameContent(content, options);

    const auto prefs = std::filesystem::temp_directory_path() /
                       ("vedivoz-device-" + run.name + "-" + std::to_string(::getpid()));
    DeviceConfig config;
    config.name = run.name;
    config.seed = run.seed * 31 + Hash(run.name);
    config.preferenceFolder = prefs;
    auto device = std::make_unique<Device>(content, config);
    net::NetConfig nc;
    nc.host = run.host;
    nc.port = run.port;
    device->AddService(std::make_unique<net::NetClient>(*device, nc));
    scenes::AddHeadlessServices(*device);
    device->settings().SetString("Nick", run.name);
    if (!device->LoadSceneNow(std::string(scene::kMenu))) return 1;
    std::printf("device %s: room service at %s:%u, %.0f s\n", run.name.c_str(), run.host.c_str(),
                unsigned(run.port), run.seconds);
    std::fflush(stdout);

    Player player{run, record, *device};
    player.end = run.seconds;
    // Frames at 60 a second of the wall clock, each stepped by the time that really passed:
    // the network counts its timeouts in real time, and the states' stamps are this clock.
    constexpr auto kFrame = std::chrono::microseconds(16667);
    auto last = Clock::now();
    auto next = last + kFrame;
    bool wasConnected = false;
    while (device->time().unscaledTime < run.seconds) {
        std::this_thread::sleep_until(next);
        const auto now = Clock::now();
        next = std::max(next + kFrame, now);
        const float dt = std::clamp(std::chrono::duration<float>(now - last).count(), 0.001f, 0.1f);
        last = now;
        player.Act();
        device->Step(dt);
        net::NetClient& net = *net::NetClient::Of(*device);
        if (wasConnected && !net.connected())
            record.Event(std::string("disconnected ") +
                         net::DisconnectCauseText(net.lastDisconnectCause()));
        wasConnected = net.connected();
        player.Observe();
    }
    net::NetClient::Of(*device)->Disconnect();
    device->Step(0.01f);
    record.Event("end");
    device.reset();
    std::error_code ec;
    std::filesystem::remove_all(prefs, ec);
    std::printf("device %s: ran %.0f s, %s\n", run.name.c_str(), run.seconds,
                player.partner != 0 ? "with its partner at the end" : "alone at the end");
    return 0;
}

}  // namespace vz::sim
