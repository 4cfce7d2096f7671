// Fingers, mouse, keys and bots feeding the same controls: the stick, the look pad and the
// buttons, several at once.
#include <gtest/gtest.h>

#include <cmath>

#include "TouchKitRig.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiBuild.h"

namespace vz::input::test {
namespace {

::testing::AssertionResult Near(const Vector2& a, const Vector2& b, float eps = 1e-4f) {
    // The tolerance applies to each axis on its own, not to the distance between the points.
    if (std::abs(a.x - b.x) <= eps && std::abs(a.y - b.y) <= eps)
        return ::testing::AssertionSuccess();
    // Returning a result instead of a bool lets a failed expectation print both vectors.
    return ::testing::AssertionFailure()
           << "(" << a.x << ", " << a.y << ") is not (" << b.x << ", " << b.y << ")";
}

TEST(TouchInput, MoveLookAndFireWithThreeFingersInOneFrame) {
    TouchKitRig r;
    // The stick's radius is 75, as half deflection at 37.5 shows further down, so 150 lies well
    // outside and must be held to length 1.
    r.input->FingerDown(0, TouchKitRig::kStickCentre + Vector2(0, 150));  // full forward
    r.input->FingerDown(1, TouchKitRig::kPadPoint);
    r.input->FingerDown(2, TouchKitRig::kFirePoint);
    r.Frame();
    EXPECT_EQ(r.input->touches().size(), 3u);
    EXPECT_TRUE(Near(r.joystick->value(), {0, 1}));
    EXPECT_TRUE(r.fire->pressed()) << "the button lies over the look pad and takes its finger";
    EXPECT_TRUE(r.lookPad->dragged());
    const float z0 = r.player->transform().position().z;

    // Finger 0 gets no event in this frame and has to keep the stick at full all the same.
    r.input->FingerMove(1, TouchKitRig::kPadPoint + Vector2(50, 0));
    r.input->FingerUp(2);
    r.Frame();
    // The click is counted when the finger lifts, not when it presses.
    EXPECT_EQ(r.fireClicks, 1);
    EXPECT_TRUE(Near(r.lookPad->input(), {50, 0}));
    EXPECT_TRUE(Near(r.joystick->value(), {0, 1}));
    EXPECT_GT(r.player->transform().position().z, z0) << "walking on";
    // The pad's 50 pixels become degrees through the horizontal sensitivity.
    EXPECT_NEAR(r.player->transform().eulerAngles().y, 50 * r.look->sensitivityX, 1e-3f)
        << "and turning";

    r.Frame();
    EXPECT_TRUE(Near(r.lookPad->input(), {0, 0})) << "a finger held still gives no look";
    EXPECT_EQ(r.fireClicks, 1);
}

TEST(TouchInput, EachControlKeepsItsOwnFingerWhereverItWanders) {
    TouchKitRig r;
    r.input->FingerDown(4, TouchKitRig::kStickCentre);
    r.Frame();
    r.input->FingerMove(4, TouchKitRig::kFirePoint);  // dragged all the way over the button
    r.input->FingerDown(
        5, TouchKitRig::kStickCentre + Vector2(-40, 0));  // a second finger on the stick
    r.Frame();
    // Beyond the radius only the direction counts: the stick points at the finger with length 1.
    const Vector2 toFire = glm::normalize(TouchKitRig::kFirePoint - TouchKitRig::kStickCentre);
    EXPECT_TRUE(Near(r.joystick->value(), toFire));
    EXPECT_FALSE(r.fire->pressed());
    r.input->FingerUp(4);
    r.Frame();
    EXPECT_EQ(r.fireClicks, 0) << "lifting over a button it did not press";
    EXPECT_TRUE(Near(r.joystick->value(), {0, 0}));
    // Finger 5 came down while the stick was taken. Even with finger 4 gone, moving it must not
    // give it the stick.
    r.input->FingerMove(5, TouchKitRig::kStickCentre + Vector2(-100, 0));
    r.Frame();
    EXPECT_TRUE(Near(r.joystick->value(), {0, 0})) << "the second finger never took the stick";

    // A small deflection inside the dead zone reads as none; half the radius reads as half.
    r.input->FingerUp(5);
    // 5 of 75 is a deflection of about 0.07.
    r.input->FingerDown(6, TouchKitRig::kStickCentre + Vector2(5, 0));
    r.Frame();
    EXPECT_TRUE(Near(r.joystick->value(), {0, 0}));
    // The finger went down at x = 5, yet the result has x = 0: deflection is measured from the
    // stick's centre, not from the point first touched. 37.5 of 75 gives 0.5, so the dead zone
    // does not rescale larger values.
    r.input->FingerMove(6, TouchKitRig::kStickCentre + Vector2(0, -37.5f));
    r.Frame();
    EXPECT_TRUE(Near(r.joystick->value(), {0, -0.5f}));
}

TEST(TouchInput, FingerPhasesFollowTheFeed) {
    TouchKitRig r;
    r.input->FingerDown(1, {10, 10});
    r.Frame();
    ASSERT_NE(r.input->touch(1), nullptr);
    EXPECT_EQ(r.input->touch(1)->phase, TouchPhase::Began);
    r.Frame();
    EXPECT_EQ(r.input->touch(1)->phase, TouchPhase::Stationary);
    r.input->FingerMove(1, {20, 15});
    // Moves within one frame add up to one change: from (10, 10) to (30, 20) is (20, 10).
    r.input->FingerMove(1, {30, 20});
    // Must be ignored and not create a touch, as the null lookup below confirms.
    r.input->FingerMove(42, {0, 0});  // a finger that is not down
    r.Frame();
    EXPECT_EQ(r.input->touch(1)->phase, TouchPhase::Moved);
    EXPECT_TRUE(Near(r.input->touch(1)->deltaPosition, {20, 10}));
    EXPECT_EQ(r.input->touch(42), nullptr);
    r.input->FingerUp(1);
    r.input->FingerDown(2, TouchKitRig::kFirePoint);
    r.input->FingerUp(2);  // a quick tap inside one frame still clicks
    r.Frame();
    // A lifted finger stays listed for one frame with its final phase, so readers that look once
    // per frame can see it end.
    EXPECT_EQ(r.input->touch(1)->phase, TouchPhase::Ended);
    EXPECT_EQ(r.fireClicks, 1);
    r.Frame();
    // One frame later both ended touches are gone.
    EXPECT_TRUE(r.input->touches().empty());

    r.input->FingerDown(3, TouchKitRig::kFirePoint);
    r.input->FingerDown(4, TouchKitRig::kStickCentre + Vector2(0, 75));
    r.Frame();
    // Ends both fingers without a lift: the button must not click, and the stick must return to
    // rest instead of staying at full forward.
    r.input->CancelFingers();  // e.g. a call comes in
    r.Frame();
    EXPECT_EQ(r.fireClicks, 1) << "a cancelled press is no tap";
    EXPECT_TRUE(Near(r.joystick->value(), {0, 0}));
    EXPECT_EQ(r.input->touch(3)->phase, TouchPhase::Canceled);
}

TEST(TouchInput, DesktopKeysAndMouseDriveTheSameControls) {
    TouchKitRig r;
    r.input->KeyDown(Key::W);
    r.input->KeyDown(Key::D);
    r.Frame();
    // Two keys together are brought to length 1, about 0.71 on each axis, so walking diagonally is
    // no faster.
    EXPECT_TRUE(Near(r.kitInput->move(), glm::normalize(Vector2(1, 1))));
    EXPECT_TRUE(r.input->GetKeyDown(Key::W));
    r.input->KeyUp(Key::D);
    // The first pair is the cursor position, the second the motion that can turn the view.
    r.input->MouseMove({600, 300}, {30, -10});
    r.Frame();
    EXPECT_TRUE(Near(r.kitInput->move(), {0, 1}));
    // W is still held, but this is true only in the frame of the press.
    EXPECT_FALSE(r.input->GetKeyDown(Key::W));
    EXPECT_TRUE(r.input->GetKeyUp(Key::D));
    EXPECT_TRUE(Near(r.kitInput->look(), {0, 0})) << "a free cursor only points";

    r.input->MouseButtonDown(MouseButton::Right);
    // The same motion as before now turns the view, because the right button is held.
    r.input->MouseMove({630, 290}, {30, -10});
    r.Frame();
    EXPECT_TRUE(Near(r.kitInput->look(), {30, -10}));
    r.input->MouseButtonUp(MouseButton::Right);

    // The left button is one more finger on the UI.
    r.input->MouseMove(TouchKitRig::kFirePoint, {0, 0});
    // Pressed and released before the frame runs, and it must still count as a whole click.
    r.input->MouseButtonDown(MouseButton::Left);
    r.input->MouseButtonUp(MouseButton::Left);
    r.Frame();
    EXPECT_EQ(r.fireClicks, 1);

    // Locked for looking: motion turns the view and clicks no longer reach the UI.
    r.input->SetCursorLocked(true);
    // The cursor is over the button and the right mouse button is up, so the lock alone decides
    // that this motion is a look and the click is lost.
    r.input->MouseMove(TouchKitRig::kFirePoint, {5, 0});
    r.input->MouseButtonDown(MouseButton::Left);
    r.input->MouseButtonUp(MouseButton::Left);
    r.Frame();
    EXPECT_EQ(r.fireClicks, 1);
    EXPECT_TRUE(Near(r.kitInput->look(), {5, 0}));
}

TEST(TouchInput, BotsHoldTheStickAndLookOneFrameAtATime) {
    TouchKitRig r;
    r.input->SetBotMove({0, 1});
    r.input->AddBotLook({10, 0});
    // Look amounts add up until the frame takes them: 10 + 5 and 0 + 2 give (15, 2).
    r.input->AddBotLook({5, 2});
    r.Frame();
    EXPECT_TRUE(Near(r.kitInput->move(), {0, 1}));
    EXPECT_TRUE(Near(r.kitInput->look(), {15, 2}));
    r.Frame();
    // The move is a held state and lasts until it is set again, while the look is used up by one
    // frame.
    EXPECT_TRUE(Near(r.kitInput->move(), {0, 1}));
    EXPECT_TRUE(Near(r.kitInput->look(), {0, 0}));
    r.kitInput->SetEnabled(false);
    // Read with no frame in between, so disabling has to take effect at once.
    EXPECT_TRUE(Near(r.kitInput->move(), {0, 0}))
        << "a disabled input piece gives nothing (the partner's copy)";
}

TEST(TouchInput, ViewerLookPadGivesInputOnlyWhileItsLayerIsShownAndDragged) {
    TouchKitRig r;
    GameObject& clear = ui::CreateCanvas(r.t.scene(), "clearCanvas", 1);
    ui::RectTransform& layer = ui::CreateRect(clear, "cameraLayer", {0, 0}, {1280, 720});
    ui::RectTransform& padRect =
        ui::CreateRect(layer.gameObject(), "lookpadCamera", {0, 0}, {400, 400});
    LookPad& viewerPad = padRect.gameObject().AddComponent<LookPad>();
    padRect.gameObject().AddComponent<ui::Image>();
    // Hidden before the first touch, so that the pad has no chance to take finger 0.
    layer.gameObject().SetActive(false);

    const Vector2 at{640, 360};
    r.input->FingerDown(0, at);
    r.input->FingerMove(0, at + Vector2(40, 0));
    r.Frame();
    EXPECT_TRUE(Near(viewerPad.input(), {0, 0})) << "the viewer is closed";
    // Lifted so that the next press is a new finger, which can go to the pad once the layer is
    // shown.
    r.input->FingerUp(0);
    r.Frame();

    layer.gameObject().SetActive(true);
    r.input->FingerDown(1, at);
    r.Frame();
    r.input->FingerMove(1, at + Vector2(-20, 5));
    // The later position replaces the earlier one: the frame's drag is (-30, 5), not the sum of
    // both offsets.
    r.input->FingerMove(1, at + Vector2(-30, 5));
    r.Frame();
    EXPECT_TRUE(Near(viewerPad.input(), {-30, 5}));
    EXPECT_TRUE(Near(r.lookPad->input(), {0, 0})) << "the clear canvas lies over the player's pad";
    r.input->FingerMove(1, at + Vector2(-40, 5));
    r.Frame();
    // Measured from the previous frame's point: -40 less -30 is -10, and y did not change.
    EXPECT_TRUE(Near(viewerPad.input(), {-10, 0})) << "each frame reads its own drag only";
    layer.gameObject().SetActive(false);
    // No frame runs after hiding the layer, so the pad itself must stop reporting the drag
    // although the finger is still down.
    EXPECT_TRUE(Near(viewerPad.input(), {0, 0})) << "closing the viewer mid-drag";
}

TEST(TouchInput, ANewSceneIsLaidOutForTheWindowAndTakesTouchesAtOnce) {
    vz::test::TestDevice t;
    InputService& input = t.device->AddService(std::make_unique<InputService>(*t.device));
    // Set before the scene is loaded, so the canvas has to pick up an existing size instead of
    // waiting for a resize.
    input.SetScreenSize({2560, 1440});
    int clicks = 0;
    t.content.AddScene("Menu", [&clicks](Scene& s) {
        GameObject& c = ui::CreateCanvas(s, "menuCanvas");
        ui::RectTransform& b = ui::CreateRect(c, "connect", {0, 0}, {200, 80});
        b.SetAnchors({1, 0}, {1, 0});  // lower-right corner
        // With the pivot in the same corner as the anchor, the offset of (-20, 20) applies to the
        // button's lower-right corner. At scale 2 the button covers x from 2120 to 2520 and y from
        // 40 to 200.
        b.SetPivot({1, 0});
        b.SetAnchoredPosition({-20, 20});
        b.gameObject().AddComponent<ui::Image>();
        b.gameObject().AddComponent<ui::Button>().onClick.AddListener([&clicks] { ++clicks; });
    });
    ASSERT_TRUE(t.device->LoadSceneNow("Menu"));
    // Scale 2: the button's lower-right corner sits 40 px in from the screen's corner.
    input.FingerDown(0, {2560 - 45, 45});
    // The tap at (2515, 45) is 5 px inside the right and lower edges, while the next one at x =
    // 2525 misses by 5 px. A wrong scale or offset would change the count.
    input.FingerUp(0);
    input.FingerDown(1, {2560 - 35, 45});  // just outside
    input.FingerUp(1);
    // One frame has to be enough for both the layout and the two taps.
    t.Frames(1);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace vz::input::test
