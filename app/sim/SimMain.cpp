// vedivoz-sim: the headless game. Steps devices frame by frame at a fixed step and prints what
// happens; used by tests, benchmarks and anyone without a window.
#include <CLI/CLI.hpp>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/engine/Device.h"

#ifdef VZ_SIM_MATCH
#include "BotMatch.h"
#include "SimDevice.h"
#include "SimJoin.h"
#include "SimMatch.h"
#endif
#ifdef VZ_SIM_NAVDUMP
// Declared at global scope, outside the unnamed namespace below, so that it links with its
// definition. Its result becomes the exit code.
int DumpNavMesh(const std::string& path, uint64_t seed);  // NavDump.cpp
#endif

namespace {

using namespace vz;

// A scene of a few hundred spinning objects and routines: enough to see the frame loop work.
void BuildTestScene(Scene& scene) {
    // Scaled by the frame time, so the speed is 45 degrees a second at any step: 0.75 degrees a
    // frame at 1/60 s.
    struct Spinner : Component {
        void Update() override { transform().Rotate({0, 45.0f * time().deltaTime, 0}); }
    };
    // The routine never returns, so each object that has started one adds a live routine to the
    // count printed at the end.
    struct Pulse : Component {
        int beats = 0;
        void Start() override { StartRoutine(Beat()); }
        Routine Beat() {
            for (;;) {
                co_await Seconds{1};
                ++beats;
            }
        }
    };
    for (int i = 0; i < 256; ++i) {
        GameObject& o = scene.CreateObject("spinner " + std::to_string(i));
        // A grid of 16 by 16, one unit apart: object 35 stands at x 3, z 2.
        o.transform().SetPosition({static_cast<float>(i % 16), 0, static_cast<float>(i / 16)});
        o.AddComponent<Spinner>();
        o.AddComponent<Pulse>();
    }
}

// Loads the test scene, runs it for a fixed number of frames and prints the cost. 1 when the scene
// does not load.
int RunTestScene(double seconds, float dt, uint64_t seed) {
    // The simulator's own scene: not one of the game's.
    const std::string testScene = "Test";
    Content content;
    content.AddScene(testScene, BuildTestScene);
    DeviceConfig config;
    config.name = "sim";
    config.seed = seed;
    Device device(content, config);
    if (!device.LoadSceneNow(testScene)) return 1;
    // Rounded, not cut: 1/60 as a float is slightly too large, so 10 s gives 599.99997 frames,
    // which a plain cast would make 599 instead of 600.
    const int frames = static_cast<int>(seconds / dt + 0.5);
    // The clock starts after the scene has loaded, so the wall time covers the frames alone.
    const auto t0 = std::chrono::steady_clock::now();
    device.Run(frames, dt);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf(
        "scene \"%s\": %d frames of %.4f s (%.1f s of game time) in %.3f s wall, %zu components, "
        "%zu routines\n",
        device.scene()->name().c_str(), frames, dt, device.time().time, wall,
        device.scene()->componentCount(), device.scene()->routines().live());
    return 0;
}

}  // namespace

// Parses the options and then tries the modes in a fixed order, the first match returning: bots,
// join, device, match, nav mesh dump, and the test scene when nothing else was asked for. Options
// that do not go together are refused with a message and exit code 2. Whether an option was given
// is asked with count(), since its variable may hold a default.
int main(int argc, char** argv) {
    CLI::App app{"Vedivoz headless simulation"};
    double seconds = 10;
    float dt = 1.0f / 60.0f;
    uint64_t seed = 1;
    // The upper bound here and the lower bound of the step keep the frame count at 86.4 million or
    // less, well inside an int.
    app.add_option("--seconds", seconds, "Game time to simulate")->check(CLI::Range(0.0, 86400.0));
    app.add_option("--dt", dt, "Fixed frame step in seconds")->check(CLI::Range(0.001, 1.0));
    // Checked as written: a negative number would otherwise wrap round to a huge seed.
    app.add_option("--seed", seed, "Random seed (0 or more)")->check([](const std::string& v) {
        uint64_t n = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        // The parse must use up the whole text: "12x" stops at the x and "-1" fails at once, and a
        // number beyond 64 bits sets the error code.
        const bool whole = !v.empty() && ec == std::errc() && end == v.data() + v.size();
        // For CLI11 an empty string means the value is accepted; other text is shown as the error.
        return whole ? std::string()
                     : "a seed is a whole number from 0 to 18446744073709551615 (got " + v + ")";
    });
#ifdef VZ_SIM_NAVDUMP
    std::string navDump;
    app.add_option("--dump-navmesh", navDump,
                   "Write a top-down PNG of the forest's nav mesh and exit");
#endif
#ifdef VZ_SIM_MATCH
    bool match = false;
    app.add_flag("--match", match,
                 "Two devices meet through a room service on 127.0.0.1 and play a match");
    std::string view;
    app.add_option("--view", view, "With --match: draw device A's view at the end into this PNG");
    vz::sim::SkyStart sky;
    app.add_option("--sky-time", sky.time,
                   "With --match: the hour the sky starts at (0 midnight, 0.5 noon)")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--day-interval", sky.dayInterval,
                   "With --match: seconds of a day at speed 1 (the scene's: 1800)")
        ->check(CLI::Range(1.0, 86400.0));
    bool night = false;
    app.add_flag("--night", night,
                 "A match from late afternoon through a short night: the creature rests, wakes far "
                 "off at nightfall, "
                 "patrols and attacks (sky time 0.55, a 60 s day and 150 s unless given)");
    // The options below write straight into this struct. Its run time and seed come from the
    // shared --seconds and --seed, copied in once the mode is known.
    vz::sim::DeviceRun device;
    app.add_option("--device", device.name,
                   "One device in real time, named NAME (also its nickname), against the room "
                   "service at --host/--port: it meets a partner by random matching, walks and "
                   "sends numbered chat lines for --seconds of wall time");
    app.add_option("--host", device.host, "With --device: the room service's address");
    app.add_option("--port", device.port, "With --device: the room service's port")
        ->check(CLI::Range(1, 65535));
    app.add_option("--record", device.recordPath,
                   "With --device: write a line a frame and one an event into this file");
    app.add_option("--calls-per-second", device.callsPerSecond,
                   "With --device: numbered chat lines a second while the partner is there")
        ->check(CLI::Range(0.0, 20.0));
    int bots = 0;
    std::string temper;
    bool json = false;
    app.add_option("--bots", bots,
                   "Bots play a whole match: two devices through a room service on 127.0.0.1")
        ->check(CLI::IsMember({2}));
    app.add_option("--temper", temper,
                   "With --bots: each bot's temperament, comma separated (cautious, reckless)");
    app.add_flag("--json", json, "With --bots: one JSON object a line");
#endif
    // 0 means not given; the range check starts at 1, so it cannot be typed.
    int joinPort = 0;
    app.add_option("--join", joinPort,
                   "Play one device in real time on the room service at 127.0.0.1:PORT, for "
                   "--seconds of match (a browser's partner)")
        ->check(CLI::Range(1, 65535));
    // Returns from main on a bad option or on --help, so the code below sees only values that
    // passed their checks.
    CLI11_PARSE(app, argc, argv);
#ifdef VZ_SIM_MATCH
    for (const char* name : {"--temper", "--json"}) {
        if (bots > 0 || app.count(name) == 0) continue;
        std::fprintf(stderr, "%s needs --bots\n", name);
        return 2;
    }
    if (bots > 0) {
        if (match || night || !view.empty()) {
            std::fprintf(stderr,
                         "--bots plays its own match: not with --match, --night or --view\n");
            return 2;
        }
        vz::sim::BotMatchOptions o;
        o.seed = seed;
        o.dt = dt;
        o.json = json;
        o.sky = sky;
        // A whole match needs far more than the general default of 10 s, so it gets an hour unless
        // --seconds was given, even if given as 10.
        o.seconds = app.count("--seconds") ? seconds : 3600;
        if (!temper.empty()) {
            // Names given on the command line replace the options' own list instead of adding to
            // it.
            o.tempers.clear();
            for (size_t at = 0;;) {
                const size_t comma = temper.find(',', at);
                // On the last name comma is npos, and substr cuts the huge length to what is left.
                // "cautious,reckless" gives characters 0 to 7, then everything from 9. An empty
                // piece between commas is kept as a name and counts.
                o.tempers.push_back(temper.substr(at, comma - at));
                if (comma == std::string::npos) break;
                at = comma + 1;
            }
            // A single name serves both bots; three names for two bots are refused below.
            if (o.tempers.size() == 1) o.tempers.push_back(o.tempers[0]);
            if (static_cast<int>(o.tempers.size()) != bots) {
                std::fprintf(stderr, "--temper names %zu temperaments for %d bots\n",
                             o.tempers.size(), bots);
                return 2;
            }
        }
        // The story goes to stdout; the devices' own log lines only when something is wrong.
        setenv("VEDIVOZ_LOG_LEVEL", "warning", 0);
        // The last argument of setenv, 0, keeps a level already set in the environment.
        return vz::sim::RunBotMatch(o);
    }
    // The cast loses nothing, as the option accepts 1 to 65535 only.
    if (joinPort != 0) return vz::sim::RunJoin(static_cast<uint16_t>(joinPort), seconds, seed);
    // Without a match these would be dropped in silence and the run would look like it did them.
    if (!match && !night) {
        for (const char* name : {"--view", "--sky-time", "--day-interval"}) {
            if (app.count(name) == 0) continue;
            std::fprintf(stderr, "%s needs --match or --night\n", name);
            return 2;
        }
    }
    // An empty name means device mode was not asked for, so options that only it reads are
    // refused.
    if (device.name.empty()) {
        for (const char* name : {"--host", "--port", "--record", "--calls-per-second"}) {
            if (app.count(name) == 0) continue;
            std::fprintf(stderr, "%s needs --device\n", name);
            return 2;
        }
    } else {
        if (match || night || !view.empty()) {
            std::fprintf(stderr, "--device runs one device: not with --match, --night or --view\n");
            return 2;
        }
        // The port has a default in the struct, so its value cannot show whether it was given; the
        // count can.
        if (device.host.empty() || app.count("--port") == 0) {
            std::fprintf(stderr, "--device needs --host and --port\n");
            return 2;
        }
        // Replaces the struct's own 60 s: without --seconds the run lasts the 10 s set at the top
        // of main.
        device.seconds = seconds;
        device.seed = seed;
        return vz::sim::RunDevice(device);
    }
    // A night run is a match with other defaults. Only values the user left out are filled in, so
    // --night --seconds 300 keeps its 300 s.
    if (night) {
        match = true;
        if (app.count("--sky-time") == 0) sky.time = 0.55f;
        if (app.count("--day-interval") == 0) sky.dayInterval = 60;
        if (app.count("--seconds") == 0) seconds = 150;
    }
    if (match) return vz::sim::RunMatch(seconds, dt, seed, view, sky);
#endif
#ifdef VZ_SIM_NAVDUMP
    if (!navDump.empty()) return DumpNavMesh(navDump, seed);
#endif
    return RunTestScene(seconds, dt, seed);
}
