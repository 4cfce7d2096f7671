// Every template of the match: the player, the animals and the creature, one pickup per kind,
// the chat line and the minimap markers.
#include "scenes/GameContent.h"

#include "creature/AnimalController.h"
#include "match/GarbageDestroyer.h"
#include "match/PickupController.h"
#include "match/TrapDelay.h"
#include "platform/animation/Animator.h"
#include "platform/animation/AnimatorController.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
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
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiBuild.h"
#include "player/CapsuleMotor.h"
#include "player/PlayerController.h"
#include "player/StepSounds.h"
#include "platform/audio/Synth.h"
#include "scenes/GameData.h"
#include "scenes/Models.h"
#include "scenes/Shapes.h"

namespace vz::scenes {

namespace {

// ---- animator graphs: the parameters the game sets, one resting state each ---------------------
// The clips and transitions of the player, hands and animals grow with their behaviour; the
// parameter names are the templates' contract and fixed here.

anim::ControllerPtr Graph(const char* name, const std::vector<std::pair<const char*, anim::ParameterType>>& params) {
    auto c = std::make_shared<anim::AnimatorController>(name);
    for (const auto& [param, type] : params) {
        if (type == anim::ParameterType::Bool) c->AddBool(param);
        if (type == anim::ParameterType::Integer) c->AddInteger(param);
        if (type == anim::ParameterType::Trigger) c->AddTrigger(param);
    }
    c->AddState("Idle", std::make_shared<anim::AnimationClip>("Idle", 1.0f, true));
    return c;
}

anim::ControllerPtr PlayerBodyGraph() {
    static const auto g = Graph("PlayerBody", {{"Knock", anim::ParameterType::Bool},
                                               {"Die", anim::ParameterType::Bool},
                                               {"Shot", anim::ParameterType::Bool},
                                               {"Reload", anim::ParameterType::Bool},
                                               {"Type", anim::ParameterType::Integer}});
    return g;
}

anim::ControllerPtr HandsGraph() {
    static const auto g = Graph("Hands", {{"Type", anim::ParameterType::Integer},
                                          {"Shot", anim::ParameterType::Bool},
                                          {"Reload", anim::ParameterType::Bool}});
    return g;
}

anim::ControllerPtr AnimalGraph() {
    static const auto g = Graph("Animal", {{"walk", anim::ParameterType::Bool},
                                           {"run", anim::ParameterType::Bool},
                                           {"attack", anim::ParameterType::Bool},
                                           {"attackType", anim::ParameterType::Integer},
                                           {"dead", anim::ParameterType::Bool}});
    return g;
}

anim::ControllerPtr TrapGraph() {
    static const auto g = Graph("Trap", {{"Lock", anim::ParameterType::Trigger}});
    return g;
}

// ---- pickups -----------------------------------------------------------------------------------

void BuildPickup(GameObject& root, const PickupKind& kind) {
    root.tag = "Pickup";
    auto& collider = root.AddComponent<physics::BoxCollider>(kind.size + Vector3(0.2f), Vector3(0, kind.size.y / 2, 0));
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

void BuildAnimal(GameObject& root, const AnimalKind& kind) {
    root.tag = kind.tag;
    root.AddComponent<net::NetworkView>();
    const float radius = std::max(kind.size.x, kind.size.z) / 2;
    root.AddComponent<physics::CapsuleCollider>(radius, kind.size.y, Vector3(0, kind.size.y / 2, 0));
    auto& agent = root.AddComponent<nav::NavAgent>();
    agent.speed = kind.speed;
    agent.radius = std::min(radius, 1.5f);
    agent.height = kind.size.y;
    auto& animator = root.AddComponent<anim::Animator>(AnimalGraph());
    // The master client's decisions animate the other device's copy too.
    root.GetComponent<net::NetworkView>()->ObserveAnimator(animator, {"walk", "run", "attack", "attackType", "dead"});
    root.AddComponent<audio::AudioSource>();
    auto& animal = root.AddComponent<AnimalController>();
    animal.predator = kind.predator;
    animal.bigfoot = kind.bigfoot;
    AddAnimalModel(root, kind.templateName, kind.size, kind.color);
}

// ---- the player --------------------------------------------------------------------------------

/// Soft thuds on leaves: low-passed noise, a different seed for each foot.
const std::vector<std::shared_ptr<const audio::AudioClip>>& StepClips() {
    static const std::vector<std::shared_ptr<const audio::AudioClip>> clips = [] {
        std::vector<std::shared_ptr<const audio::AudioClip>> v;
        audio::Envelope e;
        e.decay = 18;
        for (uint32_t i = 0; i < 4; ++i) v.push_back(audio::Noise("step" + std::to_string(i), 0.14f, 100 + i, 900, 0.35f, e));
        return v;
    }();
    return clips;
}

void BuildPlayer(GameObject& root, const GameData& data) {
    Scene& scene = root.scene();
    root.tag = "Player";
    root.SetLayer(physics::kGameplayIgnoredLayer);  // the local rays pass through the player's own body
    root.AddComponent<net::NetworkView>();
    root.AddComponent<physics::CharacterController>(0.4f, 1.8f, Vector3(0, 0.9f, 0));
    root.AddComponent<CapsuleMotor>();
    root.AddComponent<input::FirstPersonInput>();
    root.AddComponent<input::MovementController>();
    auto& look = root.AddComponent<input::CameraLook>();
    root.AddComponent<input::Footsteps>();
    auto& bodyAnimator = root.AddComponent<anim::Animator>(PlayerBodyGraph());
    root.GetComponent<net::NetworkView>()->ObserveAnimator(bodyAnimator, {"Type", "Shot", "Reload", "Knock", "Die"});
    auto& body = root.AddComponent<audio::AudioSource>();
    auto& steps = root.AddComponent<StepSounds>();
    steps.source = &body;
    steps.clips = StepClips();
    auto& player = root.AddComponent<PlayerController>();
    player.audioSource = &body;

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
    torch.SetEnabled(false);
    eye.AddComponent<physics::BoxCollider>(Vector3(0.3f)).SetEnabled(false);
    auto& fallen = eye.AddComponent<nav::NavObstacle>();
    fallen.radius = 0.4f;
    fallen.SetEnabled(false);
    auto& handsSound = eye.AddComponent<audio::AudioSource>();
    player.audioSourceForHands = &handsSound;
    for (int id = 0; id < 2; ++id) {
        GameObject& hands = scene.CreateObject(id == 0 ? "Hands0" : "Hands1", &eye.transform());
        auto& animator = hands.AddComponent<anim::Animator>(HandsGraph());
        if (id == 0) player.handsAnimator = &animator;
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
        GameObject& character = scene.CreateObject(id == 0 ? "Character0" : "Character1", &root.transform());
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
    content.AddTemplate("Player", [data](GameObject& root) { BuildPlayer(root, *data); });
    for (const auto& kind : data->pickups)
        content.AddTemplate(kind.templateName, [data, &kind](GameObject& root) { BuildPickup(root, kind); });
    for (const auto& kind : data->animals)
        content.AddTemplate(kind.templateName, [data, &kind](GameObject& root) { BuildAnimal(root, kind); });

    // One chat line; old lines clear themselves away.
    content.AddTemplate("chatLine", [](GameObject& root) {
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
    content.AddTemplate("trapIcon", marker(Color(0.9f, 0.6f, 0.1f, 1)));
    content.AddTemplate("camIcon", marker(Color(0.2f, 0.6f, 1.0f, 1)));
}

}  // namespace vz::scenes
