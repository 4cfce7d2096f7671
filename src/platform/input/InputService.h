// The device's input for one frame, whatever it came from: fingers on a phone, the mouse and
// keyboard on a desktop, or a test or bot feeding it directly. Events fed between frames are
// applied at the start of the next frame, in the order fed; fingers and the left mouse button
// then reach the scene's UI (buttons, the joystick, the look pad) as pointers.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/SceneSystem.h"
#include "platform/input/Key.h"
#include "platform/input/Touch.h"

namespace vz {
class Device;
}

namespace vz::input {

class InputService : public DeviceService {
  public:
    explicit InputService(Device& device) : device_(device) {}
    /// The device's input service, nullptr when it has none.
    static InputService* Of(const Device& device);

    // ---- feeding: the window backend, tests and bots; applied at the next frame ----------
    /// A finger pressed at a screen point (pixels, origin bottom-left). A second press of a
    /// finger that is down counts as a move.
    void FingerDown(int fingerId, const Vector2& position);
    /// Unknown fingers are ignored.
    void FingerMove(int fingerId, const Vector2& position);
    void FingerUp(int fingerId);
    /// The system took every finger away (a call came in, the window lost focus).
    void CancelFingers();
    /// The pointer moved to `position`; `motion` is the raw movement, which still counts while
    /// the cursor is locked and the position stands still.
    void MouseMove(const Vector2& position, const Vector2& motion);
    void MouseButtonDown(MouseButton b);
    void MouseButtonUp(MouseButton b);
    void KeyDown(Key k);
    void KeyUp(Key k);
    /// Typed characters (UTF-8) for the selected text field.
    void TypeText(std::string utf8);
    /// The window's size in pixels; passed on to the UI of every scene.
    void SetScreenSize(const Vector2& pixels);
    /// Desktop look mode: the cursor is captured, mouse motion turns the view, and the mouse
    /// stops acting as a pointer on the UI.
    void SetCursorLocked(bool locked);

    /// Bots: the movement stick held at this value (x right, y forward) until changed.
    void SetBotMove(const Vector2& move) { botMove_ = move; }
    /// Bots: look input to apply over the next frame (x turns right, y looks up).
    void AddBotLook(const Vector2& look) { pendingBotLook_ += look; }

    // ---- reading: the state of this frame --------------------------------------------------
    std::span<const Touch> touches() const { return touches_; }
    const Touch* touch(int fingerId) const;
    bool GetKey(Key k) const { return keys_[Index(k)]; }
    bool GetKeyDown(Key k) const { return keysDown_[Index(k)]; }
    bool GetKeyUp(Key k) const { return keysUp_[Index(k)]; }
    bool GetMouseButton(MouseButton b) const { return buttons_[Index(b)]; }
    /// Pressed this frame (also when it was let go again within the frame: a quick click).
    bool GetMouseButtonDown(MouseButton b) const { return buttonsDown_[Index(b)]; }
    /// Where the pointer was at the first press of `b` this frame; meaningful only with
    /// GetMouseButtonDown(b).
    const Vector2& mouseDownPosition(MouseButton b) const { return downAt_[Index(b)]; }
    const Vector2& mousePosition() const { return mousePosition_; }
    /// Raw mouse motion this frame, in pixels (y up).
    const Vector2& mouseMotion() const { return mouseMotion_; }
    bool cursorLocked() const { return cursorLocked_; }
    const Vector2& screenSize() const { return screen_; }

    /// WASD and the arrow keys as a stick: x right, y forward, length at most 1.
    Vector2 keyboardMove() const;
    /// Mouse motion that turns the view this frame: while the cursor is locked or the right
    /// button is held; zero otherwise.
    Vector2 mouseLook() const;
    const Vector2& botMove() const { return botMove_; }
    /// The bots' look input of this frame.
    const Vector2& botLook() const { return botLook_; }

    void OnPhase(Phase phase) override;
    void OnSceneLoaded(Scene& scene) override;

  private:
    // One fed event; which fields count depends on the kind.
    struct Event {
        enum Kind {
            FingerDown,
            FingerMove,
            FingerUp,
            CancelFingers,
            MouseMove,
            Button,
            KeyChange,
            Text
        } kind = FingerDown;
        int id = 0;              // finger id
        Vector2 position{0, 0};  // finger or mouse position
        Vector2 motion{0, 0};    // raw mouse motion
        MouseButton button = MouseButton::Left;
        Key key = Key::W;
        bool down = false;  // button or key
        std::string text{};
    };

    template <class E>
    static size_t Index(E e) {
        return static_cast<size_t>(e);
    }
    void BeginFrame();
    void Apply(const Event& e);
    void ApplyFinger(const Event& e);
    Touch* FindTouch(int fingerId);
    bool MouseIsPointer() const { return !cursorLocked_; }

    Device& device_;
    std::vector<Event> queue_;
    std::vector<Touch> touches_;
    std::vector<Vector2> frameStart_;  // each touch's position when this frame began
    std::array<bool, kKeyCount> keys_{}, keysDown_{}, keysUp_{};
    std::array<bool, static_cast<size_t>(MouseButton::Count)> buttons_{}, buttonsDown_{};
    std::array<Vector2, static_cast<size_t>(MouseButton::Count)> downAt_{};
    Vector2 mousePosition_{0, 0};
    Vector2 mouseMotion_{0, 0};
    Vector2 screen_{1280, 720};
    bool cursorLocked_ = false;
    bool mousePointerDown_ = false;
    Vector2 botMove_{0, 0};
    Vector2 botLook_{0, 0};
    Vector2 pendingBotLook_{0, 0};
};

}  // namespace vz::input
