// Touch routing over a HUD-sized tree and the sky's bilinear colour reads.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "BenchRepeats.h"
#include "platform/engine/Assert.h"
#include "platform/engine/Device.h"
#include "platform/input/InputService.h"
#include "platform/input/LookPad.h"
#include "platform/render/Texture.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiBuild.h"

namespace {
using namespace vz;

// Three canvases like the match HUD: 240 images in panels of 8, a button on every fourth.
void BuildHud(Scene& s) {
    // Each panel is an image holding seven more, so 3 x 10 x 8 makes the 240. Items 0 and 4 of a
    // panel get buttons, 60 in all.
    for (int c = 0; c < 3; ++c) {
        GameObject& canvas = ui::CreateCanvas(s, "canvas", c);
        for (int p = 0; p < 10; ++p) {
            ui::RectTransform& panel =
                ui::CreateRect(canvas, "panel", {-500.0f + p * 110, -200.0f + c * 150}, {100, 100});
            panel.gameObject().AddComponent<ui::Image>();
            for (int i = 0; i < 7; ++i) {
                // Items fill a grid three wide, 30 apart and 25 in size: item 6 falls in column 0,
                // row 2, at (-30, 30).
                ui::RectTransform& r =
                    ui::CreateRect(panel.gameObject(), "item",
                                   {-30.0f + (i % 3) * 30, -30.0f + (i / 3) * 30}, {25, 25});
                r.gameObject().AddComponent<ui::Image>();
                if (i % 4 == 0) r.gameObject().AddComponent<ui::Button>();
            }
        }
    }
}

void BM_RaycastHud240Elements(benchmark::State& state) {
    Content content;
    content.AddScene("Hud", BuildHud);
    Device d(content,
             {.name = "bench",
              .seed = 1,
              .preferenceFolder = std::filesystem::temp_directory_path() / "vz-bench-prefs"});
    const bool loaded = d.LoadSceneNow("Hud");
    VZ_ASSERT(loaded);
    ui::EventSystem& es = ui::EventSystem::Of(*d.scene());
    int i = 0;
    for (auto _ : state) {
        // Strides that share no factor with the screen size spread the points over it in a fixed
        // order, so runs test the same positions. Iteration 1 asks at (37, 91), iteration 35 at
        // (15, 305).
        const Vector2 p{static_cast<float>((i * 37) % 1280), static_cast<float>((i * 91) % 720)};
        benchmark::DoNotOptimize(es.Raycast(p));
        ++i;
    }
}
BENCHMARK(BM_RaycastHud240Elements)->Apply(vz::bench::Repeat);

// One frame with three fingers down on the HUD: presses, drags and releases routed.
void BM_FrameThreeFingers(benchmark::State& state) {
    Content content;
    content.AddScene("Hud", BuildHud);
    Device d(content,
             {.name = "bench",
              .seed = 1,
              .preferenceFolder = std::filesystem::temp_directory_path() / "vz-bench-prefs"});
    const bool loaded = d.LoadSceneNow("Hud");
    VZ_ASSERT(loaded);
    auto& input = d.AddService(std::make_unique<input::InputService>(d));
    int i = 0;
    for (auto _ : state) {
        // A gesture takes two iterations: an even one presses, the next odd one drags and releases
        // before its step. Finger 0 goes down at (140, 160) in iteration 0 and is moved to (151,
        // 170) in iteration 1. The reported time is therefore the mean of a press frame and a
        // drag-and-release frame.
        const float x = static_cast<float>(i % 50);
        for (int f = 0; f < 3; ++f) {
            if (i % 2 == 0)
                input.FingerDown(f, {140.0f + f * 330 + x, 160.0f + f * 150});
            else
                input.FingerMove(f, {150.0f + f * 330 + x, 170.0f + f * 150});
            if (i % 2 == 1) input.FingerUp(f);
        }
        d.Step(0.016f);
        ++i;
    }
}
BENCHMARK(BM_FrameThreeFingers)->Apply(vz::bench::Repeat);

void BM_BilinearSampleSky512x256(benchmark::State& state) {
    render::Texture sky(512, 256, colors::white);
    // A gradient makes neighbouring texels differ, so blending them gives in-between colours.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x) sky.SetPixel(x, y, Color(x / 512.0f, y / 256.0f, 0.5f, 1));
    float u = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sky.GetPixelBilinear(u, 0.6f));
        // About two thirds of a texel at 512 wide, so successive reads fall at changing fractions
        // between columns. After some 770 reads u passes 1 and starts over.
        u += 0.0013f;
        if (u > 1) u = 0;
    }
}
BENCHMARK(BM_BilinearSampleSky512x256)->Apply(vz::bench::Repeat);

}  // namespace

BENCHMARK_MAIN();
