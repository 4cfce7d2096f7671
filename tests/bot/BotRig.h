// Two devices of a match, each with a bot at its screen, stepped frame by frame through the
// real room service; every deed each bot does is kept per device.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MatchRig.h"
#include "bot/BotPlayer.h"
#include "bot/BotTemper.h"
#include "environment/MobileSkySystem.h"
#include "match/GameController.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/CanvasGroup.h"

namespace vz::test {

using Deeds = std::vector<bot::BotDeed>;

/// Two devices, each with a bot at its screen; every deed kept per device.
struct BotRig {
    explicit BotRig(const std::vector<std::string>& tempers = {"cautious", "reckless"},
                    uint64_t seed = 7, const std::string& room = {},
                    const scenes::GameOptions& options = test::SmallMatchOptions())
        : rig(options) {
        for (size_t i = 0; i < tempers.size(); ++i) {
            const size_t d = rig.AddDevice(i == 0 ? "A" : "B");
            rig[d].settings().SetString("Nick", i == 0 ? "BotA" : "BotB");
            configs.push_back({});
            bot::BotConfig& c = configs.back();
            c.seed = seed * 10 + i;
            c.temper = *bot::TemperNamed(tempers[i]);
            c.room = room;
            c.createsRoom = i == 0;
            bots.push_back(std::make_unique<bot::BotPlayer>(rig[d], c));
        }
        deeds.resize(bots.size());
    }
    /// Device `d`'s bot afresh, as it began.
    std::unique_ptr<bot::BotPlayer> MakeBot(size_t d) {
        return std::make_unique<bot::BotPlayer>(rig[d], configs[d]);
    }

    /// One frame: each bot looks and touches, then every device steps. A bot whose device
    /// the test stopped stops too.
    void Step() {
        for (size_t i = 0; i < bots.size(); ++i)
            if (bots[i] && !rig.rig().frozen(i) && !gone[i]) bots[i]->Tick();
        rig.Step();
        for (size_t i = 0; i < bots.size(); ++i)
            if (bots[i])
                for (bot::BotDeed& d : bots[i]->TakeDeeds()) deeds[i].push_back(std::move(d));
    }
    void Step(int frames) {
        for (int f = 0; f < frames; ++f) Step();
    }
    bool StepUntil(const std::function<bool()>& done, int maxFrames) {
        for (int f = 0; f < maxFrames; ++f) {
            if (done()) return true;
            Step();
        }
        return done();
    }
    bool InMatch() {
        return rig.InScene(0, "Game") && rig.InScene(1, "Game") && rig.BothPlayersPresent() &&
               !rig.Game(0)->loader->gameObject().activeSelf() &&
               !rig.Game(1)->loader->gameObject().activeSelf();
    }
    /// The sky of both devices starts at `time` with a day of `interval` seconds.
    void SetSky(float time, float interval) {
        for (size_t i = 0; i < 2; ++i) {
            MobileSkySystem& sky = *rig.Game(i)->skyController;
            sky.time = time;
            sky.dayInterval = interval;
        }
    }
    int Count(size_t device, const std::string& event) const {
        int n = 0;
        for (const bot::BotDeed& d : deeds[device]) n += d.event == event;
        return n;
    }

    test::MatchRig rig;
    std::vector<bot::BotConfig> configs;
    std::vector<std::unique_ptr<bot::BotPlayer>> bots;
    std::vector<Deeds> deeds;
    bool gone[2] = {false, false};
};

inline std::string Story(const Deeds& deeds) {
    std::string s;
    char t[32];
    for (const bot::BotDeed& d : deeds) {
        std::snprintf(t, sizeof(t), "%.2f ", d.t);
        s += t + d.event + " " + d.detail + "\n";
    }
    return s;
}

}  // namespace vz::test
