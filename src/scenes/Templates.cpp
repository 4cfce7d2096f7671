// Every template of the match: the player, the animals and the creature, one pickup per kind,
// the chat line and the minimap markers.
#include <map>
#include <mutex>

#include "creature/AnimalController.h"
#include "creature/ContactRelay.h"
#include "environment/flarebullet.h"
#include "match/AnimatorNames.h"
#include "match/GameController.h"
#include "match/GameLayers.h"
#include "match/GarbageDestroyer.h"
#include "match/NetMessages.h"
#include "match/PickupController.h"
#include "match/TrapDelay.h"
#include "platform/animation/Animator.h"
#include "platform/animation/AnimatorController.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/Synth.h"
#include "platform/engine/Content.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/input/CameraLook.h"
#include "platform/input/FirstPersonInput.h"
#include "platform/input/Footsteps.h"
#include "platform/input/MovementController.h"
#include "platform/navigation/NavAgent.h"
#include "platform/navigation/NavObstacle.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Layers.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiBuild.h"
#include "player/CapsuleMotor.h"
#include "player/HandsRefer.h"
#include "player/PlayerController.h"
#include "player/StepSounds.h"
#include "scenes/CreatureSounds.h"
#include "scenes/GameContent.h"
#include "scenes/GameData.h"
#include "scenes/ModelAnimation.h"
#include "scenes/Models.h"
#include "scenes/Shapes.h"
#include "scenes/Sounds.h"

namespace vz::scenes {

namespace {

// ---- animator graphs: the parameters the game sets, one resting state each ---------------------
// The clips and transitions of the player, hands and animals grow with their behaviour; the
// parameter names are the templates' contract and fixed here.

/// The parameters an animator's observed state carries, in this order on both devices.
std::vector<std::string> Synced(std::initializer_list<std::string_view> names) {
    return {names.begin(), names.end()};
}

/// A clip of `length` seconds that does not loop.
anim::ClipPtr EventClip(const char* name, float length) {
    return std::make_shared<anim::AnimationClip>(name, length, false);
}

/// The same with one event that calls `method` at `at` seconds.
anim::ClipPtr EventClip(const char* name, float length, anim::EventName method, float at) {
    auto clip = std::make_shared<anim::AnimationClip>(name, length, false);
    clip->events.push_back({at, method.str()});
    return clip;
}

/// The third-person body. Knock and Die lay it down; Shot and Reload play the weapon moves.
/// On the partner's copy the shot's firing moment shows the muzzle flash (ShotForFriend);
/// on the owning copy that event does nothing.
anim::ControllerPtr PlayerBodyGraph() {
    static const auto g = [] {
        auto c = std::make_shared<anim::AnimatorController>("PlayerBody");
        c->AddBool(animator::kKnock)
            .AddBool(animator::kDie)
            .AddBool(animator::kShot)
            .AddBool(animator::kReload)
            .AddInteger(animator::kType);
        const int idle =
            c->AddState("Idle", std::make_shared<anim::AnimationClip>("Idle", 1.0f, true));
        const int shot = c->AddState(animator::kShotState,
                                     EventClip("BodyShot", 0.4f, animator::kShotForFriend, 0.15f));
        const int reload = c->AddState(animator::kReloadState, EventClip("BodyReload", 1.2f));
        const int knock = c->AddState(animator::kKnockState, EventClip("Knock", 0.8f));
        const int die = c->AddState(animator::kDieState, EventClip("Die", 1.2f));
        c->AddAnyStateTransition(die).When(animator::kDie, true).FadeOver(0.1f);
        c->AddTransition(idle, knock).When(animator::kKnock, true).FadeOver(0.1f);
        c->AddTransition(shot, knock).When(animator::kKnock, true);
        c->AddTransition(reload, knock).When(animator::kKnock, true);
        c->AddTransition(knock, idle).When(animator::kKnock, false).FadeOver(0.2f);
        c->AddTransition(idle, shot).When(animator::kShot, true).When(animator::kKnock, false);
        c->AddTransition(shot, idle).When(animator::kShot, false).FadeOver(0.1f);
        c->AddTransition(idle, reload).When(animator::kReload, true).When(animator::kKnock, false);
        c->AddTransition(reload, idle).When(animator::kReload, false).FadeOver(0.1f);
        return anim::ControllerPtr(c);
    }();
    return g;
}

/// The first-person hands, one animator for whichever rig is shown. The shot fires at its
/// firing moment and the reload at its end, each once per pass (the clips do not loop); the
/// player frees the hands (Shot/Reload false) and the graph goes back to Idle.
anim::ControllerPtr HandsGraph() {
    static const auto g = [] {
        auto c = std::make_shared<anim::AnimatorController>("Hands");
        c->AddInteger(animator::kType).AddBool(animator::kShot).AddBool(animator::kReload);
        const int idle =
            c->AddState("Idle", std::make_shared<anim::AnimationClip>("Idle", 1.0f, true));
        const int shot = c->AddState(animator::kShotState,
                                     EventClip("HandsShot", 0.4f, animator::kShotEvent, 0.1f));
        const int reload = c->AddState(
            animator::kReloadState, EventClip("HandsReload", 1.2f, animator::kReloadEvent, 1.2f));
        c->AddTransition(idle, shot).When(animator::kShot, true);
        c->AddTransition(shot, idle).When(animator::kShot, false).FadeOver(0.1f);
        c->AddTransition(idle, reload).When(animator::kReload, true);
        c->AddTransition(reload, idle).When(animator::kReload, false).FadeOver(0.1f);
        return anim::ControllerPtr(c);
    }();
    return g;
}

/// Idle, walk, run, two bites and death. Each bite calls OnAttack at its moment of contact.
anim::ControllerPtr AnimalGraph() {
    static const auto g = [] {
        auto c = std::make_shared<anim::AnimatorController>("Animal");
        c->AddBool(animator::kWalk)
            .AddBool(animator::kRun)
            .AddBool(animator::kAttack)
            .AddInteger(animator::kAttackType)
            .AddBool(animator::kDead);
        const int idle =
            c->AddState("Idle", std::make_shared<anim::AnimationClip>("Idle", 1.0f, true));
        const int walk =
            c->AddState("Walk", std::make_shared<anim::AnimationClip>("Walk", 0.8f, true));
        const int run = c->AddState(animator::kRunState,
                                    std::make_shared<anim::AnimationClip>("Run", 0.5f, true));
        int bites[2];
        for (int type = 0; type < 2; ++type) {
            auto clip = std::make_shared<anim::AnimationClip>(type == 0 ? "Bite" : "Swipe",
                                                              type == 0 ? 0.8f : 0.6f, false);
            clip->events.push_back({clip->length * 0.5f, animator::kOnAttack.str()});
            bites[type] =
                c->AddState(type == 0 ? animator::kBiteState : animator::kSwipeState, clip);
        }
        const int dead = c->AddState(animator::kDeadState,
                                     std::make_shared<anim::AnimationClip>("Dead", 1.0f, false));
        c->AddAnyStateTransition(dead).When(animator::kDead, true).FadeOver(0.2f);
        for (int from : {idle, walk, run})
            for (int type = 0; type < 2; ++type)
                c->AddTransition(from, bites[type])
                    .When(animator::kAttack, true)
                    .WhenEquals(animator::kAttackType, type)
                    .FadeOver(0.1f);
        c->AddTransition(idle, run).When(animator::kRun, true).FadeOver(0.2f);
        c->AddTransition(idle, walk).When(animator::kWalk, true).FadeOver(0.2f);
        c->AddTransition(walk, run).When(animator::kRun, true).FadeOver(0.2f);
        c->AddTransition(walk, idle).When(animator::kWalk, false).FadeOver(0.2f);
        c->AddTransition(run, walk)
            .When(animator::kRun, false)
            .When(animator::kWalk, true)
            .FadeOver(0.2f);
        c->AddTransition(run, idle)
            .When(animator::kRun, false)
            .When(animator::kWalk, false)
            .FadeOver(0.2f);
        for (int bite : bites) c->AddTransition(bite, idle).ExitAt(1).FadeOver(0.1f);
        return anim::ControllerPtr(c);
    }();
    return g;
}

anim::ControllerPtr TrapGraph() {
    static const auto g = [] {
        auto c = std::make_shared<anim::AnimatorController>("Trap");
        c->AddTrigger(animator::kLock);
        c->AddState("Idle", std::make_shared<anim::AnimationClip>("Idle", 1.0f, true));
        return anim::ControllerPtr(c);
    }();
    return g;
}

// ---- pickups -----------------------------------------------------------------------------------

void BuildPickup(GameObject& root, const PickupKind& kind) {
    root.tag = msg::tag::kPickup;
    auto& collider = root.AddComponent<physics::BoxCollider>(kind.size + Vector3(0.2f),
                                                             Vector3(0, kind.size.y / 2, 0));
    collider.SetEnabled(false);  // switched on when the pickup goes live
    auto& pickup = root.AddComponent<PickupController>();
    pickup.item.itemId = kind.itemId;
    pickup.item.type = kind.type;
    pickup.item.itemName = kind.itemName;
    pickup.item.value = kind.value;
    pickup.item.number = 1;
    AddItemModel(root, kind.type, kind.size);
    if (kind.type == ItemType::Camera) {
        // The placed camera's own view, switched on by the HUD's camera viewer.
        GameObject& eye = root.scene().CreateObject("CameraView", &root.transform());
        eye.transform().SetLocalPosition({0, 0.3f, 0.2f});
        auto& camera = eye.AddComponent<render::Camera>();
        camera.layerCullDistances = {};
        camera.SetEnabled(false);
        eye.AddComponent<audio::AudioListener>().SetEnabled(false);
    }
    if (kind.type == ItemType::Trap) {
        auto& obstacle = root.AddComponent<nav::NavObstacle>();
        obstacle.radius = 0.6f;
        obstacle.height = 0.4f;
        root.AddComponent<TrapDelay>();
        root.AddComponent<anim::Animator>(TrapGraph());
    }
}

// ---- animals -----------------------------------------------------------------------------------

/// Growls for a new grudge and the bite's snap, a little lower for bigger animals. Synthesised
/// once per kind and process: the clips never change, and making them cost a spawn ~0.5 ms.
std::vector<std::shared_ptr<const audio::AudioClip>> AnimalClips(const AnimalKind& kind) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, float>,
                    std::vector<std::shared_ptr<const audio::AudioClip>>>
        made;
    const std::lock_guard lock(mutex);
    auto& clips = made[{kind.templateName, kind.size.y}];
    if (clips.empty()) clips = sounds::AnimalVoice(kind.templateName, kind.size.y);
    return clips;
}

void BuildAnimal(GameObject& root, const AnimalKind& kind, const GameData& data) {
    root.tag = kind.tag;
    auto& view = root.AddComponent<net::NetworkView>();
    const float radius = std::max(kind.size.x, kind.size.z) / 2;
    const Vector3 middle(0, kind.size.y / 2, 0);
    auto& mainCollider = root.AddComponent<physics::CapsuleCollider>(radius, kind.size.y, middle);
    // Meets traps and bait a little beyond the body: a sphere low on the ground, on its own child
    // on the layer the rifle's ray and the interaction probe pass through. (A capsule as tall as
    // the body, down to the ground, made the contact tests cost twice the rest of the frame.)
    GameObject& senses = root.scene().CreateObject("Senses", &root.transform());
    senses.SetLayer(layer::kGameplayIgnored);
    const float reach = radius + 0.6f;
    auto& trigger =
        senses.AddComponent<physics::SphereCollider>(reach, Vector3(0, reach + 0.1f, 0));
    trigger.SetTrigger(true);
    senses.AddComponent<ContactRelay>();
    // The carcass lies flat.
    auto& deadCollider = root.AddComponent<physics::BoxCollider>(
        Vector3(kind.size.x, kind.size.y * 0.4f, kind.size.z), Vector3(0, kind.size.y * 0.2f, 0));
    deadCollider.SetEnabled(false);
    auto& agent = root.AddComponent<nav::NavAgent>();
    agent.speed = kind.speed;
    agent.radius = std::min(radius, 1.5f);
    agent.height = kind.size.y;
    // A herd of 96 around the players is the crowd's heaviest load: a coarser last refinement
    // of the dodge is hard to tell from the finest and samples a third fewer velocities.
    agent.avoidance = nav::NavAvoidance::Good;
    auto& animator = root.AddComponent<anim::Animator>(AnimalGraph());
    // The master client's decisions animate the other device's copy too.
    view.ObserveAnimator(animator,
                         Synced({animator::kWalk.name, animator::kRun.name, animator::kAttack.name,
                                 animator::kAttackType.name, animator::kDead.name}));
    auto& voice = root.AddComponent<audio::AudioSource>();
    voice.spatialBlend = 1;
    voice.maxDistance = 80;
    auto& animal = root.AddComponent<AnimalController>();
    animal.predator = kind.predator;
    animal.bigfoot = kind.bigfoot;
    animal.walkSpeed = kind.speed;
    animal.runSpeed = kind.runSpeed;
    animal.currHp = kind.hp;
    animal.attackDamage = kind.attackDamage;
    animal.echoRadius = kind.echoRadius;
    animal.echoDelay = 1;
    // Bites reach from just ahead of the snout.
    animal.attackHight = kind.size.y * 0.4f;
    animal.attackRange = kind.size.z / 2 + 0.4f;
    animal.attackRadius = std::max(0.8f, radius + 0.3f);
    animal.distanceToTarget = kind.size.z / 2 + 1.2f;
    agent.stoppingDistance = animal.distanceToTarget * 0.4f;
    animal.mainCollider = &mainCollider;
    animal.contactTrigger = &trigger;
    animal.deadCollider = &deadCollider;
    animal.fxs = AnimalClips(kind);
    // The carcass yields what a meat pickup does.
    animal.meat.type = ItemType::Meat;
    animal.meat.itemName = "meat";
    animal.meat.number = 1;
    for (const PickupKind& p : data.pickups)
        if (p.type == ItemType::Meat) {
            animal.meat.itemId = p.itemId;
            animal.meat.itemName = p.itemName;
        }
    AddAnimalModel(root, kind.templateName, kind.size, kind.color);
    if (kind.bigfoot) {
        // Heard through the fog and the dark: steps and breath from where it is, 60 m out.
        auto& sounds = root.AddComponent<CreatureSounds>();
        sounds.animal = &animal;
        sounds.motion = root.GetComponentInChildren<ModelAnimation>();
        for (render::Renderer* r : root.GetComponentsInChildren<render::Renderer>(true))
            if (r->gameObject().name == "Torso") sounds.body = r;
        for (bool loop : {false, true}) {
            GameObject& o = root.scene().CreateObject(loop ? "Breath" : "Steps", &root.transform());
            o.transform().SetLocalPosition({0, kind.size.y * (loop ? 0.8f : 0.1f), 0});
            auto& s = o.AddComponent<audio::AudioSource>(loop ? sounds::CreatureBreath() : nullptr,
                                                         loop ? 0.7f : 0.9f, loop);
            s.spatialBlend = 1;
            s.minDistance = 3;
            s.maxDistance = 60;
            (loop ? sounds.breath : sounds.steps) = &s;
        }
    }
}

// ---- the player --------------------------------------------------------------------------------

/// Soft thuds on leaves: low-passed noise, a different seed for each foot.
const std::vector<std::shared_ptr<const audio::AudioClip>>& StepClips() { return sounds::Steps(); }

using Clips = std::vector<std::shared_ptr<const audio::AudioClip>>;

/// 0: picking something up, 1: falling to the ground, 2: the creature waking nearby.
const Clips& PlayerFxClips() {
    static const Clips clips{sounds::PickUp(), sounds::Fall(), sounds::CreatureWakes()};
    return clips;
}

/// A grunt per hit; one is picked at random.
const Clips& HurtClips() { return sounds::Hurt(); }

audio::AudioClipPtr RifleShotClip() { return sounds::RifleShot(); }

audio::AudioClipPtr FlareShotClip() { return sounds::FlareShot(); }

audio::AudioClipPtr ReloadClip() { return sounds::Reload(); }

audio::AudioClipPtr FlareBurningClip() { return sounds::FlareBurning(); }

/// Lights its object's light for the frame it appears in only: a shot's flash of light.
class OneFrameLight : public Component {
  public:
    void LateUpdate() override {
        // The first LateUpdate comes before the frame that shows the light; the next after it.
        if (++frames_ < 2) return;
        if (auto* light = gameObject().GetComponent<render::Light>()) light->SetEnabled(false);
        SetEnabled(false);
    }

  private:
    int frames_ = 0;
};

/// A short flash at a muzzle: crossed flame cards and a light for one frame; it clears itself
/// away.
void BuildMuzzleFlash(GameObject& root, float size) {
    auto& light = root.AddComponent<render::Light>();
    light.type = render::LightType::Point;
    light.color = Color(1, 0.8f, 0.4f, 1);
    light.intensity = 2.5f;
    light.range = 10;
    root.AddComponent<OneFrameLight>();
    AddMuzzleFlashModel(root, size);
    root.AddComponent<GarbageDestroyer>().delay = 0.08f;
}

/// The burning flare: a light, its hiss and a body that flies from the launch impulse.
void BuildFlare(GameObject& root) {
    root.SetLayer(layer::kGameplayIgnored);  // no shield against the rifle's ray
    root.AddComponent<net::NetworkView>();
    root.AddComponent<physics::SphereCollider>(0.06f);
    auto& body = root.AddComponent<physics::Rigidbody>(0.2f);
    body.SetDrag(0.1f, 0.5f);
    auto& light = root.AddComponent<render::Light>();
    light.type = render::LightType::Point;
    light.color = Color(1, 0.35f, 0.25f, 1);
    light.intensity = 3;
    light.range = 60;
    root.AddComponent<audio::AudioSource>();
    auto& flare = root.AddComponent<flarebullet>();
    flare.flareBurningSound = FlareBurningClip();
    // The match keeps the newest flare burning on this device: its light holds the fog back.
    flare.lit.Subscribe(flare, [&flare] {
        if (GameController* game = FindGameController(flare.scene()))
            game->flare = &flare.gameObject();
    });
    AddFlareModel(root);
}

void BuildPlayer(GameObject& root, const GameData& data) {
    Scene& scene = root.scene();
    root.tag = msg::tag::kPlayer;
    root.SetLayer(layer::kGameplayIgnored);  // the local rays pass through the player's own body
    root.AddComponent<net::NetworkView>();
    root.AddComponent<physics::CharacterController>(0.4f, 1.8f, Vector3(0, 0.9f, 0));
    root.AddComponent<CapsuleMotor>();
    root.AddComponent<input::FirstPersonInput>();
    root.AddComponent<input::MovementController>();
    auto& look = root.AddComponent<input::CameraLook>();
    root.AddComponent<input::Footsteps>();
    auto& bodyAnimator = root.AddComponent<anim::Animator>(PlayerBodyGraph());
    root.GetComponent<net::NetworkView>()->ObserveAnimator(
        bodyAnimator, Synced({animator::kType.name, animator::kShot.name, animator::kReload.name,
                              animator::kKnock.name, animator::kDie.name}));
    auto& body = root.AddComponent<audio::AudioSource>();
    auto& steps = root.AddComponent<StepSounds>();
    steps.source = &body;
    steps.clips = StepClips();
    steps.earthClips = sounds::EarthSteps();
    steps.rockClips = sounds::RockSteps();
    auto& player = root.AddComponent<PlayerController>();
    // Every device's animals must know who is down: the owner's down state travels with it.
    player.ObserveDownState(*root.GetComponent<net::NetworkView>());
    player.audioSource = &body;
    player.fxs = PlayerFxClips();
    player.hits = HurtClips();
    player.muzzleRifle = Template{"muzzleRifle"};
    player.muzzleRifleForFriend = Template{"muzzleRifleForFriend"};

    // First child: the first-person rig. The partner's copy destroys it.
    GameObject& rig = scene.CreateObject("FirstPersonRig", &root.transform());
    rig.transform().SetLocalPosition({0, 1.6f, 0});
    player.playerHead = &rig;
    GameObject& eye = scene.CreateObject("PlayerCamera", &rig.transform());
    auto& camera = eye.AddComponent<render::Camera>();
    camera.farClipPlane = 400;
    player.playerCamera = &camera;
    look.pitchTarget = &eye;
    eye.AddComponent<audio::AudioListener>();
    auto& torch = eye.AddComponent<render::Light>();
    torch.type = render::LightType::Spot;
    torch.range = 30;
    torch.spotAngle = 50;
    // Held up beside the head in the right hand, over the hands it lights: what the beam
    // throws a shadow from shows beside it.
    torch.shadows = true;
    torch.localOffset = {0.25f, -0.08f, 0.1f};
    torch.SetEnabled(false);
    eye.AddComponent<physics::BoxCollider>(Vector3(0.3f)).SetEnabled(false);
    auto& fallen = eye.AddComponent<nav::NavObstacle>();
    fallen.radius = 0.4f;
    fallen.SetEnabled(false);
    auto& handsSound = eye.AddComponent<audio::AudioSource>();
    player.audioSourceForHands = &handsSound;
    // One animator for both rigs: it sits on their parent, which stays active, so the shot and
    // reload events fire whichever rig is shown.
    GameObject& handsRoot = scene.CreateObject("Hands", &eye.transform());
    player.handsAnimator = &handsRoot.AddComponent<anim::Animator>(HandsGraph());
    handsRoot.AddComponent<HandsRefer>();
    handsRoot.AddComponent<ModelAnimation>().rig = ModelAnimation::Rig::Hands;
    for (int id = 0; id < 2; ++id) {
        GameObject& hands =
            scene.CreateObject(id == 0 ? "Hands0" : "Hands1", &handsRoot.transform());
        AddArmsModel(hands, id);
        hands.SetActive(false);
        player.hands.emplace_back(&hands);
    }
    GameObject& flareBarrel = scene.CreateObject("FlareBarrel", &eye.transform());
    flareBarrel.transform().SetLocalPosition({0.2f, -0.2f, 0.8f});
    player.flareBarrel = &flareBarrel;
    GameObject& rifleBarrel = scene.CreateObject("RifleBarrel", &eye.transform());
    rifleBarrel.transform().SetLocalPosition({0.2f, -0.2f, 1.0f});
    player.rifleBarrel = &rifleBarrel;

    // The two third-person bodies; the partner's copy shows the one of its model.
    for (int id = 0; id < 2; ++id) {
        GameObject& character =
            scene.CreateObject(id == 0 ? "Character0" : "Character1", &root.transform());
        character.AddComponent<anim::Animator>(PlayerBodyGraph());
        AddCharacterModel(character, id);
        character.SetActive(false);
        player.characters.emplace_back(&character);
    }

    // Lying on the ground, the player rests on this instead of the capsule.
    auto& substitute = root.AddComponent<physics::CapsuleCollider>(0.3f, 1.6f, Vector3(0, 0.3f, 0));
    substitute.SetEnabled(false);
    player.ccSimulator = &substitute;

    player.inventory = data.inventory;
    // What each entry looks like: in the local player's hands, and on either body for the partner.
    for (size_t i = 0; i < player.inventory.size(); ++i) {
        Item& item = player.inventory[i];
        GameObject& held = AddHeldItemModel(handsRoot, ("Held" + std::to_string(i)).c_str(),
                                            static_cast<int>(i), item.type);
        held.SetActive(false);
        item.go = &held;
        item.goForFriend.clear();
        for (size_t id = 0; id < player.characters.size(); ++id) {
            GameObject& carried =
                AddCarriedItemModel(*player.characters[id], ("Carried" + std::to_string(i)).c_str(),
                                    static_cast<int>(i), item.type);
            carried.SetActive(false);
            item.goForFriend.emplace_back(&carried);
        }
        if (i == 0) item.fx = {RifleShotClip(), ReloadClip()};
        if (i == 1) item.fx = {FlareShotClip(), ReloadClip()};
    }
}

}  // namespace

const std::vector<std::string>& PickupTemplateNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& k : GameData::Defaults().pickups) v.push_back(k.templateName);
        return v;
    }();
    return names;
}

const std::vector<std::string>& OrdinaryAnimalTemplateNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& k : GameData::Defaults().animals)
            if (!k.bigfoot) v.push_back(k.templateName);
        return v;
    }();
    return names;
}

void RegisterTemplates(Content& content, std::shared_ptr<const GameData> data) {
    if (!data) data = std::make_shared<const GameData>(GameData::Defaults());
    content.AddTemplate(std::string(msg::kPlayerTemplate),
                        [data](GameObject& root) { BuildPlayer(root, *data); });
    content.AddTemplate(std::string(msg::kFlareTemplate),
                        [](GameObject& root) { BuildFlare(root); });
    content.AddTemplate("muzzleRifle", [](GameObject& root) { BuildMuzzleFlash(root, 0.08f); });
    content.AddTemplate("muzzleRifleForFriend",
                        [](GameObject& root) { BuildMuzzleFlash(root, 0.15f); });
    for (const auto& kind : data->pickups)
        content.AddTemplate(kind.templateName,
                            [data, &kind](GameObject& root) { BuildPickup(root, kind); });
    for (const auto& kind : data->animals)
        content.AddTemplate(kind.templateName,
                            [data, &kind](GameObject& root) { BuildAnimal(root, kind, *data); });

    // One chat line; old lines clear themselves away.
    content.AddTemplate(std::string(kChatLineTemplate), [](GameObject& root) {
        auto& rect = root.AddComponent<ui::RectTransform>();
        rect.SetSizeDelta({520, 30});
        auto& text = root.AddComponent<ui::Text>();
        text.fontSize = 20;
        text.alignment = ui::Text::Alignment::MiddleLeft;
        root.AddComponent<GarbageDestroyer>().delay = 30;
    });
    // Minimap markers.
    const auto marker = [](Color color) {
        return [color](GameObject& root) {
            auto& rect = root.AddComponent<ui::RectTransform>();
            rect.SetSizeDelta({14, 14});
            root.AddComponent<ui::Image>().color = color;
        };
    };
    content.AddTemplate(std::string(kTrapIconTemplate), marker(Color(0.9f, 0.6f, 0.1f, 1)));
    content.AddTemplate(std::string(kCamIconTemplate), marker(Color(0.2f, 0.6f, 1.0f, 1)));
}

}  // namespace vz::scenes
