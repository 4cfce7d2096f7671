// Drawing a screen of text into a draw list: the built-in font against the system's fonts
// through the glyph atlas (every glyph already rasterised, as after the first frame), and the
// first frame of the atlas, which rasterises every glyph it meets.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <filesystem>
#include <memory>
#include <string>

#include "BenchRepeats.h"
#include "platform/engine/Assert.h"
#include "platform/engine/Device.h"
#include "platform/text/FontLibrary.h"
#include "platform/text/GlyphAtlas.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiBuild.h"
#include "platform/ui/draw/UiDrawer.h"

namespace {
using namespace vz;

// A full chat area and the HUD's labels: 40 lines in Latin, Cyrillic and Greek, and a full
// 200-character chat field.
void BuildTexts(Scene& s) {
    GameObject& canvas = ui::CreateCanvas(s, "hud");
    // The Cyrillic and Greek are spelled as UTF-8 bytes, so they do not depend on the source
    // file's encoding. A hex escape swallows any hex digits after it, so a letter from a to f
    // directly behind one needs a new string literal.
    const std::string words[] = {
        "<color=orange>Anna</color>: over here by the big rock",
        "<color=orange>\xD0\xA1\xD0\xB5\xD1\x80\xD0\xB3\xD0\xB5\xD0\xB9</color>: "
        "\xD1\x8F \xD0\xB2\xD0\xB8\xD0\xB6\xD1\x83 \xD0\xB5\xD0\xB3\xD0\xBE "
        "\xD1\x81\xD0\xBB\xD0\xB5\xD0\xB4\xD1\x8B",
        "\xCE\x9D\xCE\xAF\xCE\xBA\xCE\xB7: \xCF\x84\xCE\xBF "
        "\xCE\xB4\xCE\xAC\xCF\x83\xCE\xBF\xCF\x82 \xCE\xB5\xCE\xAF\xCE\xBD\xCE\xB1\xCE\xB9 "
        "\xCF\x83\xCE\xBA\xCE\xBF\xCF\x84\xCE\xB5\xCE\xB9\xCE\xBD\xCF\x8C"};
    for (int i = 0; i < 40; ++i) {
        auto& t = ui::CreateRect(canvas, "line", {0, -340.0f + i * 17}, {600, 17})
                      .gameObject()
                      .AddComponent<ui::Text>();
        // Text and size both go by i % 3, so each of the three texts keeps one size: 16, 20 or 24.
        t.text = words[i % 3];
        t.fontSize = 16 + (i % 3) * 4;
    }
    auto& field = ui::CreateRect(canvas, "chat", {0, -340}, {400, 44})
                      .gameObject()
                      .AddComponent<ui::InputField>();
    // Each round adds a two-byte letter and a one-byte one: 200 characters in 300 bytes.
    for (int i = 0; i < 100; ++i) field.text += "\xD0\x96z";
}

// A bare ImGui context with no window or backend, alive for as long as the object.
struct Frame {
    Frame() {
        ImGui::CreateContext();
        // Keeps ImGui from reading or writing a settings file.
        ImGui::GetIO().IniFilename = nullptr;
        ui::UiDrawer::AddFonts();
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Called to build the font atlas, which has to happen after AddFonts and before the first
        // NewFrame; the pixels themselves are not used.
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        // A platform backend would normally fill in the size and the time step; NewFrame needs
        // both.
        ImGui::GetIO().DisplaySize = {1280, 720};
        ImGui::GetIO().DeltaTime = 1.f / 60;
    }
    ~Frame() { ImGui::DestroyContext(); }
};

// Without glyphs the drawer gets a null atlas and stays with the built-in font. With fresh, each
// iteration starts from an empty atlas.
void Run(benchmark::State& state, bool glyphs, bool fresh) {
    Content content;
    content.AddScene("Texts", BuildTexts);
    Device d(content,
             {.name = "bench",
              .seed = 1,
              .preferenceFolder = std::filesystem::temp_directory_path() / "vz-bench-prefs"});
    const bool loaded = d.LoadSceneNow("Texts");
    VZ_ASSERT(loaded);
    // Declared before the drawer, so the context is destroyed after it.
    Frame frame;
    ui::UiDrawer drawer;
    // The draw lists are not rendered here, so one made-up handle can stand for any texture.
    drawer.SetTextureLookup(
        [](const std::shared_ptr<const render::Texture>&) { return reinterpret_cast<void*>(1); });
    std::shared_ptr<text::GlyphAtlas> atlas;
    if (glyphs) atlas = std::make_shared<text::GlyphAtlas>(text::FontLibrary::FromSystem());
    drawer.SetGlyphs(atlas);
    for (auto _ : state) {
        if (fresh) {
            // Loading the system's fonts is kept off the clock, leaving the rasterising inside
            // Draw as the extra cost.
            state.PauseTiming();
            drawer.SetGlyphs(std::make_shared<text::GlyphAtlas>(text::FontLibrary::FromSystem()));
            state.ResumeTiming();
        }
        ImGui::NewFrame();
        benchmark::DoNotOptimize(drawer.Draw(*d.scene(), {1280, 720}));
        // Closes the frame, which ImGui requires before the next NewFrame.
        ImGui::EndFrame();
    }
}

void BM_DrawTextsBuiltInFont(benchmark::State& state) { Run(state, false, false); }
void BM_DrawTextsSystemFonts(benchmark::State& state) { Run(state, true, false); }
void BM_DrawTextsSystemFontsFirstFrame(benchmark::State& state) { Run(state, true, true); }
BENCHMARK(BM_DrawTextsBuiltInFont)->Unit(benchmark::kMicrosecond)->Apply(vz::bench::Repeat);
BENCHMARK(BM_DrawTextsSystemFonts)->Unit(benchmark::kMicrosecond)->Apply(vz::bench::Repeat);
BENCHMARK(BM_DrawTextsSystemFontsFirstFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(vz::bench::Repeat);

}  // namespace

BENCHMARK_MAIN();
