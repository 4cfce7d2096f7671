// Every sound the game plays, synthesised at start (seeded: both devices build the same
// samples). Each function builds its clip once and hands out the same one after.
#pragma once

#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace vz::scenes::sounds {

using Clips = std::vector<audio::AudioClipPtr>;

audio::AudioClipPtr RifleShot();      ///< "rifleShot": a crack, the boom, the forest's echo
audio::AudioClipPtr FlareShot();      ///< "flareShot": a hollow pop and a hiss
audio::AudioClipPtr Reload();         ///< "reload": bolt back, cartridge, bolt home
audio::AudioClipPtr FlareBurning();   ///< "flareBurning": a sputtering hiss with crackle
audio::AudioClipPtr PickUp();         ///< "pickUp": a rustle and a two-note chime
audio::AudioClipPtr Fall();           ///< "fall": a body hitting leaves
audio::AudioClipPtr CreatureWakes();  ///< "creatureWakes": a deep rising roar
audio::AudioClipPtr
CreatureNear();  ///< "creatureNear": a low drone and a racing heart, for the whole match
audio::AudioClipPtr UiClick();  ///< "uiClick": a short tick for buttons
audio::AudioClipPtr HitMark();  ///< "hitMark": a dull knock for the shooter when a shot lands
/// "hurt0".."hurt2": grunts of pain, a little different each.
const Clips& Hurt();
/// "step0".."step3": footsteps on the forest floor; "earthStep0".. on bare earth;
/// "rockStep0".. on stone.
const Clips& Steps();
const Clips& EarthSteps();
const Clips& RockSteps();
/// "<kind>Growl" and "<kind>Bite" for an animal or the creature; `size` (its height in
/// metres) lowers the voice of bigger bodies.
Clips AnimalVoice(const std::string& kind, float size);
/// "creatureStep": a heavy footfall on the forest floor, for the creature's 3D steps.
audio::AudioClipPtr CreatureStep();
/// "creatureBreath": slow, rasping breaths in and out, a loop of about three seconds.
audio::AudioClipPtr CreatureBreath();
/// "heartbeat": a heavy lub-dub, a loop of one beat (0.8 s); "panting": short ragged breaths,
/// a loop of 1.6 s. Both for a player who is badly hurt.
audio::AudioClipPtr Heartbeat();
audio::AudioClipPtr Panting();
/// "menuAmbience": a faint, slow wind through far trees for the menu, a loop.
audio::AudioClipPtr MenuAmbience();
/// "dayAmbience": wind in the leaves and birds; "nightAmbience": low wind and crickets.
/// Loops of `seconds`.
audio::AudioClipPtr DayAmbience(uint32_t seed, float seconds = 6);
audio::AudioClipPtr NightAmbience(uint32_t seed, float seconds = 6);

}  // namespace vz::scenes::sounds
