// The match's HUD on screens of every shape a phone has: each widget stays on the screen and
// the controls that can show together never cover each other, also after the screen changes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "MatchRig.h"
#include "TempDir.h"
#include "hud/CanvasController.h"
#include "hud/Scaler.h"
#include "match/GameController.h"
#include "platform/engine/DataFile.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Sprite.h"
#include "platform/ui/Text.h"
#include "platform/ui/VerticalLayout.h"
#include "scenes/GameContent.h"
#include "scenes/HudLayout.h"
#include "scenes/Pictures.h"

namespace vz::scenes {
namespace {

// Checks both sides of reading the layout: the shipped file must load without errors and hold as
// many boxes as the defaults, and a file with mistakes must lose only the faulty values. Each bad
// value falls back to its default on its own, so a good value beside it in the same box still
// counts.
TEST(HudLayout, TheShippedFileReadsCleanlyAndMistakesKeepTheBuiltInPlaces) {
    std::vector<std::string> errors;
    const HudLayout shipped = HudLayout::Load(errors);
    // The streamed text is evaluated only when the expectation fails, so front() is never called
    // on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(shipped.boxes.size(), HudLayout::Defaults().boxes.size());

    // Three values here are refused: the button count of 40, the anchor with 1.5 in it, and the
    // size with a single number. The two "at" pairs are good and must come through, FireButton's
    // although its anchor is refused.
    const DataFile file = DataFile::Parse(R"({
        "cameraButtonCount": 40,
        "boxes": {
            "FireButton": { "anchor": [1.5, 0], "at": [-90, 150] },
            "MedkitButton": { "size": [60] },
            "Banner": { "at": [-200, -40] }
        }
    })",
                                          "hud.json");
    const HudLayout l = HudLayout::Read(file);
    const HudLayout d = HudLayout::Defaults();
    EXPECT_EQ(l.cameraButtonCount, d.cameraButtonCount);
    EXPECT_EQ(l["FireButton"].anchor, d["FireButton"].anchor);
    EXPECT_EQ(l["FireButton"].at, Vector2(-90, 150));
    EXPECT_EQ(l["MedkitButton"].size, d["MedkitButton"].size);
    EXPECT_EQ(l["Banner"].at, Vector2(-200, -40));
    // Reading adds its complaints to the file object, so the count is taken after Read: one for
    // each of the three bad values.
    EXPECT_EQ(file.errors().size(), 3u);
}

// A widget's screen rectangle with the name that failure messages print for it.
struct Box {
    std::string name;
    ui::Rect screen;
};

// True when the rectangles share some area. The comparisons are strict, so neighbours that only
// touch pass: spans 0 to 10 and 10 to 20 do not overlap, because 10 < 10 is false.
bool Overlap(const ui::Rect& a, const ui::Rect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// Grows a rectangle from the first corner until it holds all of them, so the result is upright and
// its min and max are right whatever order the corners come in. The object must have a
// RectTransform.
ui::Rect ScreenRect(const GameObject& o) {
    const auto corners = o.GetComponent<ui::RectTransform>()->ScreenCorners();
    ui::Rect r{corners[0], corners[0]};
    for (const Vector2& c : corners) r.min = glm::min(r.min, c), r.max = glm::max(r.max, c);
    return r;
}

// Loads the real Game scene on one device for each test and measures its widgets. Members are
// destroyed in reverse order, so the device goes first, while the content and the preference
// folder it was given still exist.
class HudOnScreens : public ::testing::Test {
  protected:
    HudOnScreens() {
        // The shipped layout, as the game reads it.
        GameOptions options = test::SmallMatchOptions();
        RegisterGameContent(content_, options);
        DeviceConfig config;
        config.preferenceFolder = prefs_.path();
        device_ = std::make_unique<Device>(content_, config);
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(device_->LoadSceneNow("Game"));
        device_->Step(0.02f);
    }
    // Returns the first object in the scene with this name. A miss records a failure but does not
    // stop the test: the scene's first object is returned just to have something to refer to, so
    // measurements reported after a "no ..." message mean nothing.
    GameObject& Named(const std::string& name) {
        for (const auto& o : device_->scene()->objects())
            if (o->name == name) return *o;
        ADD_FAILURE() << "no " << name;
        return *device_->scene()->objects().front();
    }
    /// The boxes that can be on screen at one time, the hotbar at `hotbarY`.
    std::vector<Box> Controls(float hotbarY) {
        CanvasController& hud = *device_->scene()
                                     ->FindWithTag("GameController")
                                     ->GetComponent<GameController>()
                                     ->cController;
        // The hotbar is moved before anything is measured, since the slots' rectangles depend on
        // it. It stays there until the next call.
        hud.hotbar->SetAnchoredPosition({0, hotbarY});
        std::vector<Box> boxes;
        // Fire and build share a place, as do reload and cancel: only one of each pair shows.
        for (const char* n :
             {"MyPlayerAvatar", "MyPlayerName",    "MyHpBarBack",   "FriendAvatar",
              "FriendName",     "FriendHpBarBack", "BigfootHpBar",  "EndGameButton",
              "Banner",         "MapFrame",        "ChatArea",      "ChatField",
              "SendButton",     "MoveJoystick",    "HealBarObject", "FireButton",
              "ReloadButton",   "CameraButton",    "MedkitButton",  "FlashlightButton",
              "PickupButton",   "PickupText",      "AdTime"})
            boxes.push_back({n, ScreenRect(Named(n))});
        // The slots are reached through the HUD's own list, not by name; "Slot0" and so on are
        // only labels for failure messages.
        for (size_t i = 0; i < hud.inventorySlots.size(); ++i)
            boxes.push_back({"Slot" + std::to_string(i),
                             ScreenRect(hud.inventorySlots[i].slotButton->gameObject())});
        return boxes;
    }
    // Resizes the screen, then measures, and leaves the device at that size. Failures are not
    // fatal, so one run reports every widget that is out of place.
    void ExpectLaidOut(const Vector2& screen) {
        ui::EventSystem::Of(*device_->scene()).SetScreenSize(screen);
        const std::string where =
            std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y));
        // Both hotbar heights need the full check, as slots that are clear of the other controls
        // at one height may cover them at the other.
        for (float hotbarY : {-20.0f, 125.0f}) {
            const std::vector<Box> boxes = Controls(hotbarY);
            for (size_t i = 0; i < boxes.size(); ++i) {
                const ui::Rect& r = boxes[i].screen;
                // Half a unit of slack absorbs rounding: on a screen 960 wide a right edge at
                // 960.4 passes and one at 960.6 fails.
                EXPECT_TRUE(r.min.x >= -0.5f && r.min.y >= -0.5f && r.max.x <= screen.x + 0.5f &&
                            r.max.y <= screen.y + 0.5f)
                    << boxes[i].name << " leaves the screen at " << where;
                // Starting at i + 1 takes each pair once and never compares a box with itself.
                // With 23 named widgets and six slots that is 29 * 28 / 2 = 406 pairs for each
                // hotbar height.
                for (size_t k = i + 1; k < boxes.size(); ++k)
                    EXPECT_FALSE(Overlap(r, boxes[k].screen))
                        << boxes[i].name << " covers " << boxes[k].name << " at " << where
                        << ", hotbar at " << hotbarY;
            }
        }
        // The viewer's and the stand-up layer's controls on the clear canvas.
        std::vector<Box> clear{{"CloseCameraButton", ScreenRect(Named("CloseCameraButton"))}};
        // These controls are compared with each other only, not with the boxes above. The number
        // of buttons comes from the built-in defaults, and each must exist in the scene as
        // CameraButton0, CameraButton1 and so on.
        for (int i = 0; i < HudLayout::Defaults().cameraButtonCount; ++i) {
            const std::string n = "CameraButton" + std::to_string(i);
            clear.push_back({n, ScreenRect(Named(n))});
        }
        for (size_t i = 0; i < clear.size(); ++i) {
            const ui::Rect& r = clear[i].screen;
            EXPECT_TRUE(r.min.x >= 0 && r.max.x <= screen.x && r.min.y >= 0 && r.max.y <= screen.y)
                << clear[i].name << " leaves the screen at " << where;
            for (size_t k = i + 1; k < clear.size(); ++k)
                EXPECT_FALSE(Overlap(r, clear[k].screen)) << clear[i].name << " " << where;
        }
    }

    test::TempDir prefs_;
    Content content_;
    std::unique_ptr<Device> device_;
};

TEST_F(HudOnScreens, EveryWidgetStaysOnScreenAndApartFromFourThreeToTwentyOneNine) {
    // The shapes run from 4:3 (960x720) through 16:9 (1280x720) and 20:9 (2400x1080) to 21:9
    // (1680x720) and slightly wider. One device goes through them in turn, so each layout also has
    // to recover from the one before.
    for (const Vector2& screen : {Vector2(960, 720), Vector2(1024, 768), Vector2(1280, 720),
                                  Vector2(2400, 1080), Vector2(1680, 720), Vector2(3440, 1440)})
        ExpectLaidOut(screen);
}

TEST_F(HudOnScreens, ChatLinesFitTheChatAreaSoNoneIsCutAtItsEdges) {
    GameController& game =
        *device_->scene()->FindWithTag("GameController")->GetComponent<GameController>();
    GameObject* line =
        device_->scene()->Instantiate(game.messagePrefab.name, game.chatArea->transform());
    ASSERT_NE(line, nullptr);
    // The layout is arranged by hand because no frame is stepped between adding the line and
    // measuring it.
    game.chatArea->gameObject().GetComponent<ui::VerticalLayout>()->Arrange();
    const ui::Rect area = ScreenRect(game.chatArea->gameObject());
    const ui::Rect shown = ScreenRect(*line);
    EXPECT_GE(shown.min.x, area.min.x - 0.01f);
    EXPECT_LE(shown.max.x, area.max.x + 0.01f);
    EXPECT_GE(shown.min.y, area.min.y - 0.01f);
    EXPECT_LE(shown.max.y, area.max.y + 0.01f);
}

TEST_F(HudOnScreens, CornerWidgetsFollowTheirCornersWhenTheScreenChanges) {
    ui::EventSystem::Of(*device_->scene()).SetScreenSize({1280, 720});
    const ui::Rect leave = ScreenRect(Named("EndGameButton"));
    const ui::Rect stick = ScreenRect(Named("MoveJoystick"));
    // Only the width changes, so any sideways shift comes from the anchoring and heights should
    // stay the same.
    ui::EventSystem::Of(*device_->scene()).SetScreenSize({1680, 720});
    const ui::Rect wideLeave = ScreenRect(Named("EndGameButton"));
    // The gap to the right edge must be kept: a button ending at 1260 of 1280 leaves 20, so it
    // must end at 1660 of 1680. The joystick below keeps its distance from the left edge instead.
    EXPECT_NEAR(wideLeave.max.x, 1680 - (1280 - leave.max.x), 0.01f);
    EXPECT_NEAR(wideLeave.max.y, leave.max.y, 0.01f);
    EXPECT_NEAR(ScreenRect(Named("MoveJoystick")).min.x, stick.min.x, 0.01f);
    ExpectLaidOut({960, 720});  // and back narrower than it started
}

TEST_F(HudOnScreens, AnActionButtonHiddenMidPulsePulsesAgainOnceShown) {
    GameObject& fire = Named("FireButton");
    auto* pulse = fire.GetComponent<Scaler>();
    ASSERT_NE(pulse, nullptr);
    fire.SetActive(true);
    // Forty steps of 0.02 make 0.8 seconds, enough for a pulse started by showing the button to
    // finish; the next line makes sure of it, so that the click alone accounts for the new one.
    device_->Run(40, 0.02f);
    ASSERT_FALSE(pulse->animProgress);
    ASSERT_TRUE(fire.GetComponent<ui::Button>()->Click());
    EXPECT_TRUE(pulse->animProgress);
    device_->Step(0.02f);
    fire.SetActive(false);  // another item taken in hand mid-pulse
    // Hiding must clear the running flag at once, without waiting for another step.
    EXPECT_FALSE(pulse->animProgress);
    fire.SetActive(true);
    device_->Run(40, 0.02f);
    // Compared exactly, so a button left slightly enlarged by the interrupted pulse would fail.
    // The click after it proves that a new pulse can still start.
    EXPECT_EQ(fire.transform().localScale(), Vector3(1, 1, 1));
    fire.GetComponent<ui::Button>()->Click();
    EXPECT_TRUE(pulse->animProgress);
}

TEST_F(HudOnScreens, SlotsAndActionButtonsShowTheirItemsPictureAboveTheirLabel) {
    CanvasController& hud = *device_->scene()
                                 ->FindWithTag("GameController")
                                 ->GetComponent<GameController>()
                                 ->cController;
    // Gives null when the Icon child, its image or its sprite is absent. The comparisons below are
    // between shared pointers, so a button must use the very texture object that ItemIconTexture
    // returns, not a copy that looks the same.
    const auto iconOf = [](const GameObject& o) -> std::shared_ptr<const render::Texture> {
        const Transform* icon = o.transform().Find("Icon");
        const ui::Image* image = icon ? icon->gameObject().GetComponent<ui::Image>() : nullptr;
        return image && image->sprite ? image->sprite->texture : nullptr;
    };
    // The shipped inventory: rifle, flare gun, camera, trap, meat, signal rocket.
    const ItemIcon slots[] = {ItemIcon::Rifle, ItemIcon::FlareGun, ItemIcon::Camera,
                              ItemIcon::Trap,  ItemIcon::Meat,     ItemIcon::SignalRocket};
    // Fatal, because the loop indexes the HUD's slots by the length of this list.
    ASSERT_EQ(hud.inventorySlots.size(), std::size(slots));
    for (size_t i = 0; i < std::size(slots); ++i) {
        const Transform* frame = hud.inventorySlots[i].slotButton->transform().GetChild(0);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(iconOf(frame->gameObject()), ItemIconTexture(slots[i])) << "slot " << i;
    }
    ui::EventSystem::Of(*device_->scene()).SetScreenSize({1280, 720});
    const std::pair<const char*, ItemIcon> buttons[] = {{"FireButton", ItemIcon::Rifle},
                                                        {"ReloadButton", ItemIcon::Ammunition},
                                                        {"BuildButton", ItemIcon::Camera},
                                                        {"MedkitButton", ItemIcon::Medkit},
                                                        {"FlashlightButton", ItemIcon::Flashlight},
                                                        {"CameraButton", ItemIcon::Camera}};
    for (const auto& [name, icon] : buttons) {
        GameObject& button = Named(name);
        EXPECT_EQ(iconOf(button), ItemIconTexture(icon)) << name;
        const ui::Rect whole = ScreenRect(button);
        const ui::Rect picture = ScreenRect(button.transform().Find("Icon")->gameObject());
        const ui::Rect label = ScreenRect(button.transform().Find("Text")->gameObject());
        for (const ui::Rect& part : {picture, label})
            EXPECT_TRUE(part.min.x >= whole.min.x - 0.01f && part.max.x <= whole.max.x + 0.01f &&
                        part.min.y >= whole.min.y - 0.01f && part.max.y <= whole.max.y + 0.01f)
                << name;
        // Screen y grows upwards, so the label's top edge must lie at or below the picture's
        // bottom edge.
        EXPECT_LE(label.max.y, picture.min.y + 0.01f)
            << name << ": the label runs under the picture";
    }
}

/// WCAG's contrast ratio of two opaque colours: 1 (none) to 21 (black on white).
float Contrast(const Color& a, const Color& b) {
    // Relative luminance: each channel is first turned from its stored sRGB value into linear
    // light, then weighted. The weights add up to 1, so white gives 1 and black 0. Alpha is
    // ignored, which is why see-through colours go through Over first.
    const auto lum = [](const Color& c) {
        const auto lin = [](float v) {
            return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
        };
        return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
    };
    const float x = lum(a), y = lum(b);
    // Taking the larger over the smaller makes the order of arguments irrelevant, and 0.05 keeps
    // the divisor above zero. Mid grey 0.5 has a luminance near 0.214, so against white it gives
    // 1.05 / 0.264, about 3.98: enough for the 3.0 limit below but not for 4.5.
    return (std::max(x, y) + 0.05f) / (std::min(x, y) + 0.05f);
}

/// A see-through colour over `under`, as the screen shows it.
Color Over(const Color& c, const Color& under) {
    // Black at alpha 0.6 over white gives 0 * 0.6 + 1 * 0.4 = 0.4 in each channel. The alpha of
    // `under` is not used, so it has to be opaque.
    return Color(Vector3(c) * c.a + Vector3(under) * (1 - c.a), 1);
}

TEST_F(HudOnScreens, PromptsAndButtonLabelsReadAtAGlance) {
    CanvasController& hud = *device_->scene()
                                 ->FindWithTag("GameController")
                                 ->GetComponent<GameController>()
                                 ->cController;
    const auto labelOf = [](const GameObject& o) {
        return o.transform().Find("Text")->gameObject().GetComponent<ui::Text>();
    };
    // The pickup's name sits on a dark plate, readable over a white sky or a white pickup.
    const auto* plate = hud.pickupText->gameObject().GetComponent<ui::Image>();
    ASSERT_NE(plate, nullptr);
    EXPECT_FALSE(plate->raycastTarget) << "a tap through it still looks around";
    for (const Color& behind : {colors::white, Color(0.5f, 0.6f, 0.5f, 1)})
        EXPECT_GE(Contrast(hud.pickupText->color, Over(plate->color, behind)), 4.5f);

    // The viewer's buttons say which camera each is, in letters that read on either tint the
    // alert check gives them.
    ASSERT_FALSE(hud.cameraButtons.empty());
    // The alert tint is read from the HUD's camera button, so the check follows that colour if it
    // is changed.
    const Color alert =
        hud.cameraButton->transform().GetChild(0)->gameObject().GetComponent<ui::Image>()->color;
    for (size_t i = 0; i < hud.cameraButtons.size(); ++i) {
        const ui::Text* label = labelOf(*hud.cameraButtons[i]);
        // Labels count from one while the list counts from zero: button 0 reads "cam 1".
        EXPECT_EQ(label->text, "cam " + std::to_string(i + 1));
        for (const Color& tint : {colors::white, alert})
            EXPECT_GE(Contrast(label->color, tint), 3.0f) << i;
    }

    // The store banner is a button that says what it does.
    GameObject& banner = Named("Banner");
    ASSERT_NE(banner.GetComponent<ui::Button>(), nullptr);
    const ui::Text* words = labelOf(banner);
    EXPECT_EQ(words->text, "store page");
    EXPECT_GE(Contrast(words->color, Over(banner.GetComponent<ui::Image>()->color, colors::black)),
              4.5f);
}

TEST_F(HudOnScreens, EndScreenButtonsWaitUntilTheMatchEnablesThem) {
    CanvasController& hud = *device_->scene()
                                 ->FindWithTag("GameController")
                                 ->GetComponent<GameController>()
                                 ->cController;
    for (ui::CanvasGroup* layer : {hud.winLayer.get(), hud.deadLayer.get()}) {
        ASSERT_NE(layer, nullptr);
        EXPECT_FALSE(layer->gameObject().activeSelf());
        // The layer is shown at full opacity first, so that a button refusing input below cannot
        // be put down to a hidden or faded layer.
        layer->gameObject().SetActive(true);
        layer->alpha = 1;
        ui::Button* button = layer->gameObject().GetComponentInChildren<ui::Button>(true);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->IsInteractable());
        // What the end of the match does: the win screen enables the component, the death
        // screen also sets it interactable.
        button->SetEnabled(true);
        // The win button has to respond after SetEnabled alone; only the death layer's button gets
        // this second switch.
        if (layer == hud.deadLayer.get()) button->interactable = true;
        EXPECT_TRUE(button->IsInteractable());
    }
}

}  // namespace
}  // namespace vz::scenes
