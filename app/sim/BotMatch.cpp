// vedivoz-sim --bots 2: two bots play a match to its end. The devices step in lock step and the
// room service is pumped after every frame until nothing is in flight, so a seed and its
// temperaments always tell the same story. The story is told from what both devices show:
// what each bot did, and what each device's game did with it.
#include "BotMatch.h"

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SimMatch.h"
#include "bot/BotPlayer.h"
#include "creature/AnimalController.h"
#include "environment/MobileSkySystem.h"
#include "hud/CanvasController.h"
#include "match/GameController.h"
#include "match/Item.h"
#include "match/SceneNames.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Collider.h"
#include "platform/ui/CanvasGroup.h"
#include "player/PlayerController.h"
#include "scenes/GameContent.h"
#include "scenes/HeadlessServices.h"
#include "server/RoomServer.h"

namespace vz::sim {

namespace {

/// One field of a story line: a name and a value already written as JSON.
struct Field {
    std::string name, json;
};

std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (const unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof(b), "\\u%04x", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}
Field Str(std::string name, const std::string& v) { return {std::move(name), Quoted(v)}; }
Field Int(std::string name, long long v) { return {std::move(name), std::to_string(v)}; }
Field Num(std::string name, double v) {
    char b[32];
    std::snprintf(b, sizeof(b), "%.1f", v);
    return {std::move(name), b};
}

class Story {
  public:
    explicit Story(bool json) : json_(json) {}
    void Tell(double t, const std::string& device, const std::string& event,
              const std::vector<Field>& fields = {}) {
        if (json_) {
            std::string line = "{\"t\":" + Time(t);
            if (!device.empty()) line += ",\"device\":" + Quoted(device);
            line += ",\"event\":" + Quoted(event);
            for (const Field& f : fields) line += "," + Quoted(f.name) + ":" + f.json;
            std::printf("%s}\n", line.c_str());
            return;
        }
        std::string line = event;
        for (const Field& f : fields) line += "  " + f.name + "=" + f.json;
        std::printf("%8.2f s  [%s] %s\n", t, device.empty() ? "-" : device.c_str(), line.c_str());
    }

  private:
    static std::string Time(double t) {
        char b[32];
        std::snprintf(b, sizeof(b), "%.2f", t);
        return b;
    }
    bool json_;
};

/// What the story last said about one device, to tell only changes.
struct Seen {
    std::string name;
    std::unique_ptr<Device> device;
    std::unique_ptr<bot::BotPlayer> bot;
    std::string room;
    bool inGame = false, partner = false, master = false;
    float hp = 100;
    bool knocked = false, dead = false, won = false, alert = false, night = false;
    int quarter = -2;
    std::map<int32_t, float> animalHp;  // by view id
    std::map<int32_t, States> states;   // the animals this device runs
    int creatureShown = -1;
    double lastShot = -100;
    int64_t bag = -1;    // what the player carries, summed; -1 before the match
    double fuller = -1;  // when the bag last grew and the bot has not yet said what with
    // The animals of this device's match, found by a look through the whole scene every half
    // second: searching every object's components each frame cost more than the match itself.
    std::vector<Ref<AnimalController>> animals;
    Scene* animalsOf = nullptr;
    double animalsAt = -1;
    SkyStart sky;
};

const char* QuarterName(int q) {
    static const char* names[] = {"night into morning", "morning into afternoon",
                                  "afternoon into evening", "evening into night"};
    return q >= 0 && q < 4 ? names[q] : "none";
}

std::string AnimalName(const AnimalController& a, const net::NetworkView& v) {
    return a.bigfoot ? std::string("the creature") : v.templateName;
}

/// The animal nearest to a player just bitten: the one whose bite it was.
std::string Biter(Scene& scene, const PlayerController& me) {
    std::string who = "nothing";
    float best = 1e9f;
    for (const auto& o : scene.objects()) {
        auto* a = o->GetComponent<AnimalController>();
        auto* v = o->GetComponent<net::NetworkView>();
        if (!a || !v || a->currHp <= 0) continue;
        const float d = glm::distance(a->transform().position(), me.transform().position());
        if (d < best) best = d, who = AnimalName(*a, *v);
    }
    return who;
}

/// Everything a device shows that belongs in the story, told as it changes.
void Watch(Seen& s, Story& story, double t, Seen& other) {
    Device& d = *s.device;
    auto* net = net::NetClient::Of(d);
    for (const bot::BotDeed& deed : s.bot->TakeDeeds()) {
        // Told on the match's clock: the devices' own clocks started a second apart.
        if (deed.event == "shot") s.lastShot = t;
        // A pickup the bot reached for may have gone to the partner, who tapped first: the
        // story tells it only if the bag is fuller (below).
        if (deed.event == "pickup") {
            if (s.fuller >= 0) story.Tell(t, s.name, "pickup", {Str("what", deed.detail)});
            s.fuller = -1;
            continue;
        }
        std::vector<Field> f;
        if (!deed.detail.empty()) f.push_back(Str("what", deed.detail));
        story.Tell(t, s.name, deed.event, f);
    }
    Scene* scene = d.scene();
    if (!scene || d.loadingScene()) return;
    if (scene->name() == scene::kMenu) {
        if (net->inRoom() && s.room != net->roomName()) {
            s.room = net->roomName();
            // A room the service named has a new name every run: the story leaves it out.
            std::vector<Field> f;
            if (!s.bot->config().room.empty()) f.push_back(Str("room", s.room));
            f.push_back(Int("actor", net->localActor()));
            f.push_back(Int("players", net->roomPlayerCount()));
            story.Tell(t, s.name, "join", f);
        }
        return;
    }
    GameController* game = FindGameController(*scene);
    if (!game) return;
    if (!s.inGame) {
        s.inGame = true;
        if (MobileSkySystem* sky = game->skyController.get()) {
            if (s.sky.time >= 0) sky->time = s.sky.time;
            if (s.sky.dayInterval > 0) sky->dayInterval = s.sky.dayInterval;
        }
        story.Tell(t, s.name, "loaded", {Str("scene", std::string(scene::kGame))});
    }
    if (net->isMasterClient() != s.master) {
        s.master = net->isMasterClient();
        if (s.master) story.Tell(t, s.name, "master client");
    }
    PlayerController* me = game->myPlayer.get();
    CanvasController* hud = game->cController.get();
    if (game->otherPlayer && !s.partner) {
        s.partner = true;
        story.Tell(t, s.name, "partner arrives");
    } else if (!game->otherPlayer && s.partner) {
        s.partner = false;
        story.Tell(t, s.name, "partner left");
    }
    if (MobileSkySystem* sky = game->skyController.get(); sky && sky->started) {
        if (const int q = MobileSkySystem::Quarter(sky->time); q >= 0 && q != s.quarter) {
            s.quarter = q;
            story.Tell(t, s.name, "sky", {Str("quarter", QuarterName(q)), Num("time", sky->time)});
        }
        if (sky->night != s.night) {
            s.night = sky->night;
            story.Tell(t, s.name, sky->night ? "night falls" : "day breaks");
        }
    }
    if (me) {
        // Only a pickup fills the bag: everything else spends from it or moves within it.
        int64_t bag = me->medicCount + (me->flashlight ? 1 : 0);
        for (const Item& item : me->inventory) bag += item.number + item.value + item.currValue;
        // The bot sees the pickup gone a frame or two after it went into the bag.
        if (s.bag >= 0 && bag > s.bag) s.fuller = t;
        if (s.fuller >= 0 && t - s.fuller > 0.2) {
            story.Tell(t, s.name, "pickup", {Str("what", "meat")});  // a carcass's: it stays
            s.fuller = -1;
        }
        s.bag = bag;
        if (me->currHp < s.hp - 0.01f && !s.dead)
            story.Tell(t, s.name, "bitten", {Num("hp", me->currHp), Str("by", Biter(*scene, *me))});
        else if (me->currHp > s.hp + 0.01f)
            story.Tell(t, s.name, "healed", {Num("hp", me->currHp)});
        s.hp = me->currHp;
        if (me->currHp <= 0 && !s.dead) {
            s.dead = true;
            story.Tell(t, s.name, "dies");
        } else if (me->knocked != s.knocked && !s.dead) {
            story.Tell(t, s.name, me->knocked ? "knocked down" : "stands up");
        }
        s.knocked = me->knocked;
    }
    if (hud) {
        Transform* marker =
            hud->cameraButton ? hud->cameraButton->transform().Find("Alert") : nullptr;
        const bool alert = marker && marker->gameObject().activeInHierarchy();
        if (alert && !s.alert) story.Tell(t, s.name, "camera alert");
        s.alert = alert;
        const bool won = hud->winLayer && hud->winLayer->gameObject().activeInHierarchy();
        if (won && !s.won) story.Tell(t, s.name, "win screen");
        s.won = won;
    }
    if (s.animalsOf != scene || t - s.animalsAt >= 0.5) {
        s.animalsOf = scene;
        s.animalsAt = t;
        s.animals.clear();
        for (const auto& o : scene->objects())
            if (auto* a = o->GetComponent<AnimalController>()) s.animals.emplace_back(a);
    }
    for (const Ref<AnimalController>& ref : s.animals) {
        AnimalController* a = ref.get();
        GameObject* o = a ? &a->gameObject() : nullptr;
        auto* v = o ? o->GetComponent<net::NetworkView>() : nullptr;
        if (!a || !v || o->destroyPending()) continue;
        const std::string who = AnimalName(*a, *v);
        auto [hp, fresh] = s.animalHp.try_emplace(v->viewId, a->currHp);
        // Told once, by the device that runs the animal (both apply the damage).
        if (!fresh && a->currHp < hp->second - 0.01f && v->isMine()) {
            // The shooter is whichever bot fired just before (a trap hurts for 5 with no one).
            const bool byMe = t - s.lastShot < 0.5, byOther = t - other.lastShot < 0.5;
            story.Tell(t,
                       byMe      ? s.name
                       : byOther ? other.name
                                 : s.name,
                       byMe || byOther ? "hit" : "hurt",
                       {Str("animal", who), Num("hp", a->currHp)});
            if (a->currHp <= 0) story.Tell(t, s.name, "animal dies", {Str("animal", who)});
        }
        hp->second = a->currHp;
        if (a->bigfoot && a->mainCollider) {
            const int shown = a->mainCollider->enabled() ? 1 : 0;
            if (shown != s.creatureShown && s.creatureShown != -1)
                story.Tell(t, s.name, shown ? "creature wakes" : "creature sleeps");
            s.creatureShown = shown;
        }
        // States only of the creature, and only where it is decided: the ordinary animals'
        // patrols would drown the hunt.
        if (!a->bigfoot || !v->isMine()) continue;
        const auto it = s.states.find(v->viewId);
        if (it != s.states.end() && it->second == a->state) continue;
        story.Tell(t, s.name, "creature", {Str("state", std::string(StateName(a->state)))});
        s.states[v->viewId] = a->state;
    }
}

}  // namespace

int RunBotMatch(const BotMatchOptions& options) {
    std::vector<bot::BotTemper> tempers;
    for (const std::string& name : options.tempers) {
        auto t = bot::TemperNamed(name);
        if (!t) {
            std::fprintf(stderr, "no temperament named '%s'\n", name.c_str());
            return 1;
        }
        tempers.push_back(*t);
    }
    // The service's own lines would break into the story on stdout; only trouble is worth them.
    spdlog::set_level(spdlog::level::warn);
    auto service = StartFastService();
    if (!service) return 1;
    Content content;
    scenes::GameOptions game;
    game.forestSeed = options.seed;
    scenes::RegisterGameContent(content, game);

    const auto prefs =
        std::filesystem::temp_directory_path() / ("vedivoz-bots-" + std::to_string(::getpid()));
    Story story(options.json);
    std::vector<Seen> devices(tempers.size());
    for (size_t i = 0; i < devices.size(); ++i) {
        Seen& s = devices[i];
        s.name = std::string(1, static_cast<char>('A' + i));
        s.sky = options.sky;
        DeviceConfig config;
        config.name = s.name;
        config.seed = options.seed * 31 + i;
        config.preferenceFolder = prefs / s.name;
        s.device = scenes::MakeHeadlessDevice(content, config, service->Port());
        s.device->settings().SetString("Nick", "Bot" + s.name);
        bot::BotConfig bc;
        bc.seed = options.seed * 1000 + i;
        bc.temper = tempers[i];
        s.bot = std::make_unique<bot::BotPlayer>(*s.device, bc);
        story.Tell(0, s.name, "bot", {Str("temper", bc.temper.name)});
    }
    for (auto& s : devices)
        if (!s.device->LoadSceneNow(std::string(scene::kMenu))) return 1;

    // One pass of the service and every client until nothing is unacknowledged: the traffic
    // of a frame always lands in the same frame.
    const auto settle = [&] {
        for (int pass = 0; pass < 4000; ++pass) {
            service->Poll(0);
            bool busy = false;
            for (auto& s : devices) {
                net::RoomClient& c = net::NetClient::Of(*s.device)->session();
                c.Pump();
                busy = busy || c.InFlight();
            }
            if (!busy) break;
            if (pass > 10) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        service->Poll(0);
    };

    const auto t0 = std::chrono::steady_clock::now();
    std::string outcome = "time";
    double endAt = -1;
    const int frames = static_cast<int>(options.seconds / options.dt + 0.5);
    double t = 0;
    for (int f = 0; f < frames; ++f) {
        t = (f + 1) * static_cast<double>(options.dt);
        for (size_t i = 0; i < devices.size(); ++i) {
            // The second player picks the phone up a second later than the first.
            if (i > 0 && t < 1.0) continue;
            devices[i].bot->Tick();
            devices[i].device->Step(options.dt);
        }
        settle();
        for (size_t i = 0; i < devices.size(); ++i)
            Watch(devices[i], story, t, devices[(i + 1) % devices.size()]);
        bool anyWon = false, allDead = true, allIn = true;
        for (const Seen& s : devices) {
            anyWon = anyWon || s.won;
            allDead = allDead && s.dead;
            allIn = allIn && s.inGame;
        }
        if (endAt < 0 && (anyWon || (allIn && allDead))) {
            outcome = anyWon ? "win" : "both dead";
            endAt = t + 3;  // a few seconds more for the screens and the last chat lines
        }
        if (endAt >= 0 && t >= endAt) break;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::vector<Field> end{Str("outcome", outcome), Num("seconds", t)};
    for (const Seen& s : devices) end.push_back(Num("hp" + s.name, s.hp));
    for (auto& s : devices) {
        if (auto* n = net::NetClient::Of(*s.device)) n->Disconnect();
        s.device->Step(options.dt);
    }
    service->Poll(0);
    std::error_code ec;
    std::filesystem::remove_all(prefs, ec);
    // The wall time differs run to run, so it goes to stderr and the story stays the same.
    std::fprintf(stderr, "%.0f s of match in %.2f s wall\n", t, wall);
    story.Tell(t, "", "end", end);
    return 0;
}

}  // namespace vz::sim
