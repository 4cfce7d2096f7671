#include "MatchRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "creature/AnimalController.h"
#include "hud/CanvasController.h"
#include "lobby/MenuController.h"
#include "match/GameController.h"
#include "match/PickupController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetworkView.h"
#include "platform/ui/CanvasGroup.h"
#include "player/PlayerController.h"

namespace vz::test {

scenes::GameOptions SmallMatchOptions() {
    terrain::TerrainDesc t;
    t.size = 400;
    t.resolution = 201;
    t.treeCount = 500;
    t.rockCount = 30;
    t.bushCount = 200;
    t.grassCount = 300;
    scenes::GameOptions o;
    o.terrain = t;
    return o;
}

namespace {
Content MakeContent(const scenes::GameOptions& options) {
    Content c;
    scenes::RegisterGameContent(c, options);
    return c;
}

// Frames are stepped faster than real time: lift the service's per-second message limit, which
// would otherwise count a minute of play squeezed into a second.
server::ServerConfig MatchServiceConfig() {
    server::ServerConfig c = RigServiceConfig();
    c.messagesPerSecond = 10000000;
    c.messageBurst = 10000000;
    return c;
}

// The same two limits as MatchServiceConfig, as arguments for the child process. Change both
// together, or the two modes will limit messages differently.
std::vector<std::string> MatchServiceArgs() {
    return {"--messages-per-second", "10000000", "--message-burst", "10000000"};
}

// Both returns construct the rig directly in the caller's member. DeviceRig can be neither copied
// nor moved, so don't route it through a named local.
DeviceRig MakeRig(const Content& content, ServerProcess* process, DeviceRig::Setup setup) {
    if (process) return DeviceRig(content, process->port(), std::move(setup));
    return DeviceRig(content, std::move(setup), MatchServiceConfig());
}
}  // namespace

MatchRig::MatchRig(const scenes::GameOptions& options, ServiceAt at)
    : process_(at == ServiceAt::Process ? std::make_unique<ServerProcess>(MatchServiceArgs())
                                        : nullptr),
      content_(MakeContent(options)),
      rig_(MakeRig(content_, process_.get(),
                   [this](Device& d) { services_[&d] = scenes::AddHeadlessServices(d); })) {
    rig_.afterFrame = [this] { CheckAgreement(); };
}

MatchRig::~MatchRig() {
    // The rig's own goodbye frames run after this rig's members are gone: check no more.
    rig_.afterFrame = nullptr;
    if (!firstDisagreement_.empty())
        ADD_FAILURE() << "the two devices disagreed: " << firstDisagreement_;
}

void MatchRig::KillService() {
    if (process_) process_->Kill();
}

void MatchRig::StartService() {
    if (!process_) return;
    // Read the port before reset destroys its owner. The new process must reuse it, because the
    // rig stored that number when it was built.
    const uint16_t port = process_->port();
    process_.reset();
    process_ = std::make_unique<ServerProcess>(MatchServiceArgs(), port);
}

size_t MatchRig::AddDevice(const std::string& name, const Content* content) {
    const size_t i = rig_.Add(name, 1000 + rig_.size(), content);
    EXPECT_TRUE(rig_[i].LoadSceneNow("Menu"));
    return i;
}

MenuController* MatchRig::Menu(size_t i) {
    Scene* s = rig_[i].scene();
    return s && s->name() == "Menu" ? s->FindObjectOfType<MenuController>() : nullptr;
}

GameController* MatchRig::Game(size_t i) {
    Scene* s = rig_[i].scene();
    return s && s->name() == "Game" ? FindGameController(*s) : nullptr;
}

bool MatchRig::InScene(size_t i, const std::string& name) {
    Scene* s = rig_[i].scene();
    return s && s->name() == name && !rig_[i].loadingScene();
}

bool MatchRig::InLobby(size_t i) { return Menu(i) && Net(i).inLobby(); }

bool MatchRig::BothPlayersPresent() {
    // Looks at devices 0 and 1 only, and both must already have been added.
    for (size_t i = 0; i < 2; ++i) {
        GameController* g = Game(i);
        if (!g || !g->myPlayer || !g->otherPlayer) return false;
    }
    return true;
}

bool MatchRig::MeetInMatch() {
    if (!StepUntil([&] { return InLobby(0) && InLobby(1); })) return false;
    Menu(0)->OnChangeLayer(0);
    // Device 1 sets out only once device 0 is in a room, so there is already one to find. Each of
    // the three waits has its own 1500 frames, which is 30 seconds of game time at the default
    // step of 0.02.
    if (!StepUntil([&] { return Net(0).inRoom(); })) return false;
    Menu(1)->OnChangeLayer(0);
    return StepUntil([&] { return BothPlayersPresent(); });
}

namespace {

/// What one device holds of the state both must agree on, each item as "what: value".
std::map<std::string, std::string> Facts(GameController& game) {
    std::map<std::string, std::string> facts;
    char b[96];
    std::vector<int32_t> registry;
    for (const auto& p : game.pickups)
        if (PickupController* pc = p.get()) {
            // Whether a trap is still armed is left out: a trap springs on each device that
            // sees an animal touch it, and the partner's copy of the animal walks a little
            // behind the master's, so one device may see a touch the other does not.
            registry.push_back(pc->pickupId);
        }
    std::sort(registry.begin(), registry.end());
    std::string ids;
    for (int32_t id : registry) ids += std::to_string(id) + " ";
    facts["pickup registry"] = ids;
    std::vector<int32_t> cams;
    for (const auto& c : game.cams)
        if (GameObject* o = c.get())
            if (auto* pc = o->GetComponent<PickupController>()) cams.push_back(pc->pickupId);
    std::sort(cams.begin(), cams.end());
    std::string camIds;
    for (int32_t id : cams) camIds += std::to_string(id) + " ";
    facts["placed cameras"] = camIds;
    for (const auto& o : game.scene().objects()) {
        if (o->destroyPending()) continue;
        auto* a = o->GetComponent<AnimalController>();
        auto* v = o->GetComponent<net::NetworkView>();
        if (!a || !v) continue;
        std::snprintf(b, sizeof(b), "animal %d health", v->viewId);
        std::snprintf(b + 48, 48, "%.2f%s", a->currHp, a->currHp <= 0 ? " (dead)" : "");
        facts[b] = b + 48;
    }
    for (PlayerController* p : {game.myPlayer.get(), game.otherPlayer.get()}) {
        if (!p) continue;
        auto* v = p->gameObject().GetComponent<net::NetworkView>();
        if (!v) continue;
        std::snprintf(b, sizeof(b), "player %d health", v->ownerId);
        std::snprintf(b + 48, 48, "%.2f%s", p->currHp, p->currHp <= 0 ? " (dead)" : "");
        facts[b] = b + 48;
        std::snprintf(b, sizeof(b), "player %d down", v->ownerId);
        facts[b] = p->knocked ? "yes" : "no";
    }
    if (CanvasController* hud = game.cController.get())
        facts["win"] =
            hud->winLayer && hud->winLayer->gameObject().activeInHierarchy() ? "yes" : "no";
    return facts;
}

}  // namespace

std::string MatchRig::Disagreement() {
    // A frozen device (a crashed phone, a stall) holds its last frame: nothing to agree with.
    if (rig_.size() < 2 || rig_.frozen(0) || rig_.frozen(1) || !InScene(0, "Game") ||
        !InScene(1, "Game"))
        return {};
    GameController* a = Game(0);
    GameController* b = Game(1);
    if (!a || !b || !a->myPlayer || !b->myPlayer) return {};
    // Until both start routines have numbered the scene's pickups (the overlay goes with it),
    // the registries are not meant to agree yet.
    for (GameController* g : {a, b})
        if (g->loader && g->loader->gameObject().activeSelf()) return {};
    auto fa = Facts(*a), fb = Facts(*b);
    for (auto* facts : {&fa, &fb})
        std::erase_if(*facts, [&](const auto& fact) {
            return std::any_of(unchecked.begin(), unchecked.end(), [&](const std::string& prefix) {
                return fact.first.rfind(prefix, 0) == 0;
            });
        });
    for (const auto& [what, value] : fa) {
        const auto it = fb.find(what);
        // An animal one device has and the other not yet (or no longer) is the network's
        // delay in creating and destroying it, not a disagreement about it.
        if (it == fb.end()) {
            if (what.rfind("animal ", 0) == 0 || what.rfind("player ", 0) == 0) continue;
            return what + ": " + value + " on " + rig_[0].name() + ", nothing on " + rig_[1].name();
        }
        if (it->second != value)
            return what + ": " + value + " on " + rig_[0].name() + ", " + it->second + " on " +
                   rig_[1].name();
    }
    for (const auto& [what, value] : fb)
        if (!fa.count(what) && what.rfind("animal ", 0) != 0 && what.rfind("player ", 0) != 0)
            return what + ": nothing on " + rig_[0].name() + ", " + value + " on " + rig_[1].name();
    return {};
}

void MatchRig::CheckAgreement() {
    ++frame_;
    if (!checkAgreement || !firstDisagreement_.empty()) return;
    const std::string now = Disagreement();
    // Whether a player is down also rides the owner's observed state; the rest comes by calls.
    const int allowed =
        now.find(" down: ") != std::string::npos ? stateSettleFrames : messageSettleFrames;
    disagreeFrames_ = now.empty() ? 0 : now == lastDisagreement_ ? disagreeFrames_ + 1 : 1;
    lastDisagreement_ = now;
    if (disagreeFrames_ >= allowed)
        firstDisagreement_ = "frame " + std::to_string(frame_) + ": " + now;
}

}  // namespace vz::test
