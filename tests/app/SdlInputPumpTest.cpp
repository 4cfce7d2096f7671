// SDL's events as the game's input: fingers, the mouse, keys, typed text and the window size.
#include <SDL.h>
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "client/SdlInputPump.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/input/CameraLook.h"
#include "platform/input/FirstPersonInput.h"
#include "platform/input/InputService.h"
#include "platform/input/LookPad.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiBuild.h"

namespace vz::client {
namespace {

using input::Key;
using input::MouseButton;

// SDL gives a finger's place as fractions of the window, 0 to 1, with y counted down from the top.
SDL_Event Finger(uint32_t type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// `dx` and `dy` are sent as given, not worked out from the last position, so a test must keep them
// in step itself. `which` tells a real mouse (0 here) from the one SDL makes up from touches.
SDL_Event Motion(int x, int y, int dx, int dy, uint32_t which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x, e.motion.y = y, e.motion.xrel = dx, e.motion.yrel = dy;
    return e;
}

SDL_Event Mouse(uint32_t type, uint8_t button, int x, int y, uint32_t which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.which = which;
    e.button.button = button;
    e.button.x = x, e.button.y = y;
    return e;
}

// Only the scancode is filled in, so the key tests hold only while the pump goes by the physical
// key and not by the layout's keycode.
SDL_Event KeyEvent(uint32_t type, SDL_Scancode code) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = code;
    return e;
}

// SDL's event holds a fixed array; longer text is cut off to fit, with its terminator kept.
SDL_Event TextEvent(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof(e.text.text));
    return e;
}

class SdlInputPumpTest : public ::testing::Test {
  protected:
    // SDL is global and stays up for the whole suite, so its own state, such as whether text input
    // is active, carries over from one test to the next.
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    // Expects true even for events the pump has no use for. Quit is the one event here that
    // returns false, so it has to go to Handle directly.
    void Feed(const SDL_Event& e) { EXPECT_TRUE(pump.Handle(e)); }
    // Events fed since the last frame take effect in this one, so the tests read their results
    // after Frame.
    void Frame() {
        pump.Sync(&t.scene());
        t.device->Step(0.02f);
    }

    test::TestDevice t;
    // The order of these members matters: the service is made on the device in `t`, and the pump
    // takes the service. Destruction runs backwards, so the pump goes first.
    input::InputService& in =
        t.device->AddService(std::make_unique<input::InputService>(*t.device));
    SdlInputPump pump{in};
};

TEST_F(SdlInputPumpTest, EveryFingerIsItsOwnPointerWithASmallIdThatComesBackWhenLifted) {
    // A button at the centre, tapped by a third finger while two others are held elsewhere.
    GameObject& canvas = ui::CreateCanvas(t.scene(), "controls");
    GameObject& fire = ui::CreateRect(canvas, "fire", {0, 0}, {100, 100}).gameObject();
    fire.AddComponent<ui::Image>();
    int clicks = 0;
    fire.AddComponent<ui::Button>().onClick.AddListener([&] { ++clicks; });

    // The ids 9001 and 17 become touches 0 and 1, in the order the fingers went down.
    Feed(Finger(SDL_FINGERDOWN, 9001, 0.125f, 0.875f));
    Feed(Finger(SDL_FINGERDOWN, 17, 0.875f, 0.5f));
    Frame();
    ASSERT_EQ(in.touches().size(), 2u);
    ASSERT_NE(in.touch(0), nullptr);
    // On the 1280x720 screen x is 0.125 * 1280 = 160, and y is (1 - 0.875) * 720 = 90.
    EXPECT_EQ(in.touch(0)->position, Vector2(160, 90)) << "y counts up from the bottom";
    EXPECT_EQ(in.touch(1)->position, Vector2(1120, 360));

    Feed(Finger(SDL_FINGERMOTION, 17, 0.75f, 0.5f));
    Feed(Finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f));
    Frame();
    EXPECT_EQ(in.touches().size(), 3u);
    // From 0.875 to 0.75 of the width is 1120 to 960 pixels, hence -160.
    EXPECT_EQ(in.touch(1)->deltaPosition, Vector2(-160, 0));
    Feed(Finger(SDL_FINGERUP, 3, 0.5f, 0.5f));
    Frame();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(pump.fingersDown(), 2u);

    Feed(Finger(SDL_FINGERUP, 9001, 0.125f, 0.875f));
    // The lift and this new press fall in the same frame, and id 0 must already belong to the new
    // finger: 0.25 * 1280 = 320 and (1 - 0.25) * 720 = 540.
    Feed(Finger(SDL_FINGERDOWN, 4242, 0.25f, 0.25f));
    Frame();
    ASSERT_NE(in.touch(0), nullptr) << "the lifted finger's id is handed out again";
    EXPECT_EQ(in.touch(0)->position, Vector2(320, 540));
    // Strays must neither open a pointer nor free a held one: the count stays at 2, fingers 17 and
    // 4242.
    Feed(Finger(SDL_FINGERMOTION, 555, 0.3f, 0.3f));  // never went down
    Feed(Finger(SDL_FINGERUP, 556, 0.3f, 0.3f));
    Frame();
    EXPECT_EQ(pump.fingersDown(), 2u);

    // A full-screen advert takes every finger away and keeps new ones from the game.
    pump.SetPointerBlocked(true);
    Feed(Finger(SDL_FINGERDOWN, 8, 0.5f, 0.5f));
    Frame();
    // Held fingers must end as Canceled, not as a lift, which could count as a tap; the frame
    // after that has none left.
    for (const input::Touch& touch : in.touches())
        EXPECT_EQ(touch.phase, input::TouchPhase::Canceled);
    Frame();
    EXPECT_TRUE(in.touches().empty());
    EXPECT_EQ(clicks, 1);
}

TEST_F(SdlInputPumpTest, MouseIsAPointerAndLooksAroundWhileTheRightButtonIsHeld) {
    Feed(Motion(100, 50, 4, -2));
    Frame();
    EXPECT_EQ(in.mousePosition(), Vector2(100, 670));
    EXPECT_EQ(in.mouseLook(), Vector2(0, 0)) << "no look without the right button";

    Feed(Mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 100, 50));
    Feed(Motion(110, 40, 10, -10));
    Frame();
    EXPECT_TRUE(in.GetMouseButton(MouseButton::Right));
    // SDL's yrel of -10 is turned round to +10, in line with positions that count up from the
    // bottom.
    EXPECT_EQ(in.mouseLook(), Vector2(10, 10)) << "moving the mouse up looks up";
    Feed(Mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 110, 40));
    Frame();
    EXPECT_FALSE(in.GetMouseButton(MouseButton::Right));

    // What a touch screen makes up for the mouse does not count twice.
    Feed(Mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10, SDL_TOUCH_MOUSEID));
    Feed(Motion(500, 500, 5, 5, SDL_TOUCH_MOUSEID));
    Frame();
    EXPECT_FALSE(in.GetMouseButton(MouseButton::Left));
    // Still where the real mouse let go of the right button: (110, 720 - 40). The made-up motion
    // to 500, 500 left no trace.
    EXPECT_EQ(in.mousePosition(), Vector2(110, 680));

    // Held while the advert comes up: let go, and no new press gets through.
    Feed(Mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10));
    Frame();
    EXPECT_TRUE(in.GetMouseButton(MouseButton::Left));
    // No button-up event follows: blocking alone has to release the button by the next frame.
    pump.SetPointerBlocked(true);
    Frame();
    EXPECT_FALSE(in.GetMouseButton(MouseButton::Left));
    Feed(Mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10));
    Frame();
    EXPECT_FALSE(in.GetMouseButton(MouseButton::Left));
}

TEST_F(SdlInputPumpTest, MovingTheMouseUpLooksUpWithTheRightButtonOrByDraggingTheLookPad) {
    // The player's look kit, the look pad over the whole screen as in the match.
    GameObject& player = t.scene().CreateObject("Player");
    auto& kit = player.AddComponent<input::FirstPersonInput>();
    auto& look = player.AddComponent<input::CameraLook>();
    // Pitch tilts the child object and yaw turns the player, which is why the turn is read from
    // the player's own angles below.
    look.pitchTarget = &t.scene().CreateObject("Eye", &player.transform());
    GameObject& canvas = ui::CreateCanvas(t.scene(), "controls");
    ui::RectTransform& area = ui::CreateRect(canvas, "LookPad", {0, 0}, {0, 0});
    // Anchors in opposite corners with no extra size stretch the pad over the whole canvas, so
    // each drag below starts on it.
    area.SetAnchors({0, 0}, {1, 1});
    area.SetSizeDelta({0, 0});
    area.gameObject().AddComponent<ui::Image>().color = Color(0, 0, 0, 0);
    kit.lookPad = &area.gameObject().AddComponent<input::LookPad>();
    Frame();
    ASSERT_EQ(look.pitch(), 0);

    // SDL counts y down the window: a mouse moved up has a negative yrel.
    struct Case {
        const char* how;
        uint8_t button;
        bool inverted;
        float pitchSign;  // negative pitch looks up
    };
    for (const Case c : {Case{"right button", SDL_BUTTON_RIGHT, false, -1},
                         Case{"left drag on the look pad", SDL_BUTTON_LEFT, false, -1},
                         Case{"right button, inverted", SDL_BUTTON_RIGHT, true, 1},
                         Case{"left drag, inverted", SDL_BUTTON_LEFT, true, 1}}) {
        SCOPED_TRACE(c.how);
        look.invertY = c.inverted;
        const float before = look.pitch();
        const float turn = player.transform().eulerAngles().y;
        // Press and the first moves in one frame, as a quick flick arrives: none is lost.
        Feed(Mouse(SDL_MOUSEBUTTONDOWN, c.button, 640, 400));
        Feed(Motion(650, 380, 10, -20));
        Frame();
        // Multiplying by `pitchSign` lets one comparison serve both directions: a turn of -2 with
        // sign -1 gives 2, which is above 0.
        const float first = look.pitch() - before;
        EXPECT_GT(first * c.pitchSign, 0) << "the first frame of the drag turns the view";
        // Three more moves of 20 pixels up, each as long as the first, ending at y 320 where the
        // button is released.
        for (int i = 0; i < 3; ++i) {
            Feed(Motion(650, 380 - 20 * (i + 1), 0, -20));
            Frame();
        }
        Feed(Mouse(SDL_MOUSEBUTTONUP, c.button, 650, 320));
        Frame();
        // Four equal moves should turn the view about four times as far as the first did. Asking
        // for more than three leaves room for rounding but still shows that the later moves
        // counted.
        EXPECT_GT((look.pitch() - before) * c.pitchSign, 3 * first * c.pitchSign);
        EXPECT_NE(player.transform().eulerAngles().y, turn) << "moved right turns right";
        // Must come before the levelling loop, which picks its direction on the footing that
        // moving the mouse down looks down.
        look.invertY = false;
        // Back down to level for the next case.
        for (int i = 0; i < 200 && std::abs(look.pitch()) > 1; ++i) {
            Feed(Mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 640, 360));
            Feed(Motion(640, 360, 0, look.pitch() < 0 ? 5 : -5));
            Frame();
        }
        Feed(Mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 640, 360));
        Frame();
    }
}

TEST_F(SdlInputPumpTest, KeysMoveUntilAFieldTakesTheTypingAndTheWindowSizeReachesTheUi) {
    const std::pair<SDL_Scancode, Key> keys[] = {
        {SDL_SCANCODE_W, Key::W},    {SDL_SCANCODE_A, Key::A},
        {SDL_SCANCODE_UP, Key::Up},  {SDL_SCANCODE_KP_ENTER, Key::Enter},
        {SDL_SCANCODE_3, Key::Num3}, {SDL_SCANCODE_ESCAPE, Key::Escape},
        {SDL_SCANCODE_F, Key::F},    {SDL_SCANCODE_R, Key::R},
        {SDL_SCANCODE_E, Key::E},    {SDL_SCANCODE_H, Key::H},
        {SDL_SCANCODE_T, Key::T},    {SDL_SCANCODE_6, Key::Num6}};
    for (auto [code, key] : keys) {
        Feed(KeyEvent(SDL_KEYDOWN, code));
        Frame();
        // GetKeyDown is true for the frame of the press, so it is read straight after that frame,
        // and each key is let go before the next.
        EXPECT_TRUE(in.GetKeyDown(key)) << SDL_GetScancodeName(code);
        Feed(KeyEvent(SDL_KEYUP, code));
        Frame();
        EXPECT_FALSE(in.GetKey(key)) << SDL_GetScancodeName(code);
    }
    Feed(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_Z));  // not a key the game reads
    Feed(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_D));
    Frame();
    // Z changes nothing, so D alone gives a full step to the right. D is left held on purpose, for
    // the field to take over.
    EXPECT_EQ(in.keyboardMove(), Vector2(1, 0));

    GameObject& canvas = ui::CreateCanvas(t.scene(), "menu");
    ui::InputField& field = ui::CreateRect(canvas, "nick", {0, 0}, {400, 60})
                                .gameObject()
                                .AddComponent<ui::InputField>();
    // From here no key-up for D is ever sent; the focus itself has to release it.
    ui::EventSystem::Of(t.scene()).Select(&field);
    Frame();
    EXPECT_FALSE(in.GetKey(Key::D)) << "the held walking key lets go once typing starts";
    Feed(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_W));
    Feed(TextEvent("wi"));
    // The order within one frame matters: "wi" loses its i, then "ö" is added. Were the text
    // gathered first and the backspace applied last, the field would read "wi".
    Feed(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE));
    Feed(TextEvent("ö"));
    Frame();
    EXPECT_FALSE(in.GetKey(Key::W));
    EXPECT_EQ(field.text, "wö");

    SDL_Event resize{};
    resize.type = SDL_WINDOWEVENT;
    resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resize.window.data1 = 2560;
    resize.window.data2 = 1440;
    Feed(resize);
    // No Frame comes between: the resize must already show in the input service, the UI and the
    // canvas scale once Handle returns.
    EXPECT_EQ(in.screenSize(), Vector2(2560, 1440));
    EXPECT_EQ(ui::EventSystem::Of(t.scene()).screenSize(), Vector2(2560, 1440));
    EXPECT_FLOAT_EQ(canvas.GetComponent<ui::Canvas>()->scaleFactor(), 2);
    Feed(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.25f));
    Frame();
    // Fingers follow the new size: 0.5 * 2560 = 1280 and (1 - 0.25) * 1440 = 1080.
    EXPECT_EQ(in.touch(0)->position, Vector2(1280, 1080));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_FALSE(pump.Handle(quit));
}

TEST_F(SdlInputPumpTest, TheScreenKeyboardComesWithAFocusedFieldAndPointsLandInDrawablePixels) {
    GameObject& canvas = ui::CreateCanvas(t.scene(), "menu");
    ui::InputField& field = ui::CreateRect(canvas, "nick", {0, 0}, {400, 60})
                                .gameObject()
                                .AddComponent<ui::InputField>();
    Frame();
    // SDL may have text input on from the start, so the first frame has to close it, not merely
    // leave it alone.
    EXPECT_FALSE(SDL_IsTextInputActive()) << "no keyboard while nothing takes the typing";
    ui::EventSystem::Of(t.scene()).Select(&field);
    Frame();
    EXPECT_TRUE(SDL_IsTextInputActive());
    ui::EventSystem::Of(t.scene()).Select(nullptr);
    Frame();
    EXPECT_FALSE(SDL_IsTextInputActive());
    SDL_StartTextInput();  // opened behind the game's back: closed again at the next frame
    Frame();
    EXPECT_FALSE(SDL_IsTextInputActive());

    // A screen of twice the density: the window counts points, the picture pixels.
    pump.SetWindowSize({1280, 720}, {2560, 1440});
    Feed(Motion(640, 180, 0, 0));
    Frame();
    // The mouse arrives in points and is doubled: 640 * 2 = 1280, and (720 - 180) * 2 = 1080 from
    // the bottom.
    EXPECT_EQ(in.mousePosition(), Vector2(1280, 1080));
    EXPECT_EQ(ui::EventSystem::Of(t.scene()).screenSize(), Vector2(2560, 1440));
    Feed(Finger(SDL_FINGERDOWN, 7, 0.25f, 0.5f));
    Frame();
    // A finger's fractions apply to the pixel size directly, with no second doubling: 0.25 * 2560
    // = 640 and 0.5 * 1440 = 720.
    EXPECT_EQ(in.touch(0)->position, Vector2(640, 720));
}

}  // namespace
}  // namespace vz::client
