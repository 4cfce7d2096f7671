// The match: creates the local player, waits for the partner, fades the loading overlay,
// numbers the scene's pickups, keeps the animals topped up on the master client, carries the
// chat and the advert timer, and is the hub every other component of "Game" reaches first.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "match/Item.h"
#include "match/KeptPlayer.h"
#include "platform/engine/Component.h"
#include "platform/engine/Content.h"
#include "platform/engine/Event.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/navigation/NavWorld.h"
#include "platform/net/NetListener.h"
#include "platform/net/RpcTable.h"

namespace vz::ui {
class InputField;
class RectTransform;
class CanvasGroup;
class Text;
}  // namespace vz::ui

namespace vz {

class MapController;
class CanvasController;
class MobileSkySystem;
class PlayerController;
class PickupController;

class GameController final : public Component, public net::RpcReceiver, public net::NetListener {
  public:
    GameController();

    Ref<MapController> mapController;
    Ref<CanvasController> cController;
    Ref<MobileSkySystem> skyController;
    Ref<ui::InputField> chatField;
    Ref<ui::RectTransform> chatArea;
    Template messagePrefab;
    /// Where the local player is created (its object's position and rotation).
    Ref<GameObject> spawnPoint;
    Ref<PlayerController> myPlayer;
    Ref<PlayerController> otherPlayer;
    /// Pickup templates, each with a PickupController and its own itemId.
    std::vector<Template> pickupsPrefabs;
    /// Pickups in the world; the scene lists its own in the same order on both devices.
    std::vector<Ref<PickupController>> pickups;
    Ref<GameObject> pickupParent;
    /// The newest flare started on this device.
    Ref<GameObject> flare;
    /// Placed security cameras, in the order they were added.
    std::vector<Ref<GameObject>> cams;
    std::vector<Template> animalPrefabs;
    /// Ordinary animals (not the creature) present on this device.
    int32_t countOfAnimals = 0;
    /// Ordinary animals the match holds at once; the scene sizes the crowd for them and the
    /// creature.
    int32_t maxAnimals = 192;
    Ref<ui::CanvasGroup> loader;
    /// The loader's words, and its way back to the menu (shown if the partner leaves before
    /// arriving).
    Ref<ui::Text> loaderText;
    Ref<GameObject> loaderLeave;
    Ref<GameObject> loadCamera;
    Ref<ui::Text> adTime;
    /// Set once the partner was seen; a scene that sets it does not wait for a partner.
    bool st = false;
    /// An interstitial is loaded and its countdown runs: creatures go into hiding.
    bool adReady = false;

    /// The creature's bar as the HUD shows it, 0..1 (the HUD writes it; the advert timer reads
    /// it: a full bar is an unhurt creature).
    float creatureBarShown = 1;

    // ---- what the HUD hears from the match -----------------------------------------------------
    /// The partner left the room.
    Event<> partnerLeft;
    /// A camera or trap now stands in the forest (placed on this device or by the partner).
    Event<Transform&, ItemType> devicePlaced;
    /// Entry `index` of `cams` is about to go: a viewer on it, or past it, moves.
    Event<int32_t> cameraLeaving;
    /// A player whose connection was lost is back (its actor), on the master's device: whatever
    /// changed in the forest meanwhile goes to it (the animals' health).
    Event<int32_t> partnerReturned;

    // ---- players who may come back (their connection was lost; the room keeps their seat) ---
    /// The partner's copy of a player whose object is going: kept by its owner's actor number.
    void KeepPlayer(int32_t actor, KeptPlayer kept) { keptPlayers_[actor] = std::move(kept); }
    /// What was kept of actor, taken (gone from here); none when nothing was.
    std::optional<KeptPlayer> TakeKeptPlayer(int32_t actor);
    /// The master's device saw actor's player come back: it is told the pickups taken and
    /// placed since its scene was built, and partnerReturned is raised.
    void PartnerReturned(int32_t actor);

    /// Tries one call of GetHidePoint makes before it gives up; the spawner tries again a second
    /// later.
    int hidePointTries = 32;

    // Remote calls (match view).
    void CreatePickup(int32_t _id, int32_t itemId, Vector3 _pos, Vector3 _euler);
    void DestroyPickup(int32_t id);
    void OnGetMessage(std::string message, std::string nickSender);

    // Bound to HUD controls.
    void OnSendMessage();
    void OnEndGame();

    /// A spawn point on the nav mesh 60–130 m out and more than 80 m from both players; none
    /// when no try found one (or there is no local player yet).
    std::optional<Vector3> GetHidePoint();
    /// Creates an ordinary animal of `which` at `point` over the network (master client only).
    /// Refused, with one information line, when the match holds `maxAnimals` already; nullptr
    /// then or when the network refuses.
    GameObject* SpawnAnimal(const Template& which, const Vector3& point);

    void RegisterRpcs(net::RpcTable& table) override;
    void OnEnable() override { net::Listen(*this, *this); }
    void Start() override;
    void Update() override;
    void OnPlayerLeft(int32_t actor) override;
    void OnDisconnected(net::DisconnectCause cause) override;

  private:
    /// Hands the crowd the points the animals can be seen from: both players and every placed
    /// camera, as far as any device's fog lets one see. The rest steer the cheap way.
    void TellCrowdWhereItIsSeen();
    Routine StartMatch();
    Routine AnimalSpawner();
    Routine AdSpawner();

    bool getPoint = false;
    std::map<int32_t, KeptPlayer> keptPlayers_;
    /// Pickups the scene itself placed (ids 0 .. n - 1), counted when they were numbered.
    int32_t scenePickups_ = 0;
    /// Animals this device created: they hold their crowd slots before they are counted at
    /// their start.
    std::vector<Ref<GameObject>> spawned_;
    std::vector<nav::NavViewpoint> viewpoints_;  // kept for its buffer
    float sinceFlare_ = 1e9f;                    // seconds since a flare was last present
};

/// A player the match holds, as the component it is: the match sits below the players and
/// reads only their place in the world. nullptr once the player is gone.
inline const Component* PlayerComponent(const Ref<PlayerController>& player) {
    return static_cast<const Component*>(player.object());
}

/// The match controller of the current scene: the GameController on the object tagged
/// "GameController", or nullptr.
GameController* FindGameController(Scene& scene);

}  // namespace vz
