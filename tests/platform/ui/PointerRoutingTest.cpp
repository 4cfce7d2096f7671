// Touches reaching the UI: what lies on top, who owns a finger, when a tap is a click, and
// typing into the field that was tapped.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiBuild.h"

namespace vz::ui {
namespace {

using test::TestDevice;

// Screen 1280 × 720, canvas scale 1: anchored (0, 0) is the screen point (640, 360).
constexpr Vector2 kCentre{640, 360};

// Drives the event system with made-up fingers against small canvases and checks which element is
// hit, who keeps the finger and when a click or a typed character arrives. Each test builds its
// scene on a fresh TestDevice; Panel makes a touchable image and MakeButton puts a Button on one.
// Raycast answers what lies on top at a point, while PointerDown, PointerMove and PointerUp share
// a finger number that ties a press to its lift. Positions are offsets from kCentre with y
// pointing up, and an element's position is that of its centre.
Image& Panel(GameObject& parent, const char* name, Vector2 at, Vector2 size) {
    return CreateRect(parent, name, at, size).gameObject().AddComponent<Image>();
}

// Pairs a button with a click counter that the test's own listener raises. The listener captures
// this object by reference, so it has to be added once the object sits in the test's local
// variable and not inside MakeButton, which returns by value.
struct Tapped {
    Button* button;
    int clicks = 0;
};

// The Button shares its object with the Image: the image is what a ray hits, the button is what
// then owns the finger.
Tapped MakeButton(GameObject& parent, const char* name, Vector2 at, Vector2 size) {
    Image& img = Panel(parent, name, at, size);
    Tapped t{&img.gameObject().AddComponent<Button>()};
    return t;
}

TEST(PointerRouting, TopmostElementTakesTheTouch) {
    TestDevice t;
    EventSystem& es = EventSystem::Of(t.scene());
    GameObject& low = CreateCanvas(t.scene(), "interfaceCanvas", 0);
    Image& back = Panel(low, "back", {0, 0}, {400, 400});
    Image& child = Panel(back.gameObject(), "child", {0, 0}, {100, 100});
    Image& later = Panel(low, "later", {150, 0}, {100, 100});
    EXPECT_EQ(es.Raycast(kCentre), &child) << "a child is drawn over its parent";
    // At x +150 both back (-200 to 200) and later (100 to 200) are under the point, so the order
    // of siblings decides.
    EXPECT_EQ(es.Raycast(kCentre + Vector2(150, 0)), &later)
        << "a later sibling is drawn over an earlier one";
    EXPECT_EQ(es.Raycast(kCentre + Vector2(-150, 0)), &back);
    EXPECT_EQ(es.Raycast(kCentre + Vector2(500, 0)), nullptr);

    GameObject& high = CreateCanvas(t.scene(), "clearCanvas", 5);
    Image& overlay = Panel(high, "overlay", {0, 0}, {50, 50});
    // Made after the order 5 canvas but with order 1, so creation order and sorting order disagree
    // and the result shows which one counts.
    GameObject& created = CreateCanvas(t.scene(), "created later, lower order", 1);
    Panel(created, "under", {0, 0}, {50, 50});
    EXPECT_EQ(es.Raycast(kCentre), &overlay) << "the higher sorting order wins over creation order";

    high.GetComponent<Canvas>()->SetEnabled(false);
    EXPECT_NE(es.Raycast(kCentre), &overlay) << "a disabled canvas is neither drawn nor touched";
    high.GetComponent<Canvas>()->SetEnabled(true);
    // The group sits on the overlay's own object and still applies to it, so the ray goes on to
    // the canvas below.
    overlay.gameObject().AddComponent<CanvasGroup>().blocksRaycasts = false;
    EXPECT_EQ(es.Raycast(kCentre)->gameObject().name, "under")
        << "a group that lets touches through";
    // With a scale of 0 in x and y the element covers no area. The overlay lets touches through
    // and the other canvas is switched off next, so back is what remains at the centre.
    child.rectTransform()->SetLocalScale({0, 0, 1});
    created.SetActive(false);
    EXPECT_EQ(es.Raycast(kCentre), &back) << "an element shrunk to nothing cannot be touched";
}

// The minimap's case: a big picture scrolled under a small masked frame, a button beside the
// frame that the picture's clipped-away part lies over.
TEST(PointerRouting, AMaskCutsItsSubtreeToItsRectangle) {
    TestDevice t;
    EventSystem& es = EventSystem::Of(t.scene());
    GameObject& hud = CreateCanvas(t.scene(), "hud", 1);
    // The button covers x 250 to 350 from the centre, inside the 800 wide picture (-400 to 400)
    // but outside the 200 wide frame (-100 to 100). The map canvas has the same order and is
    // created later, so without the mask it would win.
    Tapped leave = MakeButton(hud, "leave", {300, 0}, {100, 50});
    GameObject& map = CreateCanvas(t.scene(), "map", 1);
    GameObject& frame = CreateRect(map, "frame", {0, 0}, {200, 200}).gameObject();
    auto& mask = frame.AddComponent<RectMask>();
    Image& picture = Panel(frame, "picture", {0, 0}, {800, 800});
    Image& icon = Panel(picture.gameObject(), "icon", {300, 0}, {20, 20});

    EXPECT_EQ(es.Raycast(kCentre), &picture) << "inside the mask the picture is touched";
    EXPECT_EQ(es.Raycast(kCentre + Vector2(99, 99)), &picture) << "the mask's edge is inside";
    EXPECT_EQ(es.Raycast(kCentre + Vector2(300, 0)),
              leave.button->gameObject().GetComponent<Image>())
        << "the picture's clipped part lies over the button and must not catch its taps";
    // The picture reaches 400 up from the centre, but the frame ends at 100.
    EXPECT_EQ(es.Raycast(kCentre + Vector2(0, 300)), nullptr) << "nor catch taps on empty screen";

    // Nested masks: the inner one cannot widen the outer one.
    GameObject& inner = CreateRect(picture.gameObject(), "inner", {150, 0}, {200, 50}).gameObject();
    // The inner rectangle spans x 50 to 250 and the outer one ends at 100, so what remains is 50
    // to 100: a touch at 80 hits the strip, one at 200 lies in the inner mask alone and misses.
    inner.AddComponent<RectMask>();
    Image& strip = Panel(inner, "strip", {0, 0}, {200, 50});
    EXPECT_EQ(es.Raycast(kCentre + Vector2(80, 0)), &strip);
    EXPECT_NE(es.Raycast(kCentre + Vector2(200, 0)), &strip) << "outside the outer mask";

    // A turned and scrolled mask clips in its own plane.
    frame.GetComponent<RectTransform>()->SetLocalEulerAngles({0, 0, 45});
    // A square of half side 100 turned by 45 degrees holds the points where |x| + |y| is at most
    // about 141. So (0, 130) is inside, while (95, 95) adds up to 190 and is out.
    EXPECT_EQ(es.Raycast(kCentre + Vector2(0, 130)), &picture)
        << "the turned frame's corner reaches up to 141";
    EXPECT_EQ(es.Raycast(kCentre + Vector2(95, 95)), nullptr)
        << "a corner of the upright frame, now outside";

    // The turn is undone first, because the picture and its icon turned with the frame and the
    // icon has to be back at x +300 for the last check.
    frame.GetComponent<RectTransform>()->SetLocalEulerAngles({0, 0, 0});
    // Disabling the component is enough to stop the clipping; the frame object and its children
    // stay active.
    mask.SetEnabled(false);
    EXPECT_EQ(es.Raycast(kCentre + Vector2(300, 0)), &icon)
        << "without the mask everything drawn is touched";
}

TEST(PointerRouting, ATapClicksOnlyWhenTheFingerLiftsOverTheButton) {
    TestDevice t;
    EventSystem& es = EventSystem::Of(t.scene());
    GameObject& c = CreateCanvas(t.scene(), "hud");
    Tapped fire = MakeButton(c, "fire", {0, 0}, {100, 100});
    fire.button->onClick.AddListener([&] { ++fire.clicks; });
    // A label on the button stops the touch and passes it up to the button.
    Image& label = Panel(fire.button->gameObject(), "label", {0, 0}, {40, 20});

    // Finger numbers are labels: 3 and 4 are used without 0 to 2 ever being down.
    es.PointerDown(3, kCentre);
    EXPECT_TRUE(fire.button->pressed());
    EXPECT_EQ(es.PointerOwner(3), fire.button);
    // The button reaches 50 from its centre, so 300 is far outside. The lift position decides, not
    // the press.
    es.PointerMove(3, kCentre + Vector2(300, 0));
    es.PointerUp(3, kCentre + Vector2(300, 0));
    EXPECT_EQ(fire.clicks, 0) << "slid off before lifting";

    // The press lands on the label, which has no button of its own.
    es.PointerDown(4, label.rectTransform()->LocalToScreen({0, 0}));
    // (30, 30) is off the label, which reaches 20 by 10, but still on the button. The click is
    // judged against the owner's area, not against the element first hit.
    es.PointerMove(4, kCentre + Vector2(30, 30));
    es.PointerUp(4, kCentre + Vector2(30, 30));
    EXPECT_EQ(fire.clicks, 1);
    // A lift forgets its finger whether or not it produced a click.
    EXPECT_EQ(es.heldPointers(), 0u);

    es.PointerUp(9, kCentre);  // a finger nobody knows
    es.PointerMove(9, kCentre);
    EXPECT_EQ(fire.clicks, 1);
}

TEST(PointerRouting, FingersAreIndependent) {
    TestDevice t;
    EventSystem& es = EventSystem::Of(t.scene());
    GameObject& c = CreateCanvas(t.scene(), "hud");
    Tapped a = MakeButton(c, "reload", {-200, 0}, {100, 100});
    Tapped b = MakeButton(c, "fire", {200, 0}, {100, 100});
    a.button->onClick.AddListener([&] { ++a.clicks; });
    b.button->onClick.AddListener([&] { ++b.clicks; });
    es.PointerDown(0, kCentre + Vector2(-200, 0));
    es.PointerDown(1, kCentre + Vector2(200, 0));
    // Had this press counted, finger 1 would have left the fire button for reload, and the two
    // checks on b below would fail.
    es.PointerDown(1, kCentre + Vector2(-200, 0));  // a repeated press changes nothing
    es.PointerUp(0, kCentre + Vector2(-200, 0));
    EXPECT_EQ(a.clicks, 1);
    EXPECT_TRUE(b.button->pressed());
    es.PointerUp(1, kCentre + Vector2(200, 0));
    EXPECT_EQ(b.clicks, 1);
    EXPECT_EQ(a.clicks, 1);
}

TEST(PointerRouting, HidingTheHeldElementLetsGoWithoutAClick) {
    TestDevice t;
    EventSystem& es = EventSystem::Of(t.scene());
    GameObject& c = CreateCanvas(t.scene(), "clearCanvas");
    RectTransform& layer = CreateRect(c, "standUpLayer", {0, 0}, {600, 600});
    Tapped up = MakeButton(layer.gameObject(), "standUp", {0, 0}, {100, 100});
    up.button->onClick.AddListener([&] { ++up.clicks; });
    es.PointerDown(0, kCentre);
    // Hidden and shown again with no pointer event in between, so the press has to be dropped at
    // the moment of hiding. By the time the finger lifts, the button looks touchable again.
    layer.gameObject().SetActive(false);
    layer.gameObject().SetActive(true);
    es.PointerUp(0, kCentre);
    EXPECT_EQ(up.clicks, 0);
    EXPECT_FALSE(up.button->pressed());

    es.PointerDown(1, kCentre);
    c.GetComponent<Canvas>()->SetEnabled(false);
    // The held finger is checked against the disabled canvas by the time this move returns, so it
    // is let go although the finger did not leave the button.
    es.PointerMove(1, kCentre);
    EXPECT_EQ(es.heldPointers(), 0u) << "the canvas went off under the finger";
    c.GetComponent<Canvas>()->SetEnabled(true);
    // The canvas is back on and the finger is over the button, yet a press once dropped does not
    // come back to life.
    es.PointerUp(1, kCentre);
    EXPECT_EQ(up.clicks, 0);
}

TEST(PointerRouting, TypingGoesToTheTappedFieldUntilAnotherTouchOrEnter) {
    TestDevice t;
    EventSystem& es = EventSystem::Of(t.scene());
    GameObject& c = CreateCanvas(t.scene(), "menu");
    InputField& nick =
        Panel(c, "nicknameField", {0, 100}, {300, 50}).gameObject().AddComponent<InputField>();
    InputField& room =
        Panel(c, "roomField", {0, -100}, {300, 50}).gameObject().AddComponent<InputField>();
    int ended = 0;
    // Counts the end of editing in the nickname field alone; ending the room field does not raise
    // it.
    nick.onEndEdit.AddListener([&] { ++ended; });
    nick.text = "Player";

    es.TypeText("x");
    EXPECT_EQ(nick.text, "Player") << "nothing selected yet";
    es.PointerDown(0, kCentre + Vector2(0, 100));
    es.PointerUp(0, kCentre + Vector2(0, 100));
    EXPECT_TRUE(nick.isFocused());
    // Editing happens at the end of the text: Player loses its r, then rs makes it Players.
    es.Backspace();
    es.TypeText("rs");
    EXPECT_EQ(nick.text, "Players");

    // The press alone moves the focus, with no lift needed. The field left behind reports its end
    // of editing once.
    es.PointerDown(0, kCentre + Vector2(0, -100));
    EXPECT_EQ(ended, 1);
    es.TypeText("forest");
    EXPECT_EQ(room.text, "forest");
    EXPECT_EQ(nick.text, "Players");
    // Submitting drops the selection, so the character typed next goes nowhere.
    es.Submit();
    es.TypeText("!");
    EXPECT_EQ(room.text, "forest");

    // Finger 0 is still down on the room field, and a repeated press of a held finger changes
    // nothing, so another finger is needed here.
    es.PointerDown(1, kCentre + Vector2(0, 100));
    nick.gameObject().SetActive(false);
    EXPECT_EQ(es.selected(), nullptr) << "a hidden field gives the keyboard back";
    // One end came from tapping the other field, the second from hiding this one while it was
    // selected.
    EXPECT_EQ(ended, 2);
}

}  // namespace
}  // namespace vz::ui
