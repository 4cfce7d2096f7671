#include "MatchRig.h"

#include "lobby/MenuController.h"
#include "match/GameController.h"
#include "platform/engine/Scene.h"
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

std::vector<std::string> MatchServiceArgs() {
    return {"--messages-per-second", "10000000", "--message-burst", "10000000"};
}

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
                   [this](Device& d) { services_[&d] = scenes::AddHeadlessServices(d); })) {}

void MatchRig::KillService() {
    if (process_) process_->Kill();
}

void MatchRig::StartService() {
    if (!process_) return;
    const uint16_t port = process_->port();
    process_.reset();
    process_ = std::make_unique<ServerProcess>(MatchServiceArgs(), port);
}

size_t MatchRig::AddDevice(const std::string& name, const Content* content) {
    const size_t i = rig_.Add(name, 1000 + rig_.size(), content);
    rig_[i].LoadSceneNow("Menu");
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
    for (size_t i = 0; i < 2; ++i) {
        GameController* g = Game(i);
        if (!g || !g->myPlayer || !g->otherPlayer) return false;
    }
    return true;
}

bool MatchRig::MeetInMatch() {
    if (!StepUntil([&] { return InLobby(0) && InLobby(1); })) return false;
    Menu(0)->OnChangeLayer(0);
    if (!StepUntil([&] { return Net(0).inRoom(); })) return false;
    Menu(1)->OnChangeLayer(0);
    return StepUntil([&] { return BothPlayersPresent(); });
}

}  // namespace vz::test
