/*
 * Builds a fresh copy of one of two preset temperaments on request. Both start from the struct's
 * defaults: the cautious one changes little, while the reckless one sets every number and switch.
 * So a new default in the struct alters only the cautious bot. The name match is exact and
 * case-sensitive.
 */
#include "bot/BotTemper.h"

namespace vz::bot {

namespace {

BotTemper Cautious() {
    BotTemper t;
    t.name = "cautious";
    t.engageRange = 0;
    t.hello = {"hi, let's stay together", "hello! I'll keep close"};
    t.dusk = {"it's getting dark, let's set a trap here", "night is coming, stay near me"};
    t.sighted = {"I see it! careful", "it's here, shoot!"};
    t.down = {"I'm down, cover me", "help, it got me"};
    t.won = {"we got it!", "done, well played"};
    return t;
}

BotTemper Reckless() {
    BotTemper t;
    t.name = "reckless";
    t.healBelow = 0.3f;
    t.leash = 45;
    t.engageRange = 45;
    t.huntRange = 35;
    t.keepAway = 0;
    t.looksAround = false;
    t.playsDead = false;
    t.holdsAtNight = false;
    t.aimSlack = 2.5f;
    t.maxDragPixels = 70;
    t.standUpTapSeconds = 0.2f;
    t.reactSeconds = 0.2f;
    t.backsOff = false;
    t.goesToAlerts = true;
    // Sky time 0.6 is 14:24 (0.6 × 24 h), against 13:12 for the default 0.55.
    t.placeFrom = 0.6f;
    t.flareRange = 15;
    t.hello = {"let's go hunting", "hi! follow me if you can"};
    t.dusk = {"night, finally", "it comes out now, let's find it"};
    t.sighted = {"there it is, I'm going in", "got eyes on it!"};
    t.down = {"ouch, give me a second", "still alive, mostly"};
    t.won = {"easy!", "told you we'd get it"};
    return t;
}

}  // namespace

std::optional<BotTemper> TemperNamed(std::string_view name) {
    if (name == "cautious") return Cautious();
    if (name == "reckless") return Reckless();
    return std::nullopt;
}

// Must list the same names that TemperNamed accepts.
std::vector<std::string> TemperNames() { return {"cautious", "reckless"}; }

}  // namespace vz::bot
