// Every sound source of a match that plays its own clip (rather than one-shots handed to it)
// has a clip to play: the match controller's, the ambiences, and the HUD buttons that pop up.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MatchRig.h"
#include "hud/Scaler.h"
#include "match/GameController.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"

namespace vz {
namespace {

TEST(MatchSoundsTest, EverySourceThatPlaysItsOwnClipHasOne) {
    test::MatchRig rig;
    rig.AddDevice("A");
    rig.AddDevice("B");
    ASSERT_TRUE(rig.MeetInMatch());
    Scene& scene = *rig[0].scene();
    std::vector<std::string> played, silent;
    std::vector<GameObject*> objects;
    for (const auto& o : scene.objects()) objects.push_back(o.get());
    for (GameObject* o : objects) {
        const auto* pulse = o->GetComponent<Scaler>();
        // A pulse that runs when its element shows plays the element's source (unless it only
        // hides itself); the controller's plays when the creature wakes.
        const bool showingPlays = pulse && pulse->onStart && !pulse->chik;
        for (audio::AudioSource* s : o->GetComponents<audio::AudioSource>()) {
            if (!showingPlays && !s->playOnAwake && o != &rig.Game(0)->gameObject()) continue;
            played.push_back(o->name);
            if (!s->clip) silent.push_back(o->name);
        }
    }
    for (const char* needed :
         {"GameController", "StandUpButton", "FireButton", "ReloadButton", "BuildButton"})
        EXPECT_NE(std::find(played.begin(), played.end(), needed), played.end())
            << needed << " was not looked at";
    std::string names;
    for (const auto& n : silent) names += " " + n;
    EXPECT_TRUE(silent.empty()) << "no clip on:" << names;

    // And played as the match plays them: nothing is reported missing.
    rig.Game(0)->gameObject().GetComponent<audio::AudioSource>()->Play();
    for (GameObject* o : objects) {
        const auto* pulse = o->GetComponent<Scaler>();
        if (!pulse || !pulse->onStart || pulse->chik || !o->GetComponent<audio::AudioSource>())
            continue;
        const bool was = o->activeSelf();
        o->SetActive(false);
        o->SetActive(true);
        rig.Step();
        o->SetActive(was);
    }
    rig.Step();
    for (const char* name :
         {"GameController", "StandUpButton", "FireButton", "ReloadButton", "BuildButton"})
        EXPECT_EQ(rig[0].log().Count(LogLevel::Warning, "AudioSource on '" + std::string(name) +
                                                            "' has no clip to play"),
                  0)
            << name;
}

}  // namespace
}  // namespace vz
