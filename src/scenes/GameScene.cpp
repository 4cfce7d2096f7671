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
#include "platform/audio/AudioSource.h"
#include "platform/engine/Content.h"
#include "platform/engine/Device.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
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
#include "platform/ui/VerticalLayout.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiBuild.h"
#include "protocol/TextLimits.h"
#include "scenes/GameContent.h"
#include "scenes/ForestVisuals.h"
#include "scenes/GameData.h"
#include "scenes/KitBinding.h"
#include "scenes/SkyContent.h"
#include "platform/audio/Synth.h"
#include "platform/input/Joystick.h"
#include "platform/input/LookPad.h"
#include "scenes/UiKit.h"

namespace vz::scenes {

namespace {

/// The forest, its ground meshes and its nav tiles are the same for every device of the process:
/// made once (the tiles read from the cache folder when they are there).
struct SharedForest {
    SharedForest(terrain::Forest f, const std::filesystem::path& navCache)
        : forest(std::move(f)), ground(BuildGroundChunks(forest)),
          navTiles(nav::ForestNavTiles(forest, {}, navCache, &navReport)) {}
    terrain::Forest forest;
    std::vector<std::shared_ptr<const render::Mesh>> ground;
    nav::NavBuildReport navReport;
    std::shared_ptr<const nav::NavTiles> navTiles;
    /// The first device to load logs how the tiles were made; the others that they were shared.
    mutable std::atomic<bool> navReported{false};
};

class ForestCache {
public:
    ForestCache(terrain::TerrainDesc desc, std::filesystem::path navCache) : desc_(desc), navCache_(std::move(navCache)) {}
    std::shared_ptr<const SharedForest> Get() {
        std::call_once(once_, [this] {
            shared_ = std::make_shared<const SharedForest>(terrain::Generate(desc_), navCache_);
        });
        return shared_;
    }

private:
    terrain::TerrainDesc desc_;
    std::filesystem::path navCache_;
    std::once_flag once_;
    std::shared_ptr<const SharedForest> shared_;
};

ui::SpriteRef Portrait(const char* name) {
    auto s = std::make_shared<ui::Sprite>();
    s->name = name;
    return s;
}

Vector3 OnGround(const terrain::Forest& forest, float x, float z) { return {x, forest.ground.Height(x, z), z}; }

void BuildHud(Scene& scene, GameController& game) {
    GameObject& hudObject = ui::CreateCanvas(scene, "InterfaceCanvas", 1);
    auto& hud = hudObject.AddComponent<CanvasController>();
    game.cController = &hud;
    hud.interfaceCanvas = hudObject.GetComponent<ui::Canvas>();
    // The stick and the look pad lie under the HUD: the pad covers most of the screen, and a
    // tap on any control drawn over it (chat, send, the banner) must reach that control.
    GameObject& controls = ui::CreateCanvas(scene, "ControllerCanvas", 0);
    hud.controllerCanvas = controls.GetComponent<ui::Canvas>();
    GameObject& clear = ui::CreateCanvas(scene, "ClearCanvas", 3);
    hud.clearCanvas = clear.GetComponent<ui::Canvas>();
    hud.clearCanvas->SetEnabled(false);

    // Portraits, names and health bars of both players.
    hud.charAvatars = {Portrait("hunter0"), Portrait("hunter1"), Portrait("partnerGone")};
    hud.myPlayerAvatar = &AddImage(hudObject, "MyPlayerAvatar", {-580, 300}, {80, 80}, colors::white);
    hud.myPlayerName = &AddText(hudObject, "MyPlayerName", {-440, 320}, {200, 30}, "", 20);
    hud.myHpBar = &AddImage(hudObject, "MyHpBar", {-440, 290}, {200, 16}, Color(0.8f, 0.1f, 0.1f, 1));
    hud.myHpBar->type = ui::Image::Type::Filled;
    hud.friendAvatar = &AddImage(hudObject, "FriendAvatar", {-580, 210}, {64, 64}, colors::white);
    hud.friendName = &AddText(hudObject, "FriendName", {-450, 225}, {180, 26}, "", 18);
    hud.friendHpBar = &AddImage(hudObject, "FriendHpBar", {-450, 200}, {180, 12}, Color(0.8f, 0.1f, 0.1f, 1));
    hud.friendHpBar->type = ui::Image::Type::Filled;

    // The creature's bar, shown once it is hurt.
    GameObject& creatureBar = ui::CreateRect(hudObject, "BigfootHpBar", {0, 320}, {400, 20}).gameObject();
    hud.bigfootHpBar = &creatureBar;
    hud.bigfootBar = &AddImage(creatureBar, "BigfootBar", {0, 0}, {400, 20}, Color(0.6f, 0.0f, 0.3f, 1));
    hud.bigfootBar->type = ui::Image::Type::Filled;
    creatureBar.SetActive(false);

    // The camera viewer lives on the clear canvas.
    GameObject& viewer = ui::CreateRect(clear, "CameraLayer", {0, 0}, {1280, 720}).gameObject();
    hud.cameraLayer = &viewer;
    {
        // First child, so the viewer's buttons lie over its look pad.
        GameObject& pad = ui::CreateRect(viewer, "LookpadCamera", {0, 0}, {1280, 560}).gameObject();
        pad.AddComponent<ui::Image>().color = Color(0, 0, 0, 0);
        hud.lookpadCamera = &pad.AddComponent<input::LookPad>();
    }
    AddButton(viewer, "CloseCameraButton", {560, 300}, {120, 60}, "close", hud, [&hud] { hud.OnCloseCamera(); });
    viewer.SetActive(false);

    // The touch kit: a stick bottom left, a look pad over the right of the screen.
    auto& binding = controls.AddComponent<KitBinding>();
    GameObject& lookArea = ui::CreateRect(controls, "LookPad", {260, -40}, {760, 640}).gameObject();
    lookArea.AddComponent<ui::Image>().color = Color(0, 0, 0, 0);
    binding.lookPad = &lookArea.AddComponent<input::LookPad>();
    GameObject& stick = ui::CreateRect(controls, "MoveJoystick", {-480, -200}, {220, 220}).gameObject();
    stick.AddComponent<ui::Image>().color = Color(1, 1, 1, 0.15f);
    auto& joystick = stick.AddComponent<input::Joystick>();
    joystick.radius = 90;
    GameObject& knob = ui::CreateRect(stick, "Handle", {0, 0}, {90, 90}).gameObject();
    knob.AddComponent<ui::Image>().color = Color(1, 1, 1, 0.35f);
    knob.GetComponent<ui::Image>()->raycastTarget = false;
    joystick.handle = &knob;
    binding.joystick = &joystick;

    // Chat: the entry field, its send button and the area the lines go into.
    game.chatField = &AddInputField(hudObject, "ChatField", {310, -320}, {400, 44},
                                    static_cast<int>(protocol::kMaxChatChars));
    AddButton(hudObject, "SendButton", {565, -320}, {90, 44}, "send", game, [&game] { game.OnSendMessage(); });
    game.chatArea = &ui::CreateRect(hudObject, "ChatArea", {330, -160}, {520, 240});
    game.chatArea->gameObject().AddComponent<ui::VerticalLayout>();  // newest line at the bottom
    game.chatArea->gameObject().AddComponent<ui::RectMask>();        // the oldest scroll out of the top
    game.messagePrefab = Template{std::string(kChatLineTemplate)};

    game.adTime = &AddText(hudObject, "AdTime", {0, 250}, {600, 40}, " ", 26);
    AddButton(hudObject, "EndGameButton", {580, 320}, {140, 50}, "leave", game, [&game] { game.OnEndGame(); });
    GameObject& bannerButton = ui::CreateRect(hudObject, "Banner", {580, 250}, {140, 50}).gameObject();
    auto& banner = bannerButton.AddComponent<Banner>();
    bannerButton.AddComponent<ui::Image>().color = Color(0.2f, 0.4f, 0.2f, 1);
    bannerButton.AddComponent<ui::Button>().onClick.AddListener(banner, [&banner] { banner.OnBanner(); });

    // The loading overlay covers everything until the partner is here.
    GameObject& top = ui::CreateCanvas(scene, "LoaderCanvas", 10);
    auto& loader = AddPanel(top, "Loader", {0, 0}, {1280, 720}, Color(0, 0, 0, 1));
    game.loaderText = &AddText(loader.gameObject(), "LoaderText", {0, 0}, {700, 60}, "waiting for your partner...", 32);
    game.loaderLeave = &AddButton(loader.gameObject(), "LoaderLeaveButton", {0, -100}, {320, 70}, "back to the menu", game,
                                  [&game] { game.OnEndGame(); })
                            .gameObject();
    game.loaderLeave->SetActive(false);
    loader.alpha = 1;
    game.loader = &loader;
}

void BuildMinimap(Scene& scene, GameController& game, const terrain::Forest& forest) {
    GameObject& canvas = ui::CreateCanvas(scene, "MapCanvas", 1);
    // The minimap is only looked at: touches pass through it to the buttons it lies over.
    canvas.AddComponent<ui::CanvasGroup>().blocksRaycasts = false;
    auto& map = canvas.AddComponent<MapController>();
    game.mapController = &map;
    map.maxXOnTerra = forest.ground.maxX();
    map.maxZOnTerra = forest.ground.maxZ();
    map.maxXOnMap = 400;
    map.maxZOnMap = 400;
    GameObject& frame = ui::CreateRect(canvas, "MapFrame", {520, 200}, {220, 220}).gameObject();
    frame.AddComponent<ui::RectMask>();  // only the frame's window of the big map shows
    map.mapIcon = &ui::CreateRect(frame, "MapIcon", {0, 0}, {800, 800});
    map.mapIcon->gameObject().AddComponent<ui::Image>().color = Color(0.15f, 0.3f, 0.15f, 1);
    map.myPlayerIcon = &ui::CreateRect(frame, "MyPlayerIcon", {0, 0}, {16, 16});
    map.myPlayerIcon->gameObject().AddComponent<ui::Image>().color = colors::white;
    map.friendPlayerIcon = &ui::CreateRect(map.mapIcon->gameObject(), "FriendPlayerIcon", {0, 0}, {14, 14});
    map.friendPlayerIcon->gameObject().AddComponent<ui::Image>().color = Color(0.3f, 0.8f, 1, 1);
    map.trapIcon = Template{std::string(kTrapIconTemplate)};
    map.camIcon = Template{std::string(kCamIconTemplate)};
    map.playerDot = &scene.CreateObject("PlayerDot");
    map.friendDot = &scene.CreateObject("FriendDot");
}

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

    // The lights stand apart from the scaled root; each carries its ambience and its disc.
    const auto light = [&](const char* name, const char* disc, const audio::AudioClipPtr& ambience, float volume) -> GameObject& {
        GameObject& o = scene.CreateObject(name);
        o.AddComponent<render::Light>();
        o.AddComponent<audio::AudioSource>(ambience, volume, true).playOnAwake = true;
        GameObject& billboard = scene.CreateObject(disc);
        (std::string(name) == "SunDirectLight" ? sky.sunBillboard : sky.moonBillboard) = &billboard;
        return o;
    };
    audio::Envelope wind;
    wind.attack = 0.5f;
    wind.release = 0.5f;
    GameObject& sun = light("SunDirectLight", "SunBillboard", audio::Noise("dayAmbience", 6, seed ^ 0x5u, 700, 0.12f, wind), 1);
    sky.sunDirectLight = &sun;
    GameObject& moon = light("MoonDirectLight", "MoonBillboard", audio::Noise("nightAmbience", 6, seed ^ 0x9u, 250, 0.15f, wind), 0);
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

void BuildGameScene(Scene& scene, const SharedForest& shared, const GameData& data,
                    const std::vector<std::string>& dataErrors) {
    for (const auto& line : dataErrors) scene.device().log().Error(line);
    const terrain::Forest& forest = shared.forest;
    scene.AddSystem<net::NetworkScene>();

    // The world: colliders, then the nav mesh over the same ground and trunks.
    const physics::ForestObjects objects = physics::AddForestColliders(scene, forest);
    AddForestVisuals(scene, forest, objects, shared.ground);
    nav::AddForestNavWorld(scene, forest, shared.navTiles, shared.navReported.exchange(true) ? nullptr : &shared.navReport);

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

    BuildSky(scene, game, forest, data.forest.seed);
    BuildHud(scene, game);
    BuildMinimap(scene, game, forest);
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
    if (options.terrain) data->forest = *options.terrain;
    if (options.forestSeed) data->forest.seed = *options.forestSeed;
    std::shared_ptr<const GameData> shared = data;
    auto cache = std::make_shared<ForestCache>(data->forest, options.navCacheFolder ? *options.navCacheFolder
                                                                                    : nav::DefaultCacheFolder());
    content.AddScene("Menu", [shared](Scene& scene) { BuildMenuScene(scene, *shared); });
    content.AddScene("Game", [cache, shared, errors](Scene& scene) { BuildGameScene(scene, *cache->Get(), *shared, *errors); });
    RegisterTemplates(content, shared);
}

}  // namespace vz::scenes
