// vedivoz: the game in a window. With no --host the window hosts a local room service on
// loopback and prints its port; a second window joins it with --host 127.0.0.1 --port <port>.
#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>

#include "bot/BotTemper.h"
#include "client/Client.h"
#include "platform/engine/Settings.h"

// Turns the command line into a ClientOptions and hands it to RunClient, whose result becomes the
// exit code. Most flags write straight into the struct, so its defaults stand for those not given,
// and their checks refuse bad values during parsing, before a window opens. The seed goes through
// a local first, and the rule that ties two flags together is tested after parsing.
int main(int argc, char** argv) {
    vz::client::ClientOptions o;
    CLI::App app{"Vedivoz: a two-player hunt in the forest"};
    app.add_option("--host", o.host, "Room service address (empty: host a local one on 127.0.0.1)");
    app.add_option("--port", o.port, "Room service port")->check(CLI::Range(1, 65535));
    app.add_option("--width", o.width, "Window width in pixels")->check(CLI::Range(64, 16384));
    app.add_option("--height", o.height, "Window height in pixels")->check(CLI::Range(64, 16384));
    app.add_option("--frames", o.frames, "Quit after this many frames (0: when the window closes)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--screenshot", o.screenshot,
                   "Write the last frame to this PNG (needs --frames)");
    uint64_t seed = 0;
    // Checked as written: a negative number would otherwise wrap round to a huge seed.
    auto* seedOption =
        app.add_option("--seed", seed, "Seed of this device's random source (0 or more)")
            ->check([](const std::string& v) {
                // An unsigned from_chars takes no sign, so "-1" fails at once; "12x" stops at the
                // x, short of the end, and a number past 64 bits sets ec. An empty string returned
                // means the value is accepted.
                uint64_t n = 0;
                const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
                const bool whole = !v.empty() && ec == std::errc() && end == v.data() + v.size();
                return whole ? std::string()
                             : "a seed is a whole number from 0 to 18446744073709551615 (got " + v +
                                   ")";
            });
    app.add_option("--profile", o.profile,
                   "Local player profile: its own stored settings, so two windows are two players "
                   "(letters, digits, - and _)")
        ->check([](const std::string& name) {
            // Called only for its verdict on the name; RunClient works out the real folder later
            // and would fall back to the shared one for a refused name.
            return vz::Settings::ProfileFolder("", name)
                       ? std::string()
                       : std::string("a profile is 1 to 32 letters, digits, - or _");
        });
    app.add_option("--quality", o.quality,
                   "Drawing quality, kept for later starts: low (no shadows, half the grass, for "
                   "weak devices) or high")
        ->check(CLI::IsMember({"low", "high"}));
    // RunClient dereferences the temper looked up by this name without testing it, so unknown
    // names must stop here.
    app.add_option("--autoplay", o.autoplay,
                   "A bot plays this window's match (cautious or reckless) through the same "
                   "touches a person makes; the menu stays yours (\"play with a bot\" gives it a "
                   "bot partner)")
        ->check(CLI::IsMember(vz::bot::TemperNames()));
    app.add_option(
           "--fast", o.fast,
           "Game frames of 1/60 s per drawn frame, 1 to 50: watch a match faster than real time")
        ->check(CLI::Range(1, 50));
    // Returns from main on a bad flag or --help.
    CLI11_PARSE(app, argc, argv);
    // The shot is taken when frame + 1 equals frames: with 10, at frame 9; with 0, never.
    if (!o.screenshot.empty() && o.frames == 0) {
        std::fprintf(stderr, "--screenshot needs --frames\n");
        return 2;
    }
    // Tests the flag's presence, not its value, so --seed 0 counts as a seed and only a missing
    // flag leaves the clock to choose.
    if (seedOption->count()) o.seed = seed;
    return vz::client::RunClient(o);
}
