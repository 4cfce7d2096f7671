#include "client/Client.h"

#include <GL/gl.h>
#include <SDL.h>
#include <imgui.h>
#include <imgui/backends/imgui_impl_opengl3.h>
#include <imgui/backends/imgui_impl_sdl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "bot/BotPlayer.h"
#include "client/GlTextures.h"
#include "client/HouseAdOverlay.h"
#include "client/SdlInputPump.h"
#include "lobby/MenuController.h"
#include "match/SceneNames.h"
#include "platform/ads/HouseAds.h"
#include "platform/audio/AudioMixer.h"
#include "platform/engine/Content.h"
#include "platform/engine/Device.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Settings.h"
#include "platform/input/InputService.h"
#include "platform/net/NetClient.h"
#include "platform/system/SystemServices.h"
#include "platform/text/FontLibrary.h"
#include "platform/text/GlyphAtlas.h"
#include "platform/ui/draw/UiDrawer.h"
#include "scenes/GameContent.h"
#include "scenes/HeadlessServices.h"
#include "scenes/Quality.h"
#include "server/RoomServer.h"
#ifdef VZ_CLIENT_3D
#include "platform/render/gl/SceneRenderer.h"
#endif

namespace vz::client {

namespace {

// A frame that took longer than this (a stall, the window dragged) counts as this long, so
// the game does not leap ahead.
constexpr float kMaxFrameTime = 0.1f;
// Where the swap does not wait for the display (a virtual X server, vsync off in the driver),
// frames are held to this rate rather than spinning a core.
constexpr auto kMinFrameTime = std::chrono::microseconds(4000);
const Color kNoSceneClear{0.04f, 0.07f, 0.05f, 1};

struct Sdl {
    bool ok = false;
    Sdl() { ok = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) == 0; }
    ~Sdl() { SDL_Quit(); }
};

struct Window {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    ~Window() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
    }
};

struct ImGuiSession {
    bool sdl = false, gl = false;
    ~ImGuiSession() {
        if (gl) ImGui_ImplOpenGL3_Shutdown();
        if (sdl) ImGui_ImplSDL2_Shutdown();
        if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
    }
};

bool OpenWindow(Window& w, const ClientOptions& o) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    w.window = SDL_CreateWindow(
        "Vedivoz", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height,
        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!w.window) return false;
    w.context = SDL_GL_CreateContext(w.window);
    if (!w.context) return false;
    SDL_GL_MakeCurrent(w.window, w.context);
    // Adaptive sync where the driver has it, plain sync otherwise.
    if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    return true;
}

Vector2 WindowSize(SDL_Window* w) {
    int x = 0, y = 0;
    SDL_GetWindowSize(w, &x, &y);
    return {static_cast<float>(x), static_cast<float>(y)};
}

Vector2 DrawableSize(SDL_Window* w) {
    int x = 0, y = 0;
    SDL_GL_GetDrawableSize(w, &x, &y);
    return {static_cast<float>(x), static_cast<float>(y)};
}

std::filesystem::path PreferenceFolder(const std::string& profile) {
    // Asked before the device exists: its settings live there.
    Log log("client");
    const std::filesystem::path base = sys::SdlSystem(log).PreferenceFolder();
    if (profile.empty()) return base;
    return Settings::ProfileFolder(base, profile)
        .value_or(base);  // the flag's check refused bad names
}

// SDL falls back to a driver that draws nowhere when there is no display at all; a game nobody
// can see is a failure, not a start. Asking for such a driver by name (tests) is fine.
bool DrawsNowhere() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (!driver) return true;
    const std::string d = driver;
    return (d == "offscreen" || d == "dummy") && !(asked && d == asked);
}

#ifdef VZ_CLIENT_3D
void* SdlGlLookup(const char* name) { return SDL_GL_GetProcAddress(name); }
#endif

/// A bot partner for a match this window hosts: an ordinary second device of the local room
/// service, headless, in this process, with a bot at its screen.
struct BotPartner {
    std::unique_ptr<Device> device;
    std::unique_ptr<bot::BotPlayer> player;
    bool played = false;  // it reached "Game" once

    void Step(float dt) {
        if (!device) return;
        player->Tick();
        device->Step(dt);
        if (Scene* s = device->scene(); s && s->name() == scene::kGame) played = true;
    }
    void End() {
        if (!device) return;
        player.reset();
        if (auto* net = net::NetClient::Of(*device)) net->Disconnect();
        device->Step(0);
        device.reset();
        played = false;
    }
};

uint64_t ClockSeed() {
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace

int RunClient(const ClientOptions& o) {
    Sdl sdl;
    if (!sdl.ok) {
        std::fprintf(stderr, "vedivoz: SDL did not start: %s\n", SDL_GetError());
        return 1;
    }
    if (DrawsNowhere()) {
        std::fprintf(
            stderr,
            "vedivoz: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); "
            "start it in a desktop session, or under xvfb-run\n");
        return 1;
    }
    Window window;
    if (!OpenWindow(window, o)) {
        std::fprintf(stderr, "vedivoz: no OpenGL 3.3 window: %s\n", SDL_GetError());
        return 1;
    }

    IMGUI_CHECKVERSION();
    ImGuiSession imgui;
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // nothing of ImGui's own is worth keeping between runs
    // The cursor is ours: captured while looking around, and ImGui must not show it again.
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    ImGui::StyleColorsDark();
    ui::UiDrawer::AddFonts();
    imgui.sdl = ImGui_ImplSDL2_InitForOpenGL(window.window, window.context);
    imgui.gl = ImGui_ImplOpenGL3_Init("#version 330 core");
    if (!imgui.sdl || !imgui.gl) {
        std::fprintf(stderr, "vedivoz: the UI renderer did not start\n");
        return 1;
    }

#ifdef VZ_CLIENT_3D
    std::string rendererError;
    // SDL's own lookup: the window's context is whatever SDL made it (GLX on X11, EGL elsewhere).
    std::unique_ptr<render::SceneRenderer> renderer =
        render::SceneRenderer::Create(&SdlGlLookup, &rendererError);
    if (!renderer)
        std::fprintf(stderr, "vedivoz: no 3D view (%s); the UI still works\n",
                     rendererError.c_str());
#endif

    Content content;
    scenes::RegisterGameContent(content);
    DeviceConfig config;
    config.name = "client";
    config.seed = o.seed ? *o.seed : ClockSeed();
    config.preferenceFolder = PreferenceFolder(o.profile);
    auto device = std::make_unique<Device>(content, config);
    if (!o.quality.empty())
        (void)device->settings().SetString(std::string(scenes::kQualitySetting), o.quality);

    // A local match: this window hosts the room service on loopback, on a free port, and its
    // client dials it like any other address.
    std::unique_ptr<server::RoomServer> local;
    net::NetConfig nc;
    nc.host = o.host;
    nc.port = o.port;
    if (o.host.empty()) {
        server::ServerConfig sc;
        sc.bindAddress = "127.0.0.1";
        sc.port = 0;
        // A match watched faster than real time sends as many messages per wall second as
        // game seconds go by in it: this window's own service allows for that.
        sc.messagesPerSecond *= std::max(o.fast, 1);
        sc.messageBurst *= std::max(o.fast, 1);
        std::string error;
        local = server::RoomServer::Create(sc, &error);
        if (!local) {
            std::fprintf(stderr, "vedivoz: the local room service did not start: %s\n",
                         error.c_str());
            return 1;
        }
        nc.host = "127.0.0.1";
        nc.port = local->Port();
        std::printf(
            "hosting a local match on 127.0.0.1:%u; a second window joins with: vedivoz --host "
            "127.0.0.1 --port %u\n",
            unsigned(nc.port), unsigned(nc.port));
        std::fflush(stdout);
    }
    auto& net = device->AddService(std::make_unique<net::NetClient>(*device, nc));
    auto& input = device->AddService(std::make_unique<input::InputService>(*device));
    device->AddService(
        std::make_unique<audio::AudioMixer>(*device, audio::MixerConfig{}, audio::MakeSdlOutput()));
    auto& ads = device->AddServiceAs<ads::HouseAds, ads::AdsClient>(
        std::make_unique<ads::HouseAds>(*device));
    device->AddServiceAs<sys::SdlSystem, sys::SystemServices>(
        std::make_unique<sys::SdlSystem>(device->log()));

    SdlInputPump pump(input);
    pump.SetWindowSize(WindowSize(window.window), DrawableSize(window.window));
    if (!device->LoadSceneNow(std::string(scene::kMenu))) {
        std::fprintf(stderr, "vedivoz: the menu did not load\n");
        return 1;
    }

    GlTextures textures;
    ui::UiDrawer drawer;
    drawer.SetTextureLookup([&textures](const std::shared_ptr<const render::Texture>& t) {
        return textures.Lookup(t);
    });
    // Texts in every alphabet come from the system's fonts; without any, the built-in font.
    std::string fontError;
    if (auto fonts = text::FontLibrary::FromSystem(&fontError)) {
        device->log().Info("text: drawn with " + fonts->main().file().string());
        drawer.SetGlyphs(std::make_shared<text::GlyphAtlas>(std::move(fonts)));
    } else {
        device->log().Warning("text: no system font (" + fontError +
                              "); the built-in font draws basic Latin only");
    }

    // Layouts (the chat's lines) break text where the drawer will.
    device->AddServiceAs<ui::DrawerTextMeasure, ui::TextMeasure>(
        std::make_unique<ui::DrawerTextMeasure>(drawer));
    // "play with a bot" where this window hosts the match: the bot joins the person's hidden
    // room by name, as a friend would.
    BotPartner botPartner;
    const auto offerBot = [&] {
        Scene* s = device->scene();
        if (!local || !s || s->name() != scene::kMenu || device->loadingScene()) return;
        auto* menu = s->FindObjectOfType<MenuController>();
        if (!menu) return;
        // The player went back to the start screen before the bot came: it has no room to go to.
        if (botPartner.device && !botPartner.played && menu->currentLayer() == 0) botPartner.End();
        if (menu->hostBot) return;
        menu->hostBot = [&, seed = config.seed](const std::string& room) {
            botPartner.End();
            DeviceConfig bc;
            bc.name = "bot";
            bc.seed = seed + 1;
            bc.preferenceFolder = config.preferenceFolder / "bot-partner";
            botPartner.device = scenes::MakeHeadlessDevice(content, bc, local->Port());
            botPartner.device->settings().SetString("Nick", "Bot");
            bot::BotConfig b;
            b.seed = seed + 2;
            b.temper = *bot::TemperNamed("cautious");
            b.room = room;
            b.createsRoom = false;
            botPartner.player = std::make_unique<bot::BotPlayer>(*botPartner.device, b);
            if (!botPartner.device->LoadSceneNow(std::string(scene::kMenu))) botPartner.End();
        };
    };

    // --autoplay: a bot at this window's own screen, touching through the same input service
    // the mouse and the keys feed.
    std::unique_ptr<bot::BotPlayer> autoplay;
    if (!o.autoplay.empty()) {
        bot::BotConfig b;
        b.seed = config.seed + 3;
        b.temper = *bot::TemperNamed(o.autoplay);
        b.playsMenu = false;
        autoplay = std::make_unique<bot::BotPlayer>(*device, b);
    }

    bool running = true;
    int exitCode = 0;
    auto last = std::chrono::steady_clock::now();
    const auto start = last;
    for (int frame = 0; running && (o.frames == 0 || frame < o.frames); ++frame) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            ImGui_ImplSDL2_ProcessEvent(&e);
            running = pump.Handle(e) && running;
        }
        // The bot at the screen taps an advert's "close" as soon as it is offered, as a person
        // keen on the hunt would (the overlay is the window's, not the scene's).
        if (autoplay && ads.view().visible && ads.view().closeAvailable) ads.Close();
        pump.SetPointerBlocked(ads.view().visible);
        pump.Sync(device->scene());

        const auto now = std::chrono::steady_clock::now();
        const float dt =
            std::clamp(std::chrono::duration<float>(now - last).count(), 0.f, kMaxFrameTime);
        last = now;
        // The hosted service answers what arrived before the frame reads it, and takes what the
        // frame sent at once.
        // Faster than real time: frames of a fixed 1/60 s, as the headless matches step, so a
        // slow drawn frame does not turn into coarse game frames.
        const float step = o.fast > 1 ? 1.0f / 60.0f : dt;
        for (int n = 0; n < std::max(o.fast, 1); ++n) {
            if (local) local->Poll(0);
            offerBot();
            if (autoplay) {
                autoplay->Tick();
                // What the bot at this screen chose, for whoever watches the terminal.
                for (const bot::BotDeed& d : autoplay->TakeDeeds())
                    std::printf("autoplay %.1f s: %s %s\n", d.t, d.event.c_str(), d.detail.c_str());
            }
            device->Step(step);
            botPartner.Step(step);
            if (local) local->Poll(0);
        }
        // Back in the menu after a match with the bot: the bot's part is over too.
        if (botPartner.played && device->scene() && device->scene()->name() == scene::kMenu)
            botPartner.End();

        const Vector2 screen = DrawableSize(window.window);
        const int w = static_cast<int>(screen.x), h = static_cast<int>(screen.y);
        glViewport(0, 0, w, h);
        Scene* scene = device->scene();
        bool drew3d = false;
#ifdef VZ_CLIENT_3D
        if (renderer && scene) {
            renderer->Render(*scene, w, h);
            drew3d = true;
        }
#endif
        if (!drew3d) {
            glClearColor(kNoSceneClear.r, kNoSceneClear.g, kNoSceneClear.b, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }

        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        drawer.SetTime(std::chrono::duration<double>(now - start).count());
        if (scene) drawer.Draw(*scene, screen);
        DrawHouseAd(ads, drawer, screen);
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        textures.Collect();

        if (!o.screenshot.empty() && frame + 1 == o.frames) {
            std::string error;
            if (WriteScreenshot(o.screenshot, w, h, error)) {
                std::printf("screenshot: %s (%dx%d)\n", o.screenshot.c_str(), w, h);
            } else {
                std::fprintf(stderr, "vedivoz: %s\n", error.c_str());
                exitCode = 1;
            }
        }
        SDL_GL_SwapWindow(window.window);
        const auto spent = std::chrono::steady_clock::now() - now;
        if (spent < kMinFrameTime) std::this_thread::sleep_for(kMinFrameTime - spent);
    }

    // Leave the room properly so the partner hears of it at once, not after a timeout. The
    // goodbye is flushed right away; no further frame runs, so the menu does not dial again.
    // A hosting window's service tells its other peers as it stops.
    autoplay.reset();
    net.Disconnect();
    botPartner.End();
    device.reset();
    return exitCode;
}

}  // namespace vz::client
