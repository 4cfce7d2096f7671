// A shot shows on the shooter's body as the kick the shooter feels in the hands: the partner's
// device sees the rifle jump back into the shoulder, and it settles again.
#include <gtest/gtest.h>

#include <vector>

#include "MatchRig.h"
#include "match/GameController.h"
#include "platform/animation/Animator.h"
#include "platform/engine/GameObject.h"
#include "player/PlayerController.h"

namespace vz {
namespace {

TEST(PartnerRecoil, EachDeviceSeesTheOthersRifleKickWhenItFiresAndSettle) {
    test::MatchRig rig;
    rig.AddDevice("A");
    rig.AddDevice("B");
    ASSERT_TRUE(rig.MeetInMatch());
    for (size_t shooter = 0; shooter < 2; ++shooter) {
        SCOPED_TRACE(shooter);
        const size_t watcher = 1 - shooter;
        PlayerController& me = *rig.Game(shooter)->myPlayer;
        PlayerController* copy = rig.Game(watcher)->otherPlayer.get();
        ASSERT_TRUE(copy);
        // The rifle on the shooter's body as the watcher draws it (as "ShowItems" puts it).
        Transform* rifle = nullptr;
        for (const auto& character : copy->characters)
            if (GameObject* c = character.get(); c && c->activeSelf())
                for (Transform* t : c->transform().children())
                    if (t->gameObject().name == "Carried0") rifle = t;
        ASSERT_TRUE(rifle);
        rifle->gameObject().SetActive(true);
        rig.Step(3);
        const Vector3 rest = rifle->localPosition();
        ASSERT_TRUE(me.anim);
        me.anim->SetBool("Shot", true);  // as the fire button sets it
        EXPECT_TRUE(rig.StepUntil([&] { return rifle->localPosition().z < rest.z - 0.03f; }, 60))
            << "the kick reaches the partner's device through the body's synced state";
        me.anim->SetBool("Shot", false);
        rig.Step(60);
        EXPECT_NEAR(glm::length(rifle->localPosition() - rest), 0, 1e-4);
    }
}

}  // namespace
}  // namespace vz
