// The windowed game: one device in an SDL window with an OpenGL 3.3 context, the 3D scene
// drawn under the UI and the house advert over both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vz::client {

struct ClientOptions {
    /// Room service; empty hosts one in this process on loopback (another window joins it).
    std::string host;
    uint16_t port = 7777;
    int width = 1280;
    int height = 720;
    /// Stop after this many frames (0: run until the window closes).
    int frames = 0;
    /// With `frames`: the last frame written as a PNG.
    std::string screenshot;
    /// Seeds this device's random source; none: from the clock.
    std::optional<uint64_t> seed;
    /// A local profile: its own settings folder under the preference folder, so two windows
    /// on one machine are two players. Empty: the preference folder itself.
    std::string profile;
    /// "low" or "high": stored in the profile's settings before the game starts, so it holds
    /// for later starts too. Empty: what is stored (high when nothing is).
    std::string quality;
    /// A bot's temperament ("cautious", "reckless"): the bot plays this window's own match
    /// through the same touches a person makes (the menu stays the person's). Empty: none.
    std::string autoplay;
    /// Game frames of 1/60 s per drawn frame (1 to 50; 1: one frame of the real frame time):
    /// a match watched faster than real time.
    int fast = 1;
};

/// Runs until the window closes (or the frames are done); the process exit code.
int RunClient(const ClientOptions& options);

}  // namespace vz::client
