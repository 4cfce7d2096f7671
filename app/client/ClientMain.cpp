// vedivoz: the game in a window. With no --host the window hosts a local room service on
// loopback and prints its port; a second window joins it with --host 127.0.0.1 --port <port>.
#include <CLI/CLI.hpp>

#include "client/Client.h"

int main(int argc, char** argv) {
    vz::client::ClientOptions o;
    CLI::App app{"Vedivoz: a two-player hunt in the forest"};
    app.add_option("--host", o.host, "Room service address (empty: host a local one on 127.0.0.1)");
    app.add_option("--port", o.port, "Room service port")->check(CLI::Range(1, 65535));
    app.add_option("--width", o.width, "Window width in pixels")->check(CLI::Range(64, 16384));
    app.add_option("--height", o.height, "Window height in pixels")->check(CLI::Range(64, 16384));
    app.add_option("--frames", o.frames, "Quit after this many frames (0: when the window closes)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--screenshot", o.screenshot, "Write the last frame to this PNG (needs --frames)");
    uint64_t seed = 0;
    auto* seedOption = app.add_option("--seed", seed, "Seed of this device's random source");
    CLI11_PARSE(app, argc, argv);
    if (!o.screenshot.empty() && o.frames == 0) {
        std::fprintf(stderr, "--screenshot needs --frames\n");
        return 2;
    }
    if (seedOption->count()) o.seed = seed;
    return vz::client::RunClient(o);
}
