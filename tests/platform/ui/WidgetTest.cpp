// Rectangles, groups, images, buttons and input fields as components on scene objects.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "EngineTestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextWrap.h"
#include "platform/ui/UiBuild.h"
#include "platform/ui/VerticalLayout.h"

namespace vz::ui {
namespace {

using test::TestDevice;

// Compares each axis on its own, so eps bounds the x and y errors separately and not the distance
// between the points.
void ExpectNear(const Vector2& a, const Vector2& b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

// A look-up by a final class is a compare of the class's kind; by a base class, a cast. Both
// find only what is that class, skip a destroyed one, and keep the object's order.
TEST(ComponentLookup, FinalClassesAndBaseClassesFindTheirOwnOnly) {
    TestDevice t;
    GameObject& o = t.scene().CreateObject("label");
    Image& picture = o.AddComponent<Image>();
    Text& words = o.AddComponent<Text>();
    Image& second = o.AddComponent<Image>();
    EXPECT_EQ(o.GetComponent<Text>(), &words);
    EXPECT_EQ(o.GetComponent<const Image>(), &picture);
    // Image and Text are both Graphics, so the base class lookup returns whichever was added
    // first, and the list below counts all three.
    EXPECT_EQ(o.GetComponent<Graphic>(), &picture);
    EXPECT_EQ(o.GetComponents<Image>(), (std::vector<Image*>{&picture, &second}));
    EXPECT_EQ(o.GetComponents<Graphic>().size(), 3u);
    EXPECT_EQ(o.GetComponent<Button>(), nullptr);
    // The lookups are repeated after a frame has run. With the first picture gone, the next Image
    // is the second one, but the next Graphic is the text, because it was added between the two.
    t.scene().Destroy(picture);
    t.Frames(1);
    EXPECT_EQ(o.GetComponent<Image>(), &second);
    EXPECT_EQ(o.GetComponent<Graphic>(), &words);
}

TEST(RectTransform, CornerAnchoredElementFollowsTheScreenCornerWhenTheScreenChanges) {
    TestDevice t;
    GameObject& canvas = CreateCanvas(t.scene(), "hud");
    RectTransform& r = CreateRect(canvas, "corner", {0, 0}, {100, 50});
    // Anchor and pivot are both the top right corner, so the position is the offset between the
    // screen's corner and the element's own: 1280 - 10 = 1270 and 720 - 10 = 710.
    r.SetAnchors({1, 1}, {1, 1});
    r.SetPivot({1, 1});
    r.SetAnchoredPosition({-10, -10});
    ExpectNear(r.ScreenCorners()[2], {1270, 710});

    EventSystem::Of(t.scene()).SetScreenSize({2560, 1440});  // twice the reference height
    EXPECT_FLOAT_EQ(canvas.GetComponent<Canvas>()->scaleFactor(), 2);
    // The position stays in canvas units, and the scale factor applies only on the way to pixels.
    // The offset of 10 becomes 20, giving 2540 and 1420; the size of 100 by 50 becomes 200 by 100,
    // which puts the bottom left corner at 2340 and 1320.
    ExpectNear(r.anchoredPosition(), {-10, -10});
    ExpectNear(r.ScreenCorners()[2], {2540, 1420});
    ExpectNear(r.ScreenCorners()[0], {2340, 1320});
}

TEST(RectTransform, StretchedElementSizeComesFromTheParentAndTheSizeDelta) {
    TestDevice t;
    GameObject& canvas = CreateCanvas(t.scene(), "hud");
    // Once the anchors span the canvas width, the x size is a difference from the parent: 1280 -
    // 40 = 1240. The y anchors coincide, so 60 stays the plain height. Centred on 640, the bar
    // starts at 640 - 620 = 20.
    RectTransform& bar = CreateRect(canvas, "bar", {0, 0}, {-40, 60});
    bar.SetAnchors({0, 0}, {1, 0});
    bar.SetPivot({0.5f, 0});
    bar.SetAnchoredPosition({0, 20});
    ExpectNear(bar.size(), {1240, 60});
    ExpectNear(bar.ScreenCorners()[0], {20, 20});
    RectTransform& inner = CreateRect(bar.gameObject(), "fill", {5, 0}, {0, 0});
    inner.SetAnchors({0, 0}, {1, 1});
    ExpectNear(inner.size(), {1240, 60});
    // Only the parent is changed here. The child has a zero size delta and must follow to 1280 -
    // 240 = 1040, while its own offset of 5 stays as it was.
    bar.SetSizeDelta({-240, 60});
    ExpectNear(inner.size(), {1040, 60});
    ExpectNear(inner.anchoredPosition(), {5, 0});
}

TEST(RectTransform, SceneBuilderSeesTheScreenLayoutBeforeAnythingIsEnabled) {
    TestDevice t;
    Vector2 sizeDuringBuild{0, 0};
    t.content.AddScene("Menu", [&](Scene& s) {
        GameObject& c = CreateCanvas(s, "menu");
        RectTransform& strip = CreateRect(c, "strip", {0, 0}, {0, 40});
        strip.SetAnchors({0, 1}, {1, 1});
        // Read inside the builder, while the scene is still being put together. The canvas must
        // already know the screen size by then, or a strip stretched across it would not measure
        // 1280 wide.
        sizeDuringBuild = strip.size();
    });
    ASSERT_TRUE(t.device->LoadSceneNow("Menu"));
    ExpectNear(sizeDuringBuild, {1280, 40});
}

TEST(RectTransform, RotationTurnsCounterClockwiseAboutTheScreenZ) {
    TestDevice t;
    GameObject& canvas = CreateCanvas(t.scene(), "map");
    RectTransform& marker = CreateRect(canvas, "marker", {0, 0}, {20, 20});
    const Vector2 centre{640, 360};
    // A player facing 90 degrees of yaw turns the marker to -90 about z: its tip, drawn
    // pointing up, then points right (clockwise on the screen).
    marker.SetLocalEulerAngles({0, 0, -90});
    ExpectNear(marker.LocalToScreen({0, 10}), centre + Vector2(10, 0));
    marker.SetLocalEulerAngles({0, 0, 90});
    ExpectNear(marker.LocalToScreen({0, 10}), centre + Vector2(-10, 0));
    // Still turned by 90 degrees, so the point 10 up is doubled to 20 and lands to the left. The
    // half size grows from 10 to 20 as well, which is why a point 19 away on both axes is now
    // inside.
    marker.SetLocalScale({2, 2, 1});
    ExpectNear(marker.LocalToScreen({0, 10}), centre + Vector2(-20, 0));
    EXPECT_TRUE(marker.ContainsScreenPoint(centre + Vector2(19, 19)));
}

TEST(VerticalLayout, StacksActiveChildrenFromTheBottomNewestLowest) {
    TestDevice t;
    GameObject& canvas = CreateCanvas(t.scene(), "hud");
    RectTransform& area = CreateRect(canvas, "chat", {0, 0}, {400, 200});
    auto& layout = area.gameObject().AddComponent<VerticalLayout>();
    layout.gap = 10;
    layout.padding = 5;
    RectTransform& first = CreateRect(area.gameObject(), "1", {0, 0}, {400, 20});
    RectTransform& hidden = CreateRect(area.gameObject(), "2", {0, 0}, {400, 20});
    RectTransform& last = CreateRect(area.gameObject(), "3", {0, 0}, {400, 20});
    hidden.gameObject().SetActive(false);
    layout.Arrange();
    // The bottom edge is at -100; padding 5; a 20-tall line's centre sits 10 above that.
    EXPECT_FLOAT_EQ(last.anchoredPosition().y, -85);
    // The last line's top is at -75; the gap of 10 and half of this line's 20 give -55. Had the
    // hidden line kept its place, this one would sit at -25.
    EXPECT_FLOAT_EQ(first.anchoredPosition().y, -55) << "the hidden line takes no place";
}

/// Every character 10 canvas units wide, whatever the font size.
class TenUnitLetters : public TextMeasure {
  public:
    float Width(std::string_view s, float) const override {
        return 10 * static_cast<float>(CodePointCount(s));
    }
};

TEST(VerticalLayout, ALineOfTextThatWrapsTakesTheRoomOfItsRowsAndPushesTheOlderOnesUp) {
    TestDevice t;
    // The measure is registered on the device before Arrange runs, which makes the row counts
    // below independent of any real font.
    t.device->AddServiceAs<TenUnitLetters, TextMeasure>(std::make_unique<TenUnitLetters>());
    GameObject& canvas = CreateCanvas(t.scene(), "hud");
    RectTransform& area = CreateRect(canvas, "chat", {0, 0}, {400, 300});
    auto& layout = area.gameObject().AddComponent<VerticalLayout>();
    layout.padding = 0;
    layout.textMargin = 10;
    // Each line starts 30 tall, which is one row of 20 plus the text margin of 10, so only a line
    // that wraps has to change its height.
    const auto line = [&](const char* name, std::string words) -> RectTransform& {
        RectTransform& r = CreateRect(area.gameObject(), name, {0, 0}, {200, 30});
        auto& text = r.gameObject().AddComponent<Text>();
        text.fontSize = 20;
        text.text = std::move(words);
        return r;
    };
    RectTransform& older = line("older", "one row");
    // 27 letters and spaces at 10 units in a 200-wide box: two rows, the break at a space.
    RectTransform& longer = line("long", "<color=orange>Anna</color>: over by the rocks");
    RectTransform& newest = line("newest", "ok");
    layout.Arrange();
    EXPECT_FLOAT_EQ(longer.sizeDelta().y, 2 * 20 + 10);
    EXPECT_FLOAT_EQ(newest.sizeDelta().y, 30);
    // Bottom edge at -150: the newest fills -150..-120, the long one -120..-70, then the older.
    EXPECT_FLOAT_EQ(newest.anchoredPosition().y, -135);
    EXPECT_FLOAT_EQ(longer.anchoredPosition().y, -95);
    EXPECT_FLOAT_EQ(older.anchoredPosition().y, -55);
    EXPECT_EQ(WrappedRows(*longer.gameObject().GetComponent<Text>(), 200, nullptr), 2)
        << "the estimate without a measure agrees here";
}

TEST(CanvasGroup, AlphaMultipliesDownTheTreeUnlessAGroupIgnoresItsParents) {
    TestDevice t;
    GameObject& canvas = CreateCanvas(t.scene(), "hud");
    RectTransform& layer = CreateRect(canvas, "deadLayer", {0, 0}, {100, 100});
    layer.gameObject().AddComponent<CanvasGroup>().alpha = 0.5f;
    RectTransform& arrow = CreateRect(layer.gameObject(), "arrow", {0, 0}, {10, 10});
    CanvasGroup& inner = arrow.gameObject().AddComponent<CanvasGroup>();
    inner.alpha = 0.5f;
    Image& img = arrow.gameObject().AddComponent<Image>();
    img.color = {1, 0, 0, 0.8f};
    // Both groups count: 0.5 * 0.5 * 0.8 = 0.2. Ignoring the parents then leaves the inner group's
    // own 0.5 * 0.8 = 0.4.
    EXPECT_FLOAT_EQ(img.DrawnColor().a, 0.2f);
    inner.ignoreParentGroups = true;
    EXPECT_FLOAT_EQ(img.DrawnColor().a, 0.4f);
    // The result is 0.4 again, but by another route: a disabled group loses its ignoreParentGroups
    // along with its alpha, so the outer 0.5 applies. If the flag still worked, the colour would
    // keep its full 0.8.
    inner.SetEnabled(false);
    EXPECT_FLOAT_EQ(img.DrawnColor().a, 0.4f) << "a disabled group does not count";
}

TEST(Image, FillAmountStaysWithinZeroAndOne) {
    Image img;
    // NaN compares false with both bounds, so an ordinary clamp would let it through; it has to
    // end up as 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, float> cases[] = {{0.42f, 0.42f}, {-0.3f, 0}, {1.7f, 1},
                                             {nan, 0},       {1, 1},     {0, 0}};
    for (auto [in, want] : cases) {
        img.SetFillAmount(in);
        EXPECT_EQ(img.fillAmount(), want) << in;
    }
}

// The members are initialised in the order they are declared, and each pointer is built from the
// one before it, so the device must stay first and the order must not change. The click listener
// captures this, so a rig must stay where it was constructed.
struct ButtonRig {
    TestDevice t;
    GameObject* canvas = &CreateCanvas(t.scene(), "controllerCanvas");
    RectTransform* layer = &CreateRect(*canvas, "layer", {0, 0}, {400, 400});
    RectTransform* rect = &CreateRect(layer->gameObject(), "fire", {0, 0}, {100, 100});
    Button* button = &rect->gameObject().AddComponent<Button>();
    int clicks = 0;
    ButtonRig() {
        rect->gameObject().AddComponent<Image>();
        button->onClick.AddListener([this] { ++clicks; });
    }
};

TEST(Button, ClickRunsTheHandlerOnlyWhereAPlayerCouldTapIt) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing;
        // each gets the rig it has to alter as its argument.
        void (*change)(ButtonRig&);
        bool fires;
    };
    const Case cases[] = {
        {"shown and interactable", [](ButtonRig&) {}, true},
        {"own object inactive", [](ButtonRig& r) { r.rect->gameObject().SetActive(false); }, false},
        {"parent layer inactive", [](ButtonRig& r) { r.layer->gameObject().SetActive(false); },
         false},
        {"component disabled", [](ButtonRig& r) { r.button->SetEnabled(false); }, false},
        {"not interactable", [](ButtonRig& r) { r.button->interactable = false; }, false},
        {"canvas disabled",
         [](ButtonRig& r) { r.canvas->GetComponent<Canvas>()->SetEnabled(false); }, false},
        {"group not interactable",
         [](ButtonRig& r) {
             // The group sits on the parent layer, not on the button, so Click has to look up the
             // tree to find it.
             r.layer->gameObject().AddComponent<CanvasGroup>().interactable = false;
         },
         false},
        {"group faded out but interactable",
         [](ButtonRig& r) { r.layer->gameObject().AddComponent<CanvasGroup>().alpha = 0; }, true},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh rig, since the change it makes is never undone.
        ButtonRig rig;
        c.change(rig);
        // Click's return value and the handler count are checked separately, so a click that
        // reports success without running the handler, or runs it twice, fails.
        EXPECT_EQ(rig.button->Click(), c.fires) << c.what;
        EXPECT_EQ(rig.clicks, c.fires ? 1 : 0) << c.what;
    }
}

TEST(Button, HandlerBoundToADestroyedOwnerIsDropped) {
    ButtonRig rig;
    GameObject& hud = rig.t.scene().CreateObject("hud");
    Button& other = hud.AddComponent<Button>();  // any component will do as an owner
    int ownerCalls = 0;
    // Passing an owner ties the listener to that component's lifetime. The rig's own listener has
    // no owner and serves as the control: it runs on both clicks, while this one runs only on the
    // first.
    rig.button->onClick.AddListener(other, [&] { ++ownerCalls; });
    rig.button->Click();
    rig.t.scene().Destroy(hud);
    rig.t.Frames(1);
    rig.button->Click();
    EXPECT_EQ(ownerCalls, 1);
    EXPECT_EQ(rig.clicks, 2);
    // The dead listener has to be removed from the list, not merely skipped when the event runs.
    EXPECT_EQ(rig.button->onClick.listenerCount(), 1u);
}

TEST(InputField, TypingKeepsToTheLimitAndDropsWhatCannotBeShown) {
    InputField f;
    f.characterLimit = 5;
    EXPECT_TRUE(f.Type("Añ\n\x01"));  // control characters dropped
    EXPECT_EQ(f.text, "Añ");
    // 0xff can never occur in UTF-8, and 0xc3 opens a two-byte letter that the bracket does not
    // complete. Only those two bytes go; the three characters left bring the text from 2 to the
    // limit of 5.
    EXPECT_TRUE(f.Type("\xff\xc3(ja"));  // broken UTF-8 dropped, the rest kept
    EXPECT_EQ(f.text, "Añ(ja");
    EXPECT_FALSE(f.Type("zzz"));  // at the limit
    EXPECT_EQ(CodePointCount(f.text), 5u);
    EXPECT_TRUE(f.Backspace());
    EXPECT_TRUE(f.Backspace());
    EXPECT_TRUE(f.Backspace());
    EXPECT_EQ(f.text, "Añ") << "a two-byte letter goes in one backspace";
    EXPECT_TRUE(f.Backspace());
    EXPECT_EQ(f.text, "A");
    // A limit of 0 means no limit, or nothing could be added to the one letter left. The count is
    // in code points: 1, 3 and 4 bytes make three characters.
    f.characterLimit = 0;
    EXPECT_TRUE(f.Type("\xe2\x82\xac\xf0\x9f\x98\x80"));  // euro sign, emoji
    EXPECT_EQ(CodePointCount(f.text), 3u);

    f.characterLimit = 4;
    // The tab is dropped before the limit is applied, so it uses up none of the four places. The
    // two-byte letter counts as one and is not cut in half.
    f.SetText("\tBj\xc3\xb6rn-Erik");
    EXPECT_EQ(f.text, "Bj\xc3\xb6r") << "text from elsewhere is held to what typing allows";
}

}  // namespace
}  // namespace vz::ui
