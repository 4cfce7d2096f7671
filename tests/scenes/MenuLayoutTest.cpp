// The menu on screens of every shape a phone has: each control and label stays whole on the
// screen, the corner ones keep to their corners, and the backdrop and the loading overlay cover
// the screen edge to edge.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MatchRig.h"
#include "TempDir.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"
#include "scenes/GameContent.h"

namespace vz::scenes {
namespace {

// Loads the menu scene once per test and measures named objects in it at one screen size after
// another. Each measurement first gives the scene's event system the size, then finds the object
// by name and boxes its four screen corners into a min/max rectangle. The size stays set in the
// scene until the next measurement replaces it, so a test keeps the rectangles it needs and not
// the layout. One test holds those rectangles against the screen's bounds, the other against the
// ones taken at 1280x720.
ui::Rect ScreenRect(const GameObject& o) {
    const auto corners = o.GetComponent<ui::RectTransform>()->ScreenCorners();
    ui::Rect r{corners[0], corners[0]};
    for (const Vector2& c : corners) r.min = glm::min(r.min, c), r.max = glm::max(r.max, c);
    return r;
}

class MenuOnScreens : public ::testing::Test {
  protected:
    MenuOnScreens() {
        RegisterGameContent(content_, test::SmallMatchOptions());
        DeviceConfig config;
        config.preferenceFolder = prefs_.path();
        device_ = std::make_unique<Device>(content_, config);
        // EXPECT and not ASSERT, because a fatal assertion returns from its function and a
        // constructor cannot hold one; after a failed load the step below still runs.
        EXPECT_TRUE(device_->LoadSceneNow("Menu"));
        device_->Step(0.02f);
    }
    // The first object with the name wins. A missing name fails the test but still yields the
    // scene's first object, so the reference stays valid and the caller's later checks measure
    // that object instead.
    const GameObject& Named(const std::string& name) {
        for (const auto& o : device_->scene()->objects())
            if (o->name == name) return *o;
        ADD_FAILURE() << "no " << name;
        return *device_->scene()->objects().front();
    }
    ui::Rect On(const Vector2& screen, const std::string& name) {
        ui::EventSystem::Of(*device_->scene()).SetScreenSize(screen);
        return ScreenRect(Named(name));
    }
    // Members are destroyed in reverse order, so the device goes before the content and the folder
    // it was built with.
    test::TempDir prefs_;
    Content content_;
    std::unique_ptr<Device> device_;
};

const Vector2 kScreens[] = {{960, 720},   {1024, 768}, {1280, 720},
                            {2400, 1080}, {1680, 720}, {3440, 1440}};

TEST_F(MenuOnScreens, EveryControlAndLabelStaysWholeOnTheScreenFromFourThreeToTwentyOneNine) {
    for (const Vector2& screen : kScreens) {
        const std::string where =
            std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y));
        for (const char* name : {"Title",         "BackButton",   "LookButton",
                                 "QualityButton", "VersionText",  "OnlineText",
                                 "StatusText",    "NickLabel",    "NicknameField",
                                 "RandomButton",  "FriendButton", "CreateButton",
                                 "JoinButton",    "RoomField",    "CreateOrConnectButton",
                                 "WaitingText",   "RoomName",     "CopyButton",
                                 "Message",       "LoadingText"}) {
            const ui::Rect r = On(screen, name);
            // Half a pixel of slack for rounding: on 1280x720 a right edge at 1280.5 passes and
            // 1280.6 fails.
            EXPECT_TRUE(r.min.x >= -0.5f && r.min.y >= -0.5f && r.max.x <= screen.x + 0.5f &&
                        r.max.y <= screen.y + 0.5f)
                << name << " leaves the screen at " << where;
        }
        for (const char* name : {"Background", "LoadingImage"}) {
            const ui::Rect r = On(screen, name);
            // The test is turned round here: the rectangle must contain the screen, so overhang is
            // fine.
            EXPECT_TRUE(r.min.x <= 0.5f && r.min.y <= 0.5f && r.max.x >= screen.x - 0.5f &&
                        r.max.y >= screen.y - 0.5f)
                << name << " leaves part of the screen bare at " << where;
        }
    }
}

TEST_F(MenuOnScreens, CornerLabelsAndTheBackButtonKeepToTheirCornersAsTheScreenWidens) {
    const ui::Rect back = On({1280, 720}, "BackButton");
    const ui::Rect version = On({1280, 720}, "VersionText");
    const ui::Rect online = On({1280, 720}, "OnlineText");
    const ui::Rect look = On({1280, 720}, "LookButton");
    for (const Vector2& screen : {Vector2(960, 720), Vector2(1680, 720)}) {
        EXPECT_NEAR(On(screen, "BackButton").min.x, back.min.x, 0.01f);
        EXPECT_NEAR(On(screen, "BackButton").max.y, back.max.y, 0.01f);
        EXPECT_NEAR(On(screen, "OnlineText").min.x, online.min.x, 0.01f);
        // Right-hand items are compared by their gap to the right edge: one ending at 1260 of 1280
        // must end at 940 of 960.
        EXPECT_NEAR(screen.x - On(screen, "VersionText").max.x, 1280 - version.max.x, 0.01f);
        EXPECT_NEAR(screen.x - On(screen, "LookButton").max.x, 1280 - look.max.x, 0.01f);
    }
}

}  // namespace
}  // namespace vz::scenes
