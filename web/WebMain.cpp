// vedivoz in a browser: one device on a WebGL 2 canvas, driven by the page's frame callback.
// The same scenes, rules and services as the desktop client; only the seams under them are the
// page's (HTML5 input, Web Audio, the browser's clipboard and storage, a WebSocket to the room
// service). The service defaults to the one that served the page; ?host=…&port=… names another.
// ?bot=cautious|reckless hands the page's player to a bot, which plays through the same touches.
#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <emscripten.h>
#include <emscripten/html5.h>
#include <imgui.h>
#include <imgui/backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "WebInputPump.h"
#include "bot/BotPlayer.h"
#include "bot/BotTemper.h"
#include "client/GlTextures.h"
#include "client/HouseAdOverlay.h"
#include "platform/ads/HouseAds.h"
#include "platform/audio/AudioMixer.h"
#include "platform/engine/Content.h"
#include "platform/engine/Device.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/input/InputService.h"
#include "platform/net/NetClient.h"
#include "platform/render/gl/SceneRenderer.h"
#include "platform/system/WebSystem.h"
#include "platform/text/FontLibrary.h"
#include "platform/text/GlyphAtlas.h"
#include "platform/ui/Text.h"
#include "platform/ui/draw/UiDrawer.h"
#include "scenes/GameContent.h"

namespace vz::web {
namespace {

// A frame that took longer than this (a hidden tab, a stall) counts as this long.
constexpr float kMaxFrameTime = 0.1f;
// Stored settings are written back to the browser's storage at most this often, in seconds.
constexpr double kPersistEvery = 2.0;

// clang-format off
EM_JS(char*, vz_web_service_host, (), {
    const h = Module.vzService ? Module.vzService.host : location.hostname;
    const n = lengthBytesUTF8(h) + 1;
    const p = _malloc(n);
    stringToUTF8(h, p, n);
    return p;
});
// clang-format on
// clang-format off
EM_JS(int, vz_web_service_port, (), { return Module.vzService ? Module.vzService.port : 0; });
// clang-format on
// clang-format off
EM_JS(char*, vz_web_bot_asked, (), {
    const b = Module.vzBot || '';
    const n = lengthBytesUTF8(b) + 1;
    const p = _malloc(n);
    stringToUTF8(b, p, n);
    return p;
});
// clang-format on
// clang-format off
EM_JS(void, vz_web_mark, (const char* what), {
    if (Module.vzMark) Module.vzMark(UTF8ToString(what));
});
// clang-format on

void* WebGlLookup(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

struct WebClient {
    Content content;
    std::unique_ptr<Device> device;
    net::NetClient* net = nullptr;
    ads::HouseAds* ads = nullptr;
    std::unique_ptr<WebInputPump> pump;
    std::unique_ptr<bot::BotPlayer> bot;  // set when the page's player is a bot's
    std::unique_ptr<render::SceneRenderer> renderer;
    client::GlTextures textures;
    ui::UiDrawer drawer;
    double last = 0, start = 0, lastPersist = 0;
    bool menuShown = false, gameShown = false;
};

Vector2 CanvasCssSize() {
    double w = 0, h = 0;
    emscripten_get_element_css_size("#canvas", &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

void Frame(void* arg) {
    WebClient& c = *static_cast<WebClient*>(arg);
    // The canvas follows the page's size at the screen's own pixel density.
    const Vector2 css = CanvasCssSize();
    const double ratio = emscripten_get_device_pixel_ratio();
    const int w = std::max(1, static_cast<int>(css.x * ratio));
    const int h = std::max(1, static_cast<int>(css.y * ratio));
    int cw = 0, ch = 0;
    emscripten_get_canvas_element_size("#canvas", &cw, &ch);
    if (cw != w || ch != h) emscripten_set_canvas_element_size("#canvas", w, h);
    const Vector2 screen{static_cast<float>(w), static_cast<float>(h)};
    c.pump->SetCanvasSize(css, screen);
    c.pump->SetPointerBlocked(c.ads->view().visible);
    c.pump->Sync(c.device->scene());

    const double now = emscripten_get_now() / 1000.0;
    const float dt = std::clamp(static_cast<float>(now - c.last), 0.f, kMaxFrameTime);
    c.last = now;
    if (c.bot) {
        c.bot->Tick();
        // The page's console tells what the bot chose (tests read it).
        for (const bot::BotDeed& d : c.bot->TakeDeeds())
            std::printf("bot %.1f s: %s %s\n", d.t, d.event.c_str(), d.detail.c_str());
    }
    c.device->Step(dt);

    glViewport(0, 0, w, h);
    Scene* scene = c.device->scene();
    if (c.renderer && scene) {
        c.renderer->Render(*scene, w, h);
    } else {
        glClearColor(0.04f, 0.07f, 0.05f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(screen.x, screen.y);
    io.DeltaTime = dt > 0 ? dt : 1.f / 60;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    c.drawer.SetTime(now - c.start);
    if (scene) c.drawer.Draw(*scene, screen);
    client::DrawHouseAd(*c.ads, c.drawer, screen);
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    c.textures.Collect();

    // The page's test and figures hear when each scene first shows.
    if (scene && scene->name() == "Menu" && !c.menuShown) {
        c.menuShown = true;
        vz_web_mark("menu");
    }
    if (scene && scene->name() == "Game" && !c.gameShown) {
        c.gameShown = true;
        vz_web_mark("game");
    }
    if (now - c.lastPersist >= kPersistEvery) {
        c.lastPersist = now;
        sys::WebSystem::Persist();
    }
}

WebClient* gClient = nullptr;  // the page's one client, for the page's own questions below

/// Hands the page's player to a bot of temperament `temper`; false (and a line) for a name that
/// is none. The person's touches still reach the screen, and so do the bot's.
bool PlayAsBot(WebClient& c, const std::string& temper, uint64_t seed) {
    const std::optional<bot::BotTemper> t = bot::TemperNamed(temper);
    if (!t) {
        std::fprintf(stderr, "vedivoz: no bot temperament \"%s\"\n", temper.c_str());
        return false;
    }
    bot::BotConfig config;
    config.seed = seed;
    config.temper = *t;
    c.bot = std::make_unique<bot::BotPlayer>(*c.device, std::move(config));
    std::printf("vedivoz: a %s bot plays this page (seed %llu)\n", temper.c_str(),
                static_cast<unsigned long long>(seed));
    return true;
}

}  // namespace
}  // namespace vz::web

/// From the page: a bot of temperament `temper` ("cautious", "reckless") plays from now on.
/// 1 when it does.
extern "C" EMSCRIPTEN_KEEPALIVE int vz_web_play_as_bot(const char* temper, uint32_t seed) {
    if (!vz::web::gClient || !vz::web::gClient->device || !temper) return 0;
    return vz::web::PlayAsBot(*vz::web::gClient, temper, seed) ? 1 : 0;
}

/// The texts on the screen now, one a line: what a player reads, for the page's test (the chat
/// lines, the menu's status). Owned by the caller (free()).
extern "C" EMSCRIPTEN_KEEPALIVE char* vz_web_shown_texts() {
    std::string out;
    if (vz::web::gClient && vz::web::gClient->device) {
        if (vz::Scene* scene = vz::web::gClient->device->scene()) {
            for (const auto& o : scene->objects()) {
                if (!o->activeInHierarchy()) continue;
                for (vz::ui::Text* t : o->GetComponents<vz::ui::Text>())
                    if (t->enabled()) out += t->ShownText() + "\n";
            }
        }
    }
    char* p = static_cast<char*>(std::malloc(out.size() + 1));
    std::memcpy(p, out.c_str(), out.size() + 1);
    return p;
}

int main() {
    using namespace vz;
    // Designer data and fonts are packed into the page's file system.
    setenv("VEDIVOZ_DATA_DIR", "/data", 0);
    setenv("VEDIVOZ_CACHE_DIR", "/tmp/nav-cache", 0);

    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.depth = EM_TRUE;
    attrs.antialias = EM_TRUE;
    attrs.preserveDrawingBuffer = EM_TRUE;  // the page's screenshots read what was drawn
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl = emscripten_webgl_create_context("#canvas", &attrs);
    if (gl <= 0 || emscripten_webgl_make_context_current(gl) != EMSCRIPTEN_RESULT_SUCCESS) {
        std::fprintf(stderr, "vedivoz: this browser gives no WebGL 2 context\n");
        web::vz_web_mark("no-webgl");
        return 1;
    }

    auto* c = new web::WebClient();  // lives as long as the page
    web::gClient = c;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ui::UiDrawer::AddFonts();
    if (!ImGui_ImplOpenGL3_Init("#version 300 es")) {
        std::fprintf(stderr, "vedivoz: the UI renderer did not start\n");
        return 1;
    }
    std::string rendererError;
    c->renderer = render::SceneRenderer::Create(&web::WebGlLookup, &rendererError);
    if (!c->renderer)
        std::fprintf(stderr, "vedivoz: no 3D view (%s); the UI still works\n",
                     rendererError.c_str());

    scenes::RegisterGameContent(c->content);
    DeviceConfig config;
    config.name = "client";
    config.seed = static_cast<uint64_t>(emscripten_get_now() * 1000.0) ^
                  static_cast<uint64_t>(emscripten_random() * 4294967296.0);
    config.preferenceFolder = sys::WebSystem::StorageFolder();
    c->device = std::make_unique<Device>(c->content, config);

    net::NetConfig nc;
    char* host = web::vz_web_service_host();
    nc.host = host;
    std::free(host);
    nc.port = static_cast<uint16_t>(web::vz_web_service_port());
    c->net = &c->device->AddService(std::make_unique<net::NetClient>(*c->device, nc));
    auto& input = c->device->AddService(std::make_unique<input::InputService>(*c->device));
    c->device->AddService(std::make_unique<audio::AudioMixer>(*c->device, audio::MixerConfig{},
                                                              audio::MakeWebOutput()));
    c->ads = &c->device->AddServiceAs<ads::HouseAds, ads::AdsClient>(
        std::make_unique<ads::HouseAds>(*c->device));
    c->device->AddServiceAs<sys::WebSystem, sys::SystemServices>(
        std::make_unique<sys::WebSystem>(c->device->log()));
    c->pump = std::make_unique<web::WebInputPump>(input);

    c->drawer.SetTextureLookup(
        [c](const std::shared_ptr<const render::Texture>& t) { return c->textures.Lookup(t); });
    std::string fontError;
    if (auto fonts = text::FontLibrary::FromSystem(&fontError)) {
        c->device->log().Info("text: drawn with " + fonts->main().file().string());
        c->drawer.SetGlyphs(std::make_shared<text::GlyphAtlas>(std::move(fonts)));
    } else {
        c->device->log().Warning("text: no font (" + fontError +
                                 "); the built-in font draws basic Latin only");
    }
    c->device->AddServiceAs<ui::DrawerTextMeasure, ui::TextMeasure>(
        std::make_unique<ui::DrawerTextMeasure>(c->drawer));

    std::printf("vedivoz: room service %s:%u\n", nc.host.c_str(), unsigned(nc.port));
    if (!c->device->LoadSceneNow("Menu")) {
        std::fprintf(stderr, "vedivoz: the menu did not load\n");
        return 1;
    }
    char* asked = web::vz_web_bot_asked();
    const std::string botTemper = asked;
    std::free(asked);
    if (!botTemper.empty()) web::PlayAsBot(*c, botTemper, config.seed);
    c->start = c->last = c->lastPersist = emscripten_get_now() / 1000.0;
    // The browser's frame callback drives the loop (its display rate; paused in a hidden tab).
    emscripten_set_main_loop_arg(&web::Frame, c, 0, EM_FALSE);
    return 0;
}
