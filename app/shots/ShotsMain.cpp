// vedivoz-shots: a scripted two-device match drawn offscreen (EGL, no display server) into PNGs:
// the menu, a day scene, the HUD's words (a pickup's name, wrapped chat), the partner with each
// item, a hit, a trunk close by day, dusk, night in the torch's beam and the torch on a trunk, a
// night scene with fog and a flare, the camera viewer, the knocked-down view, the win screen, the
// partner gone and a contact sheet of all. scripts/screenshots runs it into build/screenshots/.
#include <imgui.h>
#include <imgui/backends/imgui_impl_opengl3.h>
#include <stb/stb_image.h>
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
#include "match/PickupController.h"
#include "match/SceneNames.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetClient.h"
#include "platform/render/Camera.h"
#include "platform/render/InstancedRenderer.h"
#include "platform/render/Light.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/Renderer.h"
#include "platform/render/gl/OffscreenContext.h"
#include "platform/render/gl/SceneRenderer.h"
#include "platform/text/FontLibrary.h"
#include "platform/text/GlyphAtlas.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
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

    const ui::UiDrawer& drawer() const { return drawer_; }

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

/// An RGB picture read back from a PNG, made smaller by averaging `factor` × `factor` blocks.
struct Small {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
};
bool Shrink(const std::filesystem::path& png, int factor, Small& out) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(png.string().c_str(), &w, &h, &n, 3);
    if (!px) return false;
    out.w = w / factor;
    out.h = h / factor;
    out.rgb.assign(static_cast<size_t>(out.w) * out.h * 3, 0);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int j = 0; j < factor; ++j)
                    for (int i = 0; i < factor; ++i)
                        sum += px[((y * factor + j) * w + x * factor + i) * 3 + c];
                out.rgb[(static_cast<size_t>(y) * out.w + x) * 3 + c] =
                    static_cast<uint8_t>(sum / (factor * factor));
            }
    stbi_image_free(px);
    return true;
}

/// Every shot at a quarter size in rows of four, with a thin dark gap: contact-sheet.png. With
/// `pictures`, each shot and the sheet also as small JPEGs there (the documentation's copies).
bool WriteSheet(const std::filesystem::path& dir, const std::vector<std::string>& names,
                const std::string& pictures) {
    constexpr int kColumns = 4, kGap = 4, kFactor = 4;
    std::vector<Small> shots;
    for (const std::string& name : names) {
        Small s;
        if (!Shrink(dir / name, kFactor, s)) return false;
        if (!pictures.empty()) {
            Small half;
            if (!Shrink(dir / name, 2, half)) return false;
            const auto jpeg = std::filesystem::path(pictures) /
                              (std::filesystem::path(name).stem().string() + ".jpg");
            if (!stbi_write_jpg(jpeg.string().c_str(), half.w, half.h, 3, half.rgb.data(), 80))
                return false;
        }
        shots.push_back(std::move(s));
    }
    if (shots.empty()) return false;
    const int tw = shots[0].w, th = shots[0].h;
    const int rows = (static_cast<int>(shots.size()) + kColumns - 1) / kColumns;
    const int w = kColumns * tw + (kColumns + 1) * kGap, h = rows * th + (rows + 1) * kGap;
    std::vector<uint8_t> sheet(static_cast<size_t>(w) * h * 3, 24);
    for (size_t k = 0; k < shots.size(); ++k) {
        const int x0 = kGap + static_cast<int>(k % kColumns) * (tw + kGap);
        const int y0 = kGap + static_cast<int>(k / kColumns) * (th + kGap);
        for (int y = 0; y < std::min(th, shots[k].h); ++y)
            std::copy_n(&shots[k].rgb[static_cast<size_t>(y) * shots[k].w * 3],
                        std::min(tw, shots[k].w) * 3,
                        &sheet[(static_cast<size_t>(y0 + y) * w + x0) * 3]);
    }
    if (!stbi_write_png((dir / "contact-sheet.png").string().c_str(), w, h, 3, sheet.data(), w * 3))
        return false;
    if (!pictures.empty()) {
        const auto jpeg = std::filesystem::path(pictures) / "contact-sheet.jpg";
        if (!stbi_write_jpg(jpeg.string().c_str(), w, h, 3, sheet.data(), 80)) return false;
    }
    return true;
}

render::Light* LightOf(GameObject* o) { return o ? o->GetComponent<render::Light>() : nullptr; }

/// Night as the sky leaves it a little after midnight, with a flare burning close by: the sun
/// down, the moon up and tinted by the flare, the fog pulled in and lifted around the flare. A
/// flare 250 m or more away is none: the moon white and faint, the fog at its closest.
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
            moon->color = adder > 0 ? Color(0.9f, 0.55f, 0.45f, 1) : colors::white;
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
    std::string pictures;
    app.add_option("--pictures", pictures,
                   "Also write each shot and the contact sheet as a small JPEG into this folder");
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
        rig.devices.back()->AddServiceAs<ui::DrawerTextMeasure, ui::TextMeasure>(
            std::make_unique<ui::DrawerTextMeasure>(camera.drawer()));
        rig.devices.back()->settings().SetString("Nick", i == 0 ? "Anna" : "Boris");
        if (!rig.devices.back()->LoadSceneNow(std::string(scene::kMenu))) return 1;
    }
    Device& a = *rig.devices[0];
    Device& b = *rig.devices[1];
    const std::filesystem::path dir(out);
    int failures = 0;
    std::vector<std::string> shot;
    auto shoot = [&](const char* name) {
        if (!camera.Shoot(*a.scene(), dir / name, rig.clock))
            ++failures;
        else
            shot.emplace_back(name);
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

    // ---- the partner showing each item it can hold: the rifle, the flare gun, a camera, a
    // trap, the meat and the signal rocket ----
    if (CanvasController* partnerHud = GameOf(b)->cController.get()) {
        // The partner has found one of each (a match starts without a rifle, traps or a rocket).
        for (Item& item : partner.inventory) item.number = std::max(item.number, 1);
        const std::pair<int, const char*> held[] = {
            {0, "partner-rifle.png"}, {1, "partner-flaregun.png"}, {2, "partner-camera.png"},
            {3, "partner-trap.png"},  {4, "partner-meat.png"},     {5, "partner-rocket.png"}};
        int shown = -1;
        // Side on, a little toward us, so what is held shows its length.
        const Quaternion facing = partner.transform().rotation();
        partner.transform().SetRotation(me.transform().rotation() * math::Euler(0, 115, 0));
        for (const auto& [slot, name] : held) {
            partnerHud->OnSlot(slot);
            rig.Step(1.5);

            shoot(name);
            shown = slot;
        }
        partnerHud->OnSlot(shown);  // put away again
        partner.transform().SetRotation(facing);
        rig.Step(1);
    }
    if (deer) scene.Destroy(*deer);
    if (CanvasController* hud = game.cController.get()) hud->OnSlot(1);  // and put away again
    rig.Step(1);

    // ---- the HUD's words: a medkit's name under the crosshair, chat lines long and short ----
    {
        const Transform& eye = me.playerCamera->transform();
        GameObject* kit = scene.Instantiate(
            "pickupMedic", eye.position() + eye.forward() * 1.4f - Vector3(0, 0.3f, 0),
            me.transform().rotation());
        if (auto* p = kit ? kit->GetComponent<PickupController>() : nullptr)
            p->SetColliderEnabled(true);
        GameController& theirs = *GameOf(b);
        for (auto [from, line] : {std::pair{&game, "wolves by the rocks"},
                                  std::pair{&theirs,
                                            "I see them, two of them, and something much bigger "
                                            "behind the trees on the hill: come back to the fire"},
                                  std::pair{&game, "ok"}}) {
            from->chatField->text = line;
            from->OnSendMessage();
            rig.Step(0.1);
        }
        rig.Step(0.5);
        shoot("hud.png");
        if (kit) scene.Destroy(*kit);
        rig.Step(0.1);
    }

    // ---- a hit: the rifle fired at a deer ahead, the flash, the mark, the blood ----
    if (CanvasController* hud = game.cController.get()) {
        if (!me.inventory.empty() && me.inventory[0].number == 0) me.inventory[0].number = 1;
        hud->OnSlot(0);
        rig.Step(1.5);
        // Off to the left of the partner, broadside on.
        const Vector3 at = me.transform().position() + me.transform().forward() * 6.0f -
                           me.transform().right() * 2.4f;
        if (GameObject* target = scene.Instantiate(
                msg::kDeerTemplate, at, me.transform().rotation() * math::Euler(0, 90, 0))) {
            rig.Step(0.5);
            hud->OnShot();
            // Until the hands reach the firing moment and the flash is out.
            rig.StepUntil(
                1.5, [&] { return scene.Find("muzzleRifle(Clone)") || scene.Find("muzzleRifle"); });
            // The shot's damage as the shooter's own remote call delivers it on this device.
            if (auto* animal = target->GetComponent<AnimalController>())
                animal->GetDamage(3.4f, net::NetClient::Of(a)->localActor());
            rig.Step(3 * kDt);
            shoot("hit.png");
            rig.Step(1);
            scene.Destroy(*target);
        }
        hud->OnSlot(0);  // put away again
        rig.Step(1);
    }

    // Stands the player `metres` from the trunk nearest the spot, looking at it (turned by
    // `turn` degrees), for `take`; then back where they were.
    auto atTrunk = [&](float metres, float turn, const std::function<void()>& take) {
        const Vector3 home = me.transform().position();
        const Quaternion homeTurn = me.transform().rotation();
        Vector3 trunk{0, 0, 0};
        float nearest = 1e9f;
        for (const auto& o : scene.objects())
            if (auto* batch = o->GetComponent<render::InstancedRenderer>();
                batch && o->layer() >= 13 && o->name.find("Rocks") == std::string::npos)
                for (const glm::mat4& m : batch->instances) {
                    const float d = glm::length(Vector3(m[3]) - home);
                    if (d < nearest) {
                        nearest = d;
                        trunk = Vector3(m[3]);
                    }
                }
        if (nearest >= 1e8f) return;
        Vector3 away = home - trunk;
        away.y = 0;
        away = glm::length(away) > 1e-3f ? glm::normalize(away) : Vector3(0, 0, -1);
        me.transform().SetPosition(trunk + away * metres);
        const float yaw = glm::degrees(std::atan2(-away.x, -away.z));
        me.transform().SetRotation(math::Euler(0, yaw + turn, 0));
        take();
        me.transform().SetPosition(home);
        me.transform().SetRotation(homeTurn);
        rig.Step(0.5);
    };

    // ---- close by day: a trunk and the ground two metres ahead ----
    atTrunk(2.3f, 12, [&] {
        rig.Step(0.5);
        shoot("day-close.png");
    });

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

    // ---- dusk: the sun just down, the sky deep blue with its first stars ----
    if (MobileSkySystem* sky = game.skyController.get()) {
        sky->time = 0.66f;
        rig.Step(1.5);
        shoot("dusk.png");
        backToDay();
        rig.Step(0.5);
    }

    // ---- night in the torch's beam alone, no flare ----
    if (CanvasController* hud = game.cController.get()) hud->OnFlashlight();
    rig.Step(0.5, [&] { MakeNight(scene, game, 1000); });
    shoot("night-flashlight.png");
    // ---- the same night, the torch on a trunk at four metres: its shadow thrown behind it ----
    atTrunk(4, 4, [&] {
        rig.Step(0.5, [&] { MakeNight(scene, game, 1000); });
        shoot("night-torch-shadow.png");
    });
    if (CanvasController* hud = game.cController.get()) hud->OnFlashlight();
    backToDay();
    rig.Step(0.2);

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

    // ---- up again, and the partner's device leaves: their bar goes grey and says so ----
    if (CanvasController* hud = game.cController.get())
        for (int tap = 0; tap < 13; ++tap) hud->OnStandUp();
    rig.Step(2);
    if (auto* n = net::NetClient::Of(b)) n->Disconnect();
    rig.StepUntil(10, [&] {
        CanvasController* hud = game.cController.get();
        return hud && hud->friendName && hud->friendName->text == "disconnected";
    });
    rig.Step(0.5);
    shoot("partner-left.png");

    if (!pictures.empty()) std::filesystem::create_directories(pictures, ec);
    if (!WriteSheet(dir, shot, pictures)) {
        std::fprintf(stderr, "vedivoz-shots: could not write the contact sheet\n");
        ++failures;
    }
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
