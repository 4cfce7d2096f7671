// vedivoz-shots: a scripted two-device match drawn offscreen (EGL, no display server) into PNGs:
// the menu, a day scene, a night scene with fog and a flare, the camera viewer, the knocked-down
// view and the win screen. scripts/screenshots runs it into build/screenshots/.
#include <imgui.h>
#include <imgui/backends/imgui_impl_opengl3.h>
#include <stb/stb_image_write.h>
#include <sys/resource.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/GlTextures.h"
#include "creature/AnimalController.h"
#include "environment/MobileSkySystem.h"
#include "hud/CanvasController.h"
#include "lobby/MenuController.h"
#include "match/GameController.h"
#include "match/NetMessages.h"
#include "match/SceneNames.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetClient.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/Renderer.h"
#include "platform/render/gl/OffscreenContext.h"
#include "platform/render/gl/SceneRenderer.h"
#include "platform/text/FontLibrary.h"
#include "platform/text/GlyphAtlas.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/draw/UiDrawer.h"
#include "player/PlayerController.h"
#include "scenes/GameContent.h"
#include "scenes/HeadlessServices.h"
#include "server/RoomServer.h"

namespace {

using namespace vz;

constexpr int kWidth = 1280, kHeight = 720;
constexpr float kDt = 1.0f / 30.0f;

/// The offscreen picture: the 3D view, then the UI over it, read back into a PNG.
class Photographer {
  public:
    bool Open(std::string& error) {
        context_ = render::OffscreenContext::Create(kWidth, kHeight, &error);
        if (!context_) return false;
        renderer_ = render::SceneRenderer::Create(&error);
        if (!renderer_) return false;
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(kWidth, kHeight);
        ui::UiDrawer::AddFonts();
        if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
            error = "the UI renderer did not start";
            return false;
        }
        imgui_ = true;
        textures_ = std::make_unique<client::GlTextures>();
        drawer_.SetTextureLookup([this](const std::shared_ptr<const render::Texture>& t) {
            return textures_->Lookup(t);
        });
        // The same letters as the game's window: the system's fonts, the built-in one only without
        // any.
        std::string fontError;
        if (auto fonts = text::FontLibrary::FromSystem(&fontError)) {
            std::printf("text: drawn with %s\n", fonts->main().file().string().c_str());
            drawer_.SetGlyphs(std::make_shared<text::GlyphAtlas>(std::move(fonts)));
        } else {
            std::printf("text: no system font (%s); the built-in font draws basic Latin only\n",
                        fontError.c_str());
        }
        return true;
    }

    ~Photographer() {
        textures_.reset();
        renderer_.reset();
        if (imgui_) ImGui_ImplOpenGL3_Shutdown();
        if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
    }

    bool Shoot(Scene& scene, const std::filesystem::path& path, double clock) {
        renderer_->Render(scene, kWidth, kHeight);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::GetIO().DeltaTime = kDt;
        ImGui::NewFrame();
        drawer_.SetTime(clock);
        drawer_.Draw(scene, {static_cast<float>(kWidth), static_cast<float>(kHeight)});
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        textures_->Collect();
        std::string error;
        if (!client::WriteScreenshot(path.string(), kWidth, kHeight, error)) {
            std::fprintf(stderr, "vedivoz-shots: %s\n", error.c_str());
            return false;
        }
        std::printf("wrote %s (%d draw calls, %d instances)\n", path.string().c_str(),
                    renderer_->lastDrawCalls(), renderer_->lastInstances());
        return true;
    }

  private:
    std::unique_ptr<render::OffscreenContext> context_;
    std::unique_ptr<render::SceneRenderer> renderer_;
    std::unique_ptr<client::GlTextures> textures_;
    ui::UiDrawer drawer_;
    bool imgui_ = false;
};

struct Rig {
    std::unique_ptr<server::RoomServer> service;
    std::vector<std::unique_ptr<Device>> devices;
    double clock = 0;

    void Step(double seconds, const std::function<void()>& each = {}) {
        for (double t = 0; t < seconds; t += kDt) {
            service->Poll(0);
            for (auto& d : devices) d->Step(kDt);
            clock += kDt;
            if (each) each();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    /// Steps until `done` or `limit` seconds of game time; whether it came true.
    bool StepUntil(double limit, const std::function<bool()>& done) {
        for (double t = 0; t < limit; t += kDt) {
            if (done()) return true;
            Step(kDt);
        }
        return done();
    }
};

GameController* GameOf(Device& d) {
    Scene* scene = d.scene();
    return scene && !d.loadingScene() && scene->name() == scene::kGame ? FindGameController(*scene)
                                                                       : nullptr;
}

render::Light* LightOf(GameObject* o) { return o ? o->GetComponent<render::Light>() : nullptr; }

/// Night as the sky leaves it a little after midnight, with a flare burning close by: the sun
/// down, the moon up and tinted by the flare, the fog pulled in and lifted around the flare.
void MakeNight(Scene& scene, GameController& game, float flareDistance) {
    MobileSkySystem* sky = game.skyController.get();
    if (sky) {
        sky->time = 0.05f;
        sky->night = true;
        sky->fogAdder = std::max(0.0f, (250 - flareDistance) / 5);
    }
    const float adder = sky ? sky->fogAdder : 0;
    if (GameObject* sun = scene.Find("SunDirectLight"))
        if (auto* l = LightOf(sun)) l->SetEnabled(false);
    if (sky)
        if (auto* moon = LightOf(sky->moonDirectLight.get())) {
            moon->SetEnabled(true);
            moon->intensity = adder / 40 + 0.2f;
            moon->color = Color(0.9f, 0.55f, 0.45f, 1);
        }
    auto& s = render::RenderSettings::Of(scene);
    s.fog = true;
    s.fogEndDistance = 50 * 0.25f + adder;
    s.fogStartDistance = adder + 40 * 0.25f / 10;
    s.fogColor = Color(0.03f, 0.04f, 0.07f, 1);
    s.ambientLight = Color(0.07f, 0.08f, 0.12f, 1);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Vedivoz screenshots: a scripted match drawn offscreen"};
    std::string out = "build/screenshots";
    uint64_t seed = 7;
    app.add_option("--out", out, "Folder for the PNGs");
    app.add_option("--seed", seed, "Seed of the forest and the devices");
    CLI11_PARSE(app, argc, argv);

    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "vedivoz-shots: cannot make %s: %s\n", out.c_str(),
                     ec.message().c_str());
        return 1;
    }
    Photographer camera;
    std::string error;
    if (!camera.Open(error)) {
        std::fprintf(stderr, "vedivoz-shots: no offscreen picture: %s\n", error.c_str());
        return 1;
    }

    Rig rig;
    server::ServerConfig sc;
    sc.port = 0;
    sc.messagesPerSecond = 1e7;
    sc.messageBurst = 1e7;
    rig.service = server::RoomServer::Create(sc, &error);
    if (!rig.service) {
        std::fprintf(stderr, "vedivoz-shots: room service did not start: %s\n", error.c_str());
        return 1;
    }
    Content content;
    scenes::GameOptions options;
    options.forestSeed = seed;
    scenes::RegisterGameContent(content, options);
    const auto prefs =
        std::filesystem::temp_directory_path() / ("vedivoz-shots-" + std::to_string(::getpid()));
    for (int i = 0; i < 2; ++i) {
        DeviceConfig config;
        config.name = i == 0 ? "A" : "B";
        config.seed = seed * 31 + static_cast<uint64_t>(i);
        config.preferenceFolder = prefs / config.name;
        rig.devices.push_back(scenes::MakeHeadlessDevice(content, config, rig.service->Port()));
        rig.devices.back()->settings().SetString("Nick", i == 0 ? "Anna" : "Boris");
        rig.devices.back()->LoadSceneNow(std::string(scene::kMenu));
    }
    Device& a = *rig.devices[0];
    Device& b = *rig.devices[1];
    const std::filesystem::path dir(out);
    int failures = 0;
    auto shoot = [&](const char* name) {
        if (!camera.Shoot(*a.scene(), dir / name, rig.clock)) ++failures;
    };
    auto fail = [&](const char* why) {
        std::fprintf(stderr, "vedivoz-shots: %s\n", why);
        std::filesystem::remove_all(prefs, ec);
        return 1;
    };

    // ---- the menu, then both players ask for a random partner ----
    rig.StepUntil(
        20, [&] { return net::NetClient::Of(a)->inLobby() && net::NetClient::Of(b)->inLobby(); });
    rig.Step(1);
    shoot("menu.png");
    for (Device* d : {&a, &b}) {
        if (auto* menu = d->scene()->FindObjectOfType<MenuController>()) menu->OnChangeLayer(0);
        rig.Step(0.5);
    }
    const bool met = rig.StepUntil(120, [&] {
        GameController* ga = GameOf(a);
        GameController* gb = GameOf(b);
        return ga && gb && ga->myPlayer && ga->otherPlayer && gb->myPlayer && gb->otherPlayer;
    });
    if (!met) return fail("the two devices did not meet in a match");
    rig.Step(4);  // the loading overlay fades out
    Scene& scene = *a.scene();
    GameController& game = *GameOf(a);
    PlayerController& me = *game.myPlayer;

    // ---- day: the partner stands in front of the player ----
    if (MobileSkySystem* sky = game.skyController.get()) sky->time = 0.5f;
    PlayerController& partner = *GameOf(b)->myPlayer;
    const Vector3 ahead = me.transform().position() + me.transform().forward() * 4.0f;
    partner.transform().SetPosition(ahead);
    partner.transform().SetRotation(me.transform().rotation() *
                                    math::Euler(0, 160, 0));  // turned to us
    // A deer grazing off to the side.
    const Vector3 deerAt =
        me.transform().position() + me.transform().forward() * 9.0f - me.transform().right() * 3.5f;
    GameObject* deer = scene.Instantiate(msg::kDeerTemplate, deerAt,
                                         me.transform().rotation() * math::Euler(0, 120, 0));
    // The flare gun in hand, so its fire and reload buttons show.
    if (CanvasController* hud = game.cController.get()) hud->OnSlot(1);
    rig.Step(1);
    shoot("day.png");
    if (deer) scene.Destroy(*deer);
    if (CanvasController* hud = game.cController.get()) hud->OnSlot(1);  // and put away again
    rig.Step(1);

    // The day's look, to come back to after the night.
    struct Look {
        bool fog;
        float fogStartDistance, fogEndDistance;
        Color fogColor, ambientLight;
    };
    const auto& now = render::RenderSettings::Of(scene);
    const Look dayLook{now.fog, now.fogStartDistance, now.fogEndDistance, now.fogColor,
                       now.ambientLight};
    std::vector<std::pair<render::Light*, bool>> dayLights;
    for (const char* name : {"SunDirectLight", "MoonDirectLight"})
        if (auto* l = LightOf(scene.Find(name))) dayLights.emplace_back(l, l->enabled());
    auto backToDay = [&] {
        auto& s = render::RenderSettings::Of(scene);
        s.fog = dayLook.fog;
        s.fogStartDistance = dayLook.fogStartDistance;
        s.fogEndDistance = dayLook.fogEndDistance;
        s.fogColor = dayLook.fogColor;
        s.ambientLight = dayLook.ambientLight;
        for (auto [l, on] : dayLights) l->SetEnabled(on);
        if (MobileSkySystem* sky = game.skyController.get()) {
            sky->time = 0.5f;
            sky->night = false;
            sky->fogAdder = 0;
        }
    };

    // ---- night with fog and a flare burning on the ground ahead ----
    const Vector3 flareAt =
        me.transform().position() + me.transform().forward() * 9.0f + Vector3(1.5f, 0.3f, 0);
    GameObject* flare = scene.Instantiate(msg::kFlareTemplate, flareAt, math::Identity());
    if (!flare) return fail("no flare template");
    game.flare = flare;
    // Something tall watches from the edge of the light.
    const Vector3 beastAt = me.transform().position() + me.transform().forward() * 11.0f -
                            me.transform().right() * 4.0f;
    GameObject* beast = scene.Instantiate(msg::kCreatureTemplate, beastAt,
                                          me.transform().rotation() * math::Euler(0, 160, 0));
    if (CanvasController* hud = game.cController.get())
        hud->OnFlashlight();  // the torch on, as the button does
    rig.Step(0.5,
             [&] { MakeNight(scene, game, glm::length(flareAt - me.transform().position())); });
    // Woken as the hunt wakes it (its day rest may have put it back to sleep meanwhile).
    if (auto* awake = beast ? beast->GetComponent<AnimalController>() : nullptr)
        awake->SleepBody(1);
    shoot("night.png");
    if (CanvasController* hud = game.cController.get()) hud->OnFlashlight();
    scene.Destroy(*flare);
    if (beast) scene.Destroy(*beast);
    rig.Step(0.2);

    // ---- the camera viewer, watching the player from a placed camera ----
    const Vector3 camAt =
        me.transform().position() + me.transform().right() * 5.0f + me.transform().forward() * 3.0f;
    if (GameObject* cam =
            scene.Instantiate(msg::kCameraPickupTemplate, camAt, math::Identity(), nullptr)) {
        cam->transform().LookAt(me.transform().position());
        game.cams.emplace_back(cam);
        if (CanvasController* hud = game.cController.get()) hud->OnCamera(0);
        backToDay();
        rig.Step(0.5);
        shoot("camera.png");
        if (CanvasController* hud = game.cController.get()) hud->OnCloseCamera();
    } else {
        std::fprintf(stderr, "vedivoz-shots: no camera template\n");
        ++failures;
    }

    // ---- the creature is dead: shot down on both devices, the win layer up ----
    AnimalController* creature = nullptr;
    for (const auto& o : scene.objects())
        if (auto* animal = o->GetComponent<AnimalController>();
            animal && animal->bigfoot && !o->destroyPending())
            creature = animal;
    if (creature) {
        creature->GetDamage(creature->currHp + 1, net::NetClient::Of(a)->localActor());
    } else if (CanvasController* hud = game.cController.get(); hud && hud->winLayer) {
        // No creature in this forest yet: the layer its death shows.
        hud->winLayer->gameObject().SetActive(true);
        hud->winLayer->alpha = 1;
    }
    rig.Step(3.5);  // the layer fades in after a moment
    shoot("win.png");
    if (CanvasController* hud = game.cController.get(); hud && hud->winLayer)
        hud->winLayer->gameObject().SetActive(false);

    // ---- knocked down by a bite: the view on the ground, the stand-up bar up ----
    me.OnGetDamage(20, true, me.transform().position() + me.transform().forward() * 2.0f);
    rig.Step(1.5);
    shoot("knocked.png");

    for (auto& d : rig.devices)
        if (auto* n = net::NetClient::Of(*d)) n->Disconnect();
    rig.Step(kDt);
    std::filesystem::remove_all(prefs, ec);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "peak memory of this process (two devices, the room service, the GL context): %.0f MB\n",
        static_cast<double>(usage.ru_maxrss) / 1024.0);
    return failures == 0 ? 0 : 1;
}
