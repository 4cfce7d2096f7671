// One frame of a busy scene: 5,000 components updating and 5,000 routines waiting and resuming.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "BenchRepeats.h"
#include "platform/engine/Assert.h"
#include "platform/engine/Device.h"

namespace {
using namespace vz;

struct Spinner : Component {
    float angle = 0;
    void Update() override { angle += 90.0f * time().deltaTime; }
};

struct Ticker : Component {
    int ticks = 0;
    void Start() override {
        StartRoutine(EveryFrame());
        StartRoutine(EverySecond());
    }
    Routine EveryFrame() {
        for (;;) {
            co_await NextFrame{};
            ++ticks;
        }
    }
    Routine EverySecond() {
        for (;;) co_await Seconds{1};
    }
};

void BM_Frame5000Components5000Routines(benchmark::State& state) {
    Content content;
    content.AddScene("Bench", [](Scene& s) {
        // 2,500 objects with a spinner and a ticker: 5,000 components, each ticker runs two
        // routines, half resuming every frame, half waiting on seconds.
        for (int i = 0; i < 2500; ++i) {
            GameObject& o = s.CreateObject("o");
            o.AddComponent<Spinner>();
            o.AddComponent<Ticker>();
        }
    });
    const auto prefs = std::filesystem::temp_directory_path() / "vz-bench-prefs";
    Device device(content, {.name = "bench", .seed = 1, .preferenceFolder = prefs});
    const bool loaded = device.LoadSceneNow("Bench");
    VZ_ASSERT(loaded);
    device.Step(0.016f);
    for (auto _ : state) device.Step(1.0f / 60.0f);
    state.counters["components"] = static_cast<double>(device.scene()->componentCount());
    state.counters["routines"] = static_cast<double>(device.scene()->routines().live());
}
BENCHMARK(BM_Frame5000Components5000Routines)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(vz::bench::Repeat);

}  // namespace

BENCHMARK_MAIN();
