// The "Game" scene: the forest with its colliders and nav mesh, the sky, the spawn point, the
// match controller and its match view, the HUD widgets the match writes into, the minimap, the
// scene's pickups spread over the forest, and the creature's way in.
#include <algorithm>
#include <atomic>
#include <filesystem>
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
#include "match/SceneNames.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/Synth.h"
#include "platform/engine/Content.h"
#include "platform/engine/Device.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/input/Joystick.h"
#include "platform/input/LookPad.h"
#include "platform/navigation/ForestNavGeometry.h"
#include "platform/navigation/NavTileCache.h"
#include "platform/navigation/NavWorld.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/ForestColliders.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/terrain/Forest.h"
#include "platform/terrain/ForestGenerator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiBuild.h"
#include "platform/ui/VerticalLayout.h"
#include "protocol/TextLimits.h"
#include "scenes/ForestVisuals.h"
#include "scenes/GameContent.h"
#include "scenes/GameData.h"
#include "scenes/HitFeedback.h"
#include "scenes/HudBuilder.h"
#include "scenes/HudLayout.h"
#include "scenes/KitBinding.h"
#include "scenes/Models.h"
#include "scenes/Pictures.h"
#include "scenes/Quality.h"
#include "scenes/SkyContent.h"
#include "scenes/Sounds.h"
#include "scenes/UiKit.h"

namespace vz::scenes {

namespace {

/// The forest, its ground meshes and its nav tiles are the same for every device of the process:
/// made once (the tiles read from the cache folder when they are there).
/// The worn ways of the forest: the nav mesh's routes between the camp, the pickups and the
/// glades; none when the mesh could not be made.
std::vector<Trail> WornWays(const terrain::Forest& forest,
                            const std::shared_ptr<const nav::NavTiles>& tiles,
                            std::span<const PickupSpot> spots) {
    if (!tiles) return {};
    const std::unique_ptr<nav::NavMesh> mesh = nav::NavMesh::FromTiles(tiles);
    return mesh ? ForestTrails(*mesh, forest, spots) : std::vector<Trail>{};
}

struct SharedForest {
    SharedForest(terrain::Forest f, const std::filesystem::path& navCache,
                 const std::vector<float>& pickupRings, size_t pickupKinds)
        : forest(std::move(f)),
          navTiles(nav::ForestNavTiles(forest, {}, navCache, &navReport)),
          ground(BuildGroundLook(
              forest, WornWays(forest, navTiles, PickupSpots(forest, pickupRings, pickupKinds)))) {}
    terrain::Forest forest;
    nav::NavBuildReport navReport;
    std::shared_ptr<const nav::NavTiles> navTiles;
    std::shared_ptr<const GroundLook> ground;
    /// The first device to load logs how the tiles were made; the others that they were shared.
    mutable std::atomic<bool> navReported{false};
};

class ForestCache {
  public:
    ForestCache(terrain::TerrainDesc desc, std::filesystem::path navCache,
                std::vector<float> pickupRings, size_t pickupKinds)
        : desc_(desc),
          navCache_(std::move(navCache)),
          pickupRings_(std::move(pickupRings)),
          pickupKinds_(pickupKinds) {}
    std::shared_ptr<const SharedForest> Get() {
        std::call_once(once_, [this] {
            shared_ = std::make_shared<const SharedForest>(terrain::Generate(desc_), navCache_,
                                                           pickupRings_, pickupKinds_);
        });
        return shared_;
    }

  private:
    terrain::TerrainDesc desc_;
    std::filesystem::path navCache_;
    std::vector<float> pickupRings_;
    size_t pickupKinds_;
    std::once_flag once_;
    std::shared_ptr<const SharedForest> shared_;
};

void BuildSky(Scene& scene, GameController& game, const terrain::Forest& forest, uint64_t seed) {
    const SkyImages& images = MakeSkyImages(seed);
    GameObject& skyObject = scene.CreateObject("SkySystem");
    auto& sky = skyObject.AddComponent<MobileSkySystem>();
    game.skyController = &sky;
    sky.morningSky = images.morning;
    sky.afternoonSky = images.afternoon;
    sky.eveningSky = images.evening;
    sky.nightSky = images.night;
    sky.sunColorGradient = images.sunColor;
    sky.customAmbientLight = images.ambient;
    sky.customFogColor = images.fog;

    // The dome and the clouds under one root, which the sky scales up at its start.
    GameObject& root = scene.CreateObject("Sky");
    root.transform().SetPosition(forest.spawnPoint);
    GameObject& dome = scene.CreateObject("ClearSkyMesh", &root.transform());
    auto& domeRenderer = dome.AddComponent<render::MeshRenderer>();
    domeRenderer.mesh = SkyDomeMesh();
    auto material = std::make_shared<render::Material>(std::string(render::kSkyShader));
    material->name = "sky";
    domeRenderer.sharedMaterial = material;
    domeRenderer.castShadows = false;
    render::RenderSettings::Of(scene).skybox = material;
    sky.clearSkyMesh = &dome;
    GameObject& clouds = scene.CreateObject("Clouds", &root.transform());
    clouds.transform().SetLocalPosition({0, 0.35f, 0});
    sky.cloudsMesh = &clouds;
    AddCloudLayer(clouds, static_cast<uint32_t>(seed));

    // The lights stand apart from the scaled root; each carries its ambience and its disc.
    const auto light = [&](const char* name, const char* disc, const audio::AudioClipPtr& ambience,
                           float volume) -> GameObject& {
        GameObject& o = scene.CreateObject(name);
        // Whichever of the two is up and brighter casts the shadows of the 40 m round the eye.
        o.AddComponent<render::Light>().shadows = true;
        o.AddComponent<audio::AudioSource>(ambience, volume, true).playOnAwake = true;
        GameObject& billboard = scene.CreateObject(disc);
        const bool sun = std::string(name) == "SunDirectLight";
        AddSkyDisc(billboard, sun ? 28.0f : 20.0f,
                   sun ? Color(1.0f, 0.95f, 0.8f, 1) : Color(0.85f, 0.88f, 0.95f, 1));
        (std::string(name) == "SunDirectLight" ? sky.sunBillboard : sky.moonBillboard) = &billboard;
        return o;
    };
    GameObject& sun = light("SunDirectLight", "SunBillboard",
                            sounds::DayAmbience(static_cast<uint32_t>(seed)), 1);
    sky.sunDirectLight = &sun;
    GameObject& moon = light("MoonDirectLight", "MoonBillboard",
                             sounds::NightAmbience(static_cast<uint32_t>(seed)), 0);
    auto& moonLight = *moon.GetComponent<render::Light>();
    moonLight.color = colors::white;
    moonLight.intensity = 0.2f;
    sky.moonDirectLight = &moon;

    auto& settings = render::RenderSettings::Of(scene);
    settings.fog = true;
    settings.fogStartDistance = 10;
    settings.fogEndDistance = 120;
    settings.fogColor = Color(0.55f, 0.6f, 0.62f, 1);
}

/// The scene's own pickups: one of every kind on each ring around the spawn point, on the
/// ground. Same data and seed, same places, same order, so the ids agree on both devices.
void PlacePickups(Scene& scene, GameController& game, const terrain::Forest& forest,
                  const GameData& data) {
    for (const PickupSpot& spot : PickupSpots(forest, data.pickupRings, data.pickups.size())) {
        GameObject* o =
            scene.Instantiate(data.pickups[spot.kind].templateName, spot.position, math::Identity(),
                              game.pickupParent ? &game.pickupParent->transform() : nullptr);
        if (!o) continue;
        auto* pickup = o->GetComponent<PickupController>();
        pickup->SetColliderEnabled(true);
        game.pickups.emplace_back(pickup);
    }
}

/// The minimap's big picture: the forest from above.
void AddMapPicture(GameController& game, const terrain::Forest& forest) {
    MapController* map = game.mapController.get();
    ui::Image* image =
        map && map->mapIcon ? map->mapIcon->gameObject().GetComponent<ui::Image>() : nullptr;
    if (!image) return;
    auto sprite = std::make_shared<ui::Sprite>();
    sprite->name = "forestMap";
    sprite->texture = MinimapTexture(forest);
    image->sprite = std::move(sprite);
    image->color = Color(1, 1, 1, 0.9f);
}

/// A small cross in the middle of the screen, where the rifle's ray and the hands' probe go.
void AddCrosshair(GameController& game) {
    CanvasController* hud = game.cController.get();
    if (!hud || !hud->interfaceCanvas) return;
    GameObject& cross =
        ui::CreateRect(hud->interfaceCanvas->gameObject(), "Crosshair", {0, 0}, {40, 40})
            .gameObject();
    const Color ink(1, 1, 1, 0.75f);
    const struct {
        Vector2 at, size;
    } bars[] = {{{0, 11}, {2, 10}},
                {{0, -11}, {2, 10}},
                {{11, 0}, {10, 2}},
                {{-11, 0}, {10, 2}},
                {{0, 0}, {3, 3}}};
    for (const auto& bar : bars)
        AddImage(cross, "Bar", bar.at, bar.size, ink).raycastTarget = false;
    // The hit mark: four short strokes on the diagonals, up for a moment after a shot lands.
    GameObject& mark = ui::CreateRect(cross, "HitMarker", {0, 0}, {40, 40}).gameObject();
    for (const Vector2 at :
         {Vector2(12, 12), Vector2(-12, 12), Vector2(12, -12), Vector2(-12, -12)}) {
        ui::Image& stroke = AddImage(mark, "Stroke", at, {3, 11}, Color(1, 0.92f, 0.85f, 0.95f));
        stroke.raycastTarget = false;
        stroke.transform().SetLocalEulerAngles({0, 0, at.x * at.y > 0 ? 45.0f : -45.0f});
    }
    mark.SetActive(false);
    auto& feedback = game.gameObject().AddComponent<HitFeedback>();
    feedback.game = &game;
    feedback.marker = &mark;
    // The heart and breath of a badly hurt player, heard by that player alone (not placed).
    GameObject& hurt = game.scene().CreateObject("HurtSounds", &game.transform());
    auto& sounds = hurt.AddComponent<HurtSounds>();
    sounds.game = &game;
    sounds.heart = &hurt.AddComponent<audio::AudioSource>(sounds::Heartbeat(), 0.0f, true);
    sounds.breath = &hurt.AddComponent<audio::AudioSource>(sounds::Panting(), 0.0f, true);
}

void BuildGameScene(Scene& scene, const SharedForest& shared, const GameData& data,
                    const HudLayout& layout, const std::vector<std::string>& dataErrors) {
    for (const auto& line : dataErrors) scene.device().log().Error(line);
    const terrain::Forest& forest = shared.forest;
    scene.AddSystem<net::NetworkScene>();

    // The world: colliders, then the nav mesh over the same ground and trunks.
    const physics::ForestObjects objects =
        physics::AddForestColliders(scene, forest, msg::tag::kTerrain);
    const Quality quality = StoredQuality(scene.device().settings());
    GrassOptions grass;
    grass.density = GrassDensity(quality);
    AddForestVisuals(scene, forest, objects, shared.ground, grass);
    render::RenderSettings::Of(scene).features.shadows = quality != Quality::Low;
    nav::NavCrowdDesc crowd;
    crowd.maxAgents = data.maxAnimals + 1;  // and the creature
    nav::AddForestNavWorld(scene, forest, shared.navTiles,
                           shared.navReported.exchange(true) ? nullptr : &shared.navReport, crowd);

    // The match controller and its match view.
    GameObject& controllerObject = scene.CreateObject("GameController");
    controllerObject.tag = msg::tag::kGameController;
    auto& view = controllerObject.AddComponent<net::NetworkView>();
    view.viewId = kMatchViewId;
    view.ownerId = 0;
    view.syncTransform = false;
    // Heard by both players, wherever they are, when the creature wakes.
    controllerObject.AddComponent<audio::AudioSource>(sounds::CreatureNear());
    auto& game = controllerObject.AddComponent<GameController>();
    controllerObject.AddComponent<CreatureEntrance>();

    GameObject& spawn = scene.CreateObject("SpawnPoint");
    spawn.transform().SetPosition(forest.spawnPoint + Vector3(0, 0.05f, 0));
    game.spawnPoint = &spawn;
    game.pickupParent = &scene.CreateObject("Pickups");
    // A kind whose template is not there is named in the log and left out, so the match still
    // runs without it instead of failing on every spawn.
    const std::vector<std::string> missing = MissingTemplates(scene.device().content(), data);
    for (const auto& name : missing)
        scene.device().log().Error("Game: no template \"" + name + "\"");
    const auto present = [&](const std::string& name) {
        return std::find(missing.begin(), missing.end(), name) == missing.end();
    };
    for (const auto& kind : data.pickups)
        if (present(kind.templateName)) game.pickupsPrefabs.push_back(Template{kind.templateName});
    for (const auto& kind : data.animals)
        if (!kind.bigfoot && present(kind.templateName))
            game.animalPrefabs.push_back(Template{kind.templateName});
    game.maxAnimals = data.maxAnimals;

    // A camera over the clearing while the overlay is up.
    GameObject& loadCamera = scene.CreateObject("LoadCamera");
    loadCamera.transform().SetPosition(forest.spawnPoint + Vector3(0, 30, -40));
    loadCamera.transform().LookAt(forest.spawnPoint);
    // A scene reference only: the local player's camera is the one that draws.
    loadCamera.AddComponent<render::Camera>().SetEnabled(false);
    loadCamera.AddComponent<CamSetting>();
    game.loadCamera = &loadCamera;

    BuildSky(scene, game, forest, data.forest.seed);
    BuildHud(scene, game, data, layout);
    BuildMinimap(scene, game, layout, forest);
    AddMapPicture(game, forest);
    AddCrosshair(game);
    PlacePickups(scene, game, forest, data);
}

}  // namespace

std::vector<std::string> TemplatesNamedBy(const GameData& data) {
    std::vector<std::string> names{std::string(msg::kPlayerTemplate),
                                   std::string(msg::kFlareTemplate)};
    for (const auto& kind : data.pickups) names.push_back(kind.templateName);
    for (const auto& kind : data.animals) names.push_back(kind.templateName);
    for (std::string_view n : {kChatLineTemplate, kTrapIconTemplate, kCamIconTemplate})
        names.emplace_back(n);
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
    auto data = std::make_shared<GameData>(options.readDataFile ? GameData::Load(*errors)
                                                                : GameData::Defaults());
    auto layout = std::make_shared<const HudLayout>(options.readDataFile ? HudLayout::Load(*errors)
                                                                         : HudLayout::Defaults());
    if (options.terrain) data->forest = *options.terrain;
    if (options.forestSeed) data->forest.seed = *options.forestSeed;
    std::shared_ptr<const GameData> shared = data;
    auto cache = std::make_shared<ForestCache>(
        data->forest, options.navCacheFolder ? *options.navCacheFolder : nav::DefaultCacheFolder(),
        data->pickupRings, data->pickups.size());
    content.AddScene(std::string(scene::kMenu),
                     [shared](Scene& scene) { BuildMenuScene(scene, *shared); });
    content.AddScene(std::string(scene::kGame), [cache, shared, layout, errors](Scene& scene) {
        BuildGameScene(scene, *cache->Get(), *shared, *layout, *errors);
    });
    RegisterTemplates(content, shared);
}

}  // namespace vz::scenes
