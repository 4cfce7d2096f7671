// The flare on two devices through the real room service, and the two spinners at two frame
// rates.
#include <gtest/gtest.h>

#include "MatchRig.h"
#include "environment/RotatorPerFrame.h"
#include "environment/RotatorPerSecond.h"
#include "environment/flarebullet.h"
#include "match/GameController.h"
#include "match/NetMessages.h"
#include "platform/engine/Content.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Rigidbody.h"
#include "player/PlayerController.h"

namespace vz {
namespace {

GameObject* FindFlare(Device& d) {
    // An object marked for destruction can still be in the list, so it is passed over and a flare
    // counts as gone from the moment it is marked.
    for (const auto& o : d.scene()->objects())
        if (!o->destroyPending() && o->GetComponent<flarebullet>()) return o.get();
    return nullptr;
}

TEST(Flare, BurnsOnBothDevicesAndItsOwnerTakesItAwayAfterItsTime) {
    test::MatchRig rig;
    rig.AddDevice("A");
    rig.AddDevice("B");
    ASSERT_TRUE(rig.MeetInMatch());
    const Vector3 at = rig.Game(0)->myPlayer->transform().position() + Vector3(0, 3, 5);
    // B launches it, so the flare is B's and A holds the copy.
    GameObject* mine =
        rig.Net(1).Instantiate(std::string(msg::kFlareTemplate), at, math::Identity());
    ASSERT_NE(mine, nullptr);
    // Read from B's clock, because B owns the flare and its end is measured on the same clock.
    const double launched = rig[1].time().time;
    // The copy reaches A through the room service some steps later, so the test waits for it
    // instead of expecting it at once.
    ASSERT_TRUE(rig.StepUntil([&] { return FindFlare(rig[0]) != nullptr; }));
    GameObject* copy = FindFlare(rig[0]);
    rig.Step();
    EXPECT_EQ(rig.Game(0)->flare.get(), copy);
    EXPECT_EQ(rig.Game(1)->flare.get(), mine);
    EXPECT_TRUE(mine->GetComponent<physics::Rigidbody>()->enabled()) << "the owner's flare flies";
    EXPECT_FALSE(copy->GetComponent<physics::Rigidbody>()->enabled())
        << "the copy follows the owner";

    ASSERT_TRUE(rig.StepUntil([&] { return !FindFlare(rig[0]) && !FindFlare(rig[1]); }, 1000));
    EXPECT_NEAR(rig[1].time().time - launched, 10, 0.1) << "flareTimer + 1 seconds";
    rig.Step();
    // Once the flare is gone, neither game may hold on to it, on the owner's side or the other.
    EXPECT_EQ(rig.Game(0)->flare.get(), nullptr);
    EXPECT_EQ(rig.Game(1)->flare.get(), nullptr);
}

TEST(Flare, ANewerFlareReplacesTheOlderAndTheOlderGoesFirst) {
    test::MatchRig rig;
    rig.AddDevice("A");
    rig.AddDevice("B");
    ASSERT_TRUE(rig.MeetInMatch());
    const Vector3 at = rig.Game(0)->myPlayer->transform().position() + Vector3(0, 3, 5);
    GameObject* first =
        rig.Net(0).Instantiate(std::string(msg::kFlareTemplate), at, math::Identity());
    // Longer frames from here on, so ten steps make a second and the ages below can be counted in
    // steps.
    rig.rig().dt = 0.1f;
    rig.Step(30);  // 3 s
    GameObject* second =
        rig.Net(0).Instantiate(std::string(msg::kFlareTemplate), at, math::Identity());
    rig.Step();
    EXPECT_EQ(rig.Game(0)->flare.get(), second);
    // 30 + 1 + 69 = 100 steps of 0.1 s bring the first flare to its ten seconds, and the two
    // further steps let the removal happen. The second is then only about seven seconds old.
    rig.Step(69);  // 10 s after the first
    rig.Step(2);
    EXPECT_EQ(FindFlare(rig[0]), second) << "the first is gone, the second still burns";
    // The end of the older flare must not clear the game's reference, which already belongs to the
    // newer one.
    EXPECT_EQ(rig.Game(0)->flare.get(), second);
    (void)first;
}

// Over one second the first spinner turns 2 degrees a frame, 120 at 60 frames and 60 at 30, while
// the second turns 1 degree at both rates. The two class names differ only in the case of their
// first letter.
TEST(Spinners, RotatorTurnsPerFrameAndRotatorPerSecondIgnoresTheFrameRate) {
    Content content;
    content.AddScene("Spin", [](Scene& s) {
        s.CreateObject("PerFrame").AddComponent<Rotator>().angle = {0, 2, 0};
        s.CreateObject("PerSecond").AddComponent<rotator>();
    });
    for (const int fps : {60, 30}) {
        Device device(content, DeviceConfig{});
        ASSERT_TRUE(device.LoadSceneNow("Spin"));
        // A first frame of no length gets the objects started before the rotations are read, so a
        // turn made in it is left out of the count.
        device.Step(0);
        const Transform& perFrame = device.scene()->Find("PerFrame")->transform();
        const Transform& perSecond = device.scene()->Find("PerSecond")->transform();
        const Quaternion frame0 = perFrame.rotation(), second0 = perSecond.rotation();
        device.Run(fps, 1.0f / static_cast<float>(fps));  // one second
        SCOPED_TRACE(fps);
        // The inverse of the starting rotation takes out where the object began and leaves only
        // the turn. The largest, 120 degrees, is below 180, so the angle is not folded back.
        EXPECT_NEAR(glm::degrees(glm::angle(glm::inverse(frame0) * perFrame.rotation())),
                    2.0f * fps, 0.05);
        EXPECT_NEAR(glm::degrees(glm::angle(glm::inverse(second0) * perSecond.rotation())), 1.0f,
                    0.02);
    }
}

}  // namespace
}  // namespace vz
