// The "Game" scene: the forest with its colliders and nav mesh, the sky, the spawn point, the
// match controller and its match view, the HUD widgets the match writes into, the minimap, the
// scene's pickups spread over the forest, and the creature's way in.
#include <algorithm>
#include <memory>
#include <mutex>

#include "creature/CreatureEntrance.h"
#include "environment/MobileSkySystem.h"
#include "hud/CanvasController.h"
#include "hud/MapController.h"
#include "lobby/MenuController.h"
#include "match/Banner.h"
#include "match/CamSetting.h"
#include "match/GameController.h"
#include "match/NetMessages.h"
#include "match/PickupController.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Content.h"
#include "platform/engine/Device.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/navigation/ForestNavGeometry.h"
#include "platform/navigation/NavWorld.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/ForestColliders.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/RenderSettings.h"
#include "platform/terrain/Forest.h"
#include "platform/terrain/ForestGenerator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/VerticalLayout.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiBuild.h"
#include "protocol/TextLimits.h"
#include "scenes/GameContent.h"
#include "scenes/ForestVisuals.h"
#include "scenes/GameData.h"
#include "scenes/HudBuilder.h"
#include "scenes/HudLayout.h"
#include "scenes/KitBinding.h"
#include "platform/input/Joystick.h"
#include "platform/input/LookPad.h"
#include "scenes/UiKit.h"

namespace vz::scenes {

namespace {

/// The forest and its ground meshes are the same for every device of the process: made once.
struct SharedForest {
    explicit SharedForest(terrain::Forest f) : forest(std::move(f)), ground(BuildGroundChunks(forest)) {}
    terrain::Forest forest;
    std::vector<std::shared_ptr<const render::Mesh>> ground;
};

class ForestCache {
public:
    explicit ForestCache(terrain::TerrainDesc desc) : desc_(desc) {}
    std::shared_ptr<const SharedForest> Get() {
        std::call_once(once_, [this] {
            shared_ = std::make_shared<const SharedForest>(terrain::Generate(desc_));
        });
        return shared_;
    }

private:
    terrain::TerrainDesc desc_;
    std::once_flag once_;
    std::shared_ptr<const SharedForest> shared_;
};

Vector3 OnGround(const terrain::Forest& forest, float x, float z) { return {x, forest.ground.Height(x, z), z}; }

void BuildSky(Scene& scene, GameController& game) {
    GameObject& skyObject = scene.CreateObject("Sky");
    auto& sky = skyObject.AddComponent<MobileSkySystem>();
    game.skyController = &sky;
    GameObject& sun = scene.CreateObject("SunDirectLight", &skyObject.transform());
    sun.transform().SetEulerAngles({50, 30, 0});  // high in the sky, shining down and a little across
    sun.AddComponent<render::Light>().intensity = 1;
    GameObject& moon = scene.CreateObject("MoonDirectLight", &skyObject.transform());
    moon.transform().SetEulerAngles({40, 210, 0});
    auto& moonLight = moon.AddComponent<render::Light>();
    moonLight.color = Color(0.55f, 0.6f, 0.8f, 1);
    moonLight.intensity = 0.3f;
    moonLight.SetEnabled(false);  // the cycle starts at day
    sky.moonDirectLight = &moon;

    auto& settings = render::RenderSettings::Of(scene);
    settings.fog = true;
    settings.fogStartDistance = 10;
    settings.fogEndDistance = 120;
    settings.fogColor = Color(0.55f, 0.6f, 0.62f, 1);
}

/// The scene's own pickups: one of every kind on each ring around the spawn point, on the
/// ground. Same data and seed, same places, same order, so the ids agree on both devices.
void PlacePickups(Scene& scene, GameController& game, const terrain::Forest& forest, const GameData& data) {
    std::vector<std::string> names;
    for (const auto& k : data.pickups) names.push_back(k.templateName);
    const Vector3 centre = forest.spawnPoint;
    const std::vector<float>& rings = data.pickupRings;
    for (float ring : rings) {
        for (size_t k = 0; k < names.size(); ++k) {
            const float angle = glm::two_pi<float>() * (static_cast<float>(k) + 0.37f * ring) / names.size();
            const float x = centre.x + ring * std::cos(angle);
            const float z = centre.z + ring * std::sin(angle);
            if (x < forest.ground.minX() + 5 || x > forest.ground.maxX() - 5 || z < forest.ground.minZ() + 5 ||
                z > forest.ground.maxZ() - 5)
                continue;
            GameObject* o = scene.Instantiate(names[k], OnGround(forest, x, z), math::Identity(),
                                              game.pickupParent ? &game.pickupParent->transform() : nullptr);
            if (!o) continue;
            auto* pickup = o->GetComponent<PickupController>();
            pickup->SetColliderEnabled(true);
            game.pickups.emplace_back(pickup);
        }
    }
}

void BuildGameScene(Scene& scene, const SharedForest& shared, const GameData& data, const HudLayout& layout,
                    const std::vector<std::string>& dataErrors) {
    for (const auto& line : dataErrors) scene.device().log().Error(line);
    const terrain::Forest& forest = shared.forest;
    scene.AddSystem<net::NetworkScene>();

    // The world: colliders, then the nav mesh over the same ground and trunks.
    const physics::ForestObjects objects = physics::AddForestColliders(scene, forest);
    AddForestVisuals(scene, forest, objects, shared.ground);
    nav::AddForestNavWorld(scene, forest);

    // The match controller and its match view.
    GameObject& controllerObject = scene.CreateObject("GameController");
    controllerObject.tag = "GameController";
    auto& view = controllerObject.AddComponent<net::NetworkView>();
    view.viewId = kMatchViewId;
    view.ownerId = 0;
    view.syncTransform = false;
    controllerObject.AddComponent<audio::AudioSource>();
    auto& game = controllerObject.AddComponent<GameController>();
    controllerObject.AddComponent<CreatureEntrance>();

    GameObject& spawn = scene.CreateObject("SpawnPoint");
    spawn.transform().SetPosition(forest.spawnPoint + Vector3(0, 0.05f, 0));
    game.spawnPoint = &spawn;
    game.pickupParent = &scene.CreateObject("Pickups");
    // A kind whose template is not there is named in the log and left out, so the match still
    // runs without it instead of failing on every spawn.
    const std::vector<std::string> missing = MissingTemplates(scene.device().content(), data);
    for (const auto& name : missing) scene.device().log().Error("Game: no template \"" + name + "\"");
    const auto present = [&](const std::string& name) { return std::find(missing.begin(), missing.end(), name) == missing.end(); };
    for (const auto& kind : data.pickups)
        if (present(kind.templateName)) game.pickupsPrefabs.push_back(Template{kind.templateName});
    for (const auto& kind : data.animals)
        if (!kind.bigfoot && present(kind.templateName)) game.animalPrefabs.push_back(Template{kind.templateName});

    // A camera over the clearing while the overlay is up.
    GameObject& loadCamera = scene.CreateObject("LoadCamera");
    loadCamera.transform().SetPosition(forest.spawnPoint + Vector3(0, 30, -40));
    loadCamera.transform().LookAt(forest.spawnPoint);
    // A scene reference only: the local player's camera is the one that draws.
    loadCamera.AddComponent<render::Camera>().SetEnabled(false);
    loadCamera.AddComponent<CamSetting>();
    game.loadCamera = &loadCamera;

    BuildSky(scene, game);
    BuildHud(scene, game, data, layout);
    BuildMinimap(scene, game, layout, forest.ground.maxX(), forest.ground.maxZ());
    PlacePickups(scene, game, forest, data);
}

}  // namespace

std::vector<std::string> TemplatesNamedBy(const GameData& data) {
    std::vector<std::string> names{std::string(msg::kPlayerTemplate), std::string(msg::kFlareTemplate)};
    for (const auto& kind : data.pickups) names.push_back(kind.templateName);
    for (const auto& kind : data.animals) names.push_back(kind.templateName);
    for (std::string_view n : {kChatLineTemplate, kTrapIconTemplate, kCamIconTemplate}) names.emplace_back(n);
    return names;
}

std::vector<std::string> MissingTemplates(const Content& content, const GameData& data) {
    std::vector<std::string> missing;
    for (auto& name : TemplatesNamedBy(data))
        if (!content.FindTemplate(name)) missing.push_back(std::move(name));
    return missing;
}

void RegisterGameContent(Content& content, const GameOptions& options) {
    auto errors = std::make_shared<std::vector<std::string>>();
    auto data = std::make_shared<GameData>(options.readDataFile ? GameData::Load(*errors) : GameData::Defaults());
    auto layout = std::make_shared<const HudLayout>(options.readDataFile ? HudLayout::Load(*errors) : HudLayout::Defaults());
    if (options.terrain) data->forest = *options.terrain;
    if (options.forestSeed) data->forest.seed = *options.forestSeed;
    std::shared_ptr<const GameData> shared = data;
    auto cache = std::make_shared<ForestCache>(data->forest);
    content.AddScene("Menu", [shared](Scene& scene) { BuildMenuScene(scene, *shared); });
    content.AddScene("Game", [cache, shared, layout, errors](Scene& scene) {
        BuildGameScene(scene, *cache->Get(), *shared, *layout, *errors);
    });
    RegisterTemplates(content, shared);
}

}  // namespace vz::scenes
