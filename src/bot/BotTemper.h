// How a bot plays: the numbers that make a careful player differ from a bold one. Choices
// within a temperament are drawn from the bot's own seeded random source.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz::bot {

struct BotTemper {
    std::string name = "cautious";
    /// Health fraction (0..1) below which it takes a medkit when nothing bites.
    float healBelow = 0.6f;
    /// Metres from the partner before it walks back to them.
    float leash = 15;
    /// Metres at which it shoots a wolf or a boar that runs at it or its partner.
    float engageRange = 25;
    /// Metres at which it shoots a wolf or a boar that leaves it alone; 0: never.
    float huntRange = 0;
    /// Metres it keeps from a wolf or a boar that has not noticed it (a wolf hears a player
    /// 20 m out); 0: walks where it likes.
    float keepAway = 40;
    /// Knocked down, lies still until nothing has been near for a while (else taps at once).
    bool playsDead = true;
    /// At night stays by the trap it laid (else roams on).
    bool holdsAtNight = true;
    /// Turns to look behind it now and then while it walks.
    bool looksAround = true;
    /// Degrees of aim error it accepts beyond the target's own size.
    float aimSlack = 1.0f;
    /// Most look-pad drag in one frame, screen pixels: how fast its thumb turns the view.
    float maxDragPixels = 40;
    /// Seconds between two taps on the stand-up button.
    float standUpTapSeconds = 0.14f;
    /// Seconds before it reacts to something new (a sound, a bite, an animal in view).
    float reactSeconds = 0.35f;
    /// Walks away from a chasing animal while shooting (else stands its ground).
    bool backsOff = true;
    /// Goes toward a camera that saw the creature (else only watches it).
    bool goesToAlerts = false;
    /// Sky time (0 midnight … 0.5 noon … 1) from which it lays its traps, bait and cameras.
    float placeFrom = 0.55f;
    /// Metres from the creature at night at which it fires a flare.
    float flareRange = 45;
    /// What it says, a few of them in a match.
    std::vector<std::string> hello, dusk, sighted, down, won;
};

/// "cautious" or "reckless"; none for any other name.
std::optional<BotTemper> TemperNamed(std::string_view name);
/// The temperaments there are, for help texts.
std::vector<std::string> TemperNames();

}  // namespace vz::bot
