// vedivoz-sim --bots 2: a whole match played by two bots on two devices in this process,
// through a room service on 127.0.0.1, faster than real time, told as a story.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SimMatch.h"

namespace vz::sim {

struct BotMatchOptions {
    uint64_t seed = 1;
    /// One temperament per bot ("cautious", "reckless").
    std::vector<std::string> tempers{"cautious", "cautious"};
    /// Game seconds before the match is called a draw ("time").
    double seconds = 3600;
    float dt = 0.02f;
    /// One JSON object a line instead of sentences.
    bool json = false;
    SkyStart sky;
};

/// 0 when the match ran to an outcome line (whatever the outcome), 1 when it could not start.
int RunBotMatch(const BotMatchOptions& options);

}  // namespace vz::sim
