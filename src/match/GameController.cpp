#include "match/GameController.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "environment/MobileSkySystem.h"
#include "match/NetMessages.h"
#include "match/PickupController.h"
#include "match/SceneNames.h"
#include "platform/ads/AdsClient.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/navigation/NavWorld.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RejoinPass.h"
#include "platform/render/Light.h"
#include "platform/render/RenderSettings.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Text.h"

namespace vz {

namespace {
// Short enough that a partner whose phone died is noticed, and the master's animals handed
// over, within 5 s (the menu asked for a long one to cover the load); long enough that a link
// cut for 3 s (a train through a tunnel) heals without anyone leaving.
constexpr uint32_t kMatchTimeoutMs = 4000;
constexpr float kLoaderFadePerSecond = 2;
constexpr int kMaxOrdinaryAnimalsBeforeSpawn = 5;  // spawn while 5 or fewer are present
constexpr float kSpawnClearance = 80;              // metres from either player
constexpr int kWalkableAreaMask = 1;
// The partner's sky is not ours to read; its fog ends at most 50 m × the sky's fastest hour (1)
// out, plus what a flare adds at night: up to 50 m, easing off at 5 m/s once the flare is gone.
constexpr float kFarthestSkyFogEnd = 50;
constexpr float kFarthestFlareFogAdder = 50;
constexpr float kFlareFogEasePerSecond = 5;
// Metres beyond the fog end an animal's centre may be while its snout still shows (the longest
// body the data allows is 8 m) plus the crowd's step behind the frame.
constexpr float kSightMargin = 10;
}  // namespace

GameController* FindGameController(Scene& scene) {
    GameObject* o = scene.FindWithTag(msg::tag::kGameController);
    return o ? o->GetComponent<GameController>() : nullptr;
}

GameController::GameController() = default;

void GameController::RegisterRpcs(net::RpcTable& table) {
    table.Add(msg::kCreatePickup, this, &GameController::CreatePickup);
    table.Add(msg::kDestroyPickup, this, &GameController::DestroyPickup);
    table.Add(msg::kOnGetMessage, this, &GameController::OnGetMessage);
}

void GameController::Start() { StartRoutine(StartMatch()); }

// ---- the start of a match ---------------------------------------------------------------------

Routine GameController::StartMatch() {
    auto* net = net::NetClient::Of(device());
    if (net) net->SetTimeout(kMatchTimeoutMs);
    // Should this run end without a goodbye, the next one's menu offers the way back in.
    if (net) net::StoreRejoinPass(device().settings(), net->rejoinPass());

    // Both devices load the same list, so the same pickup gets the same id on both. Numbered
    // before anything can arrive for them: a player back in a running match is told at once
    // which of them were taken.
    for (size_t i = 0; i < pickups.size(); ++i)
        if (PickupController* p = pickups[i].get()) p->pickupId = static_cast<int32_t>(i);
    scenePickups_ = static_cast<int32_t>(pickups.size());

    // The local player, near the spawn point; its own Start makes it myPlayer.
    if (net && spawnPoint) {
        const Transform& at = spawnPoint->transform();
        Vector3 p = at.position();
        p.x += random().Range(-4.0f, 4.0f);
        p.z += random().Range(-4.0f, 4.0f);
        net->Instantiate(std::string(msg::kPlayerTemplate), p, at.rotation(), 0, false);
    }

    // The partner's copy. If it is already here at the first look, go straight on.
    if (!st && !otherPlayer) {
        do {
            co_await EndOfFrame{};
            // A partner who left before its player arrived never will: say so and offer the
            // way back, as the match does once it runs.
            if (net && net->inRoom() && net->roomPlayerCount() < 2 && loaderLeave &&
                !loaderLeave->activeSelf()) {
                if (loaderText) loaderText->text = "your partner left";
                loaderLeave->SetActive(true);
            }
        } while (!st && !otherPlayer);
        if (otherPlayer) {
            if (skyController) skyController->started = true;
            st = true;
        }
    }

    if (loader) {
        while (loader && loader->alpha > 0) {
            loader->alpha =
                math::MoveTowards(loader->alpha, 0.0f, kLoaderFadePerSecond * time().deltaTime);
            co_await NextFrame{};
        }
        if (loader) loader->gameObject().SetActive(false);
    }

    StartRoutine(AnimalSpawner());
    StartRoutine(AdSpawner());
}

// ---- animals ----------------------------------------------------------------------------------

Routine GameController::AnimalSpawner() {
    co_await Seconds{1};
    auto* net = net::NetClient::Of(device());
    if (net && net->isMasterClient() && countOfAnimals <= kMaxOrdinaryAnimalsBeforeSpawn &&
        !animalPrefabs.empty()) {
        if (const auto point = GetHidePoint()) {
            const Template& which =
                animalPrefabs[random().Range(0, static_cast<int>(animalPrefabs.size()))];
            SpawnAnimal(which, *point);
        }
    }
    StartRoutine(AnimalSpawner());
}

GameObject* GameController::SpawnAnimal(const Template& which, const Vector3& point) {
    std::erase_if(spawned_, [](const Ref<GameObject>& o) { return !o; });
    if (std::max(countOfAnimals, static_cast<int32_t>(spawned_.size())) >= maxAnimals) {
        log().Info("animal spawn refused: the match holds " + std::to_string(maxAnimals) +
                   " animals");
        return nullptr;
    }
    auto* net = net::NetClient::Of(device());
    GameObject* animal =
        net ? net->Instantiate(which.name, point, math::Identity(), 0, true) : nullptr;
    if (animal) spawned_.emplace_back(animal);
    return animal;
}

std::optional<Vector3> GameController::GetHidePoint() {
    const Component* me = PlayerComponent(myPlayer);
    auto* nav = nav::NavWorld::Of(scene());
    if (!me || !nav) return std::nullopt;
    const Vector3 mine = me->transform().position();
    const Component* partner = PlayerComponent(otherPlayer);
    // Unbounded drawing would hang the frame on a mesh with no valid point: give up after a
    // few tries and let the spawner come back a second later.
    for (int i = 0; i < hidePointTries; ++i) {
        const float r = random().Range(60.0f, 130.0f);
        const Vector3 drawn = mine + r * random().InsideUnitSphere();
        const auto hit = nav->SamplePosition(drawn, r, kWalkableAreaMask);
        if (!hit) continue;
        if (glm::distance(*hit, mine) <= kSpawnClearance) continue;
        if (partner && glm::distance(*hit, partner->transform().position()) <= kSpawnClearance)
            continue;
        getPoint = true;
        const Vector3 result = *hit;
        getPoint = false;
        return result;
    }
    return std::nullopt;
}

// ---- every frame: a flare pushes the night fog back --------------------------------------------

void GameController::Update() {
    TellCrowdWhereItIsSeen();
    MobileSkySystem* sky = skyController.get();
    if (!sky) return;
    GameObject* burning = flare.get();
    const Component* me = PlayerComponent(myPlayer);
    if (burning && me && sky->MoonLightOn()) {
        const float d = glm::distance(me->transform().position(), burning->transform().position());
        if (250 - d > 0) {
            sky->fogAdder = (250 - d) / 5;
            return;
        }
    }
    sky->fogAdder = math::MoveTowards(sky->fogAdder, 0.0f, 5 * time().deltaTime);
}

void GameController::TellCrowdWhereItIsSeen() {
    nav::NavWorld* nav = nav::NavWorld::Of(scene());
    if (!nav) return;
    const render::RenderSettings& settings = render::RenderSettings::Of(scene());
    const MobileSkySystem* sky = skyController.get();
    viewpoints_.clear();
    // Before the sky runs (its fog not yet set), or with no fog at all, every animal counts as
    // seen: no viewpoints.
    if (settings.fog && sky && sky->started) {
        if (flare) sinceFlare_ = 0;
        sinceFlare_ += time().deltaTime;
        const float partnerFogEnd =
            kFarthestSkyFogEnd +
            std::max(0.0f, kFarthestFlareFogAdder - kFlareFogEasePerSecond * sinceFlare_);
        const float mine = settings.fogEndDistance + kSightMargin;
        const float theirs = partnerFogEnd + kSightMargin;
        if (const Component* me = PlayerComponent(myPlayer))
            viewpoints_.push_back({me->transform().position(), mine});
        if (const Component* partner = PlayerComponent(otherPlayer))
            viewpoints_.push_back({partner->transform().position(), theirs});
        // A placed camera may be watched from either device.
        for (const Ref<GameObject>& cam : cams)
            if (const GameObject* c = cam.get())
                viewpoints_.push_back({c->transform().position(), std::max(mine, theirs)});
    }
    nav->SetViewpoints(viewpoints_);
}

// ---- room events ------------------------------------------------------------------------------

void GameController::OnPlayerLeft(int32_t) { partnerLeft.Raise(); }

void GameController::OnDisconnected(net::DisconnectCause cause) {
    // A goodbye leaves the match for good: the service keeps no seat for it, and the menu has
    // no match to offer back.
    if (cause == net::DisconnectCause::ClientRequest) net::ForgetRejoinPass(device().settings());
    device().LoadScene(std::string(scene::kMenu));
}

std::optional<KeptPlayer> GameController::TakeKeptPlayer(int32_t actor) {
    const auto it = keptPlayers_.find(actor);
    if (it == keptPlayers_.end()) return std::nullopt;
    KeptPlayer kept = std::move(it->second);
    keptPlayers_.erase(it);
    return kept;
}

void GameController::PartnerReturned(int32_t actor) {
    auto* view = gameObject().GetComponent<net::NetworkView>();
    if (!view) return;
    // Its scene was built afresh: every scene pickup is back there, and none of the placed.
    std::vector<bool> present(static_cast<size_t>(scenePickups_), false);
    for (const Ref<PickupController>& ref : pickups) {
        PickupController* p = ref.get();
        if (!p) continue;
        if (p->pickupId >= 0 && p->pickupId < scenePickups_) {
            present[static_cast<size_t>(p->pickupId)] = true;
        } else if (p->pickupId < 0) {
            const Transform& t = p->transform();
            view->RpcTo(actor, msg::kCreatePickup, p->pickupId, p->item.itemId, t.position(),
                        t.eulerAngles());
        }
    }
    for (int32_t id = 0; id < scenePickups_; ++id)
        if (!present[static_cast<size_t>(id)]) view->RpcTo(actor, msg::kDestroyPickup, id);
    partnerReturned.Raise(actor);
}

void GameController::OnEndGame() {
    if (auto* ads = ads::AdsClient::Of(device())) {
        if (ads->IsLoaded(ads::AdKind::RewardedVideo))
            ads->Show(ads::AdKind::RewardedVideo);
        else
            ads->Show(ads::AdKind::Interstitial);
    }
    // The lost connection sends this device back to "Menu", which reconnects.
    if (auto* net = net::NetClient::Of(device())) net->Disconnect();
}

// ---- pickups ----------------------------------------------------------------------------------

void GameController::CreatePickup(int32_t _id, int32_t itemId, Vector3 _pos, Vector3 _euler) {
    const Template* which = nullptr;
    for (const Template& t : pickupsPrefabs) {
        GameObject* proto = device().Prototype(t.name);
        auto* pc = proto ? proto->GetComponent<PickupController>() : nullptr;
        if (pc && pc->item.itemId == itemId) {
            which = &t;
            break;
        }
    }
    if (!which) return;
    GameObject* copy = scene().Instantiate(which->name, _pos, math::Euler(_euler),
                                           pickupParent ? &pickupParent->transform() : nullptr);
    if (!copy) return;
    auto* pickup = copy->GetComponent<PickupController>();
    if (!pickup) return;
    pickup->pickupId = _id;
    if (pickup->item.type == ItemType::Camera || pickup->item.type == ItemType::Trap)
        devicePlaced.Raise(copy->transform(), pickup->item.type);
    pickup->SetColliderEnabled(true);
    if (pickup->item.type == ItemType::Camera) cams.emplace_back(copy);
    pickups.emplace_back(pickup);
}

void GameController::DestroyPickup(int32_t id) {
    // Whether the last entry the walk looked at was live (and so did not have the id).
    bool lastWasLive = false;
    for (size_t i = 0; i < pickups.size();) {
        PickupController* p = pickups[i].get();
        if (!p) {
            pickups.erase(pickups.begin() + static_cast<std::ptrdiff_t>(i));
            lastWasLive = false;
            continue;
        }
        if (p->pickupId != id) {
            lastWasLive = true;
            ++i;
            continue;
        }
        if (p->item.type == ItemType::Camera) {
            for (size_t k = 0; k < cams.size(); ++k) {
                GameObject* cam = cams[k].get();
                auto* camPickup = cam ? cam->GetComponent<PickupController>() : nullptr;
                if (!camPickup || camPickup->pickupId != id) continue;
                cameraLeaving.Raise(static_cast<int32_t>(k));
                cams.erase(cams.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
        }
        scene().Destroy(p->gameObject());
        pickups.erase(pickups.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
    // Reported only when the walk ended on a live entry: a registry whose last entry was
    // already gone ends the walk quietly.
    if (lastWasLive) log().Error("pickup with id: " + std::to_string(id) + " not found!");
}

// ---- chat -------------------------------------------------------------------------------------

void GameController::OnSendMessage() {
    if (!chatField) return;
    const std::string text = chatField->text;
    if (!text.empty() && text != " ") {
        auto* view = gameObject().GetComponent<net::NetworkView>();
        auto* net = net::NetClient::Of(device());
        if (view)
            view->RPC(msg::kOnGetMessage, net::Target::All, text,
                      net ? net->nickName() : std::string());
    }
    chatField->text.clear();
}

void GameController::OnGetMessage(std::string message, std::string nickSender) {
    if (!chatArea || !messagePrefab.valid()) return;
    GameObject* line = scene().Instantiate(messagePrefab.name, chatArea->transform());
    if (!line) return;
    // What the players typed is shown as typed: markup in it cannot restyle the HUD.
    if (auto* text = line->GetComponentInChildren<ui::Text>(true))
        text->text = "<color=orange>" + ui::EscapeRichText(nickSender) +
                     "</color>: " + ui::EscapeRichText(message);
}

// ---- adverts ----------------------------------------------------------------------------------

Routine GameController::AdSpawner() {
    if (adTime) adTime->text = " ";
    adReady = false;
    const int wait = 220 - 100 * static_cast<int>(std::floor(creatureBarShown));
    for (int i = 0; i < wait; ++i) co_await Seconds{1};

    auto* ads = ads::AdsClient::Of(device());
    while (!ads || !ads->IsLoaded(ads::AdKind::Interstitial)) {
        co_await Seconds{1};
        ads = ads::AdsClient::Of(device());
    }
    adReady = true;
    for (int n = 5; n >= 1; --n) {
        if (adTime) adTime->text = "Advertisement after " + std::to_string(n) + " seconds";
        co_await Seconds{1};
    }
    if (auto* shown = ads::AdsClient::Of(device())) shown->Show(ads::AdKind::Interstitial);
    log().Debug("+");
    StartRoutine(AdSpawner());
}

}  // namespace vz
