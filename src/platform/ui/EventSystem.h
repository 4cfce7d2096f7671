// Routes touches (and the mouse) to the UI of one scene: finds the topmost element under each
// press, lets the handler there own that pointer until it lifts, and sends typed text to the
// selected input field. Every pointer is independent, so one finger can hold the joystick while
// another drags the look pad and a third taps a button, all in the same frame.
#pragma once

#include <string_view>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneSystem.h"
#include "platform/ui/PointerHandler.h"

namespace vz {
class Component;
class GameObject;
}  // namespace vz

namespace vz::ui {

class Graphic;
class InputField;

class EventSystem : public SceneSystem {
  public:
    explicit EventSystem(Scene& scene) : scene_(scene) {}
    /// The scene's event system, made on first use.
    static EventSystem& Of(Scene& scene);

    /// The window's size in pixels; every root canvas is laid out over it. Sizes below one
    /// pixel are refused.
    void SetScreenSize(const Vector2& pixels);
    const Vector2& screenSize() const { return screen_; }

    // Pointer input, in screen pixels (origin bottom-left, y up). Unknown pointers and
    // repeated presses are ignored.
    void PointerDown(int pointerId, const Vector2& position);
    void PointerMove(int pointerId, const Vector2& position);
    void PointerUp(int pointerId, const Vector2& position);
    /// Releases every held pointer as cancelled (focus lost, scene leaving).
    void CancelPointers();

    /// The topmost element that stops touches at this point: root canvases from the highest
    /// sorting order, later siblings over earlier ones, children over their parent.
    Graphic* Raycast(const Vector2& position) const;
    /// The component that owns this pointer, nullptr when none does.
    Component* PointerOwner(int pointerId) const;
    size_t heldPointers() const { return held_.size(); }

    // Keyboard text for the selected field.
    InputField* selected() const { return selected_.get(); }
    /// Gives the keyboard to a field (nullptr: to none); the field that loses it ends editing.
    void Select(InputField* field);
    void TypeText(std::string_view utf8);
    void Backspace();
    /// Enter: ends editing of the selected field.
    void Submit();

  private:
    struct Held {
        int pointerId;
        Ref<Component> owner;
        PointerHandler* handler;
        Vector2 press;
        Vector2 last;
    };
    Held* Find(int pointerId);
    /// The handler that a press at this point reaches, with its component.
    PointerHandler* HandlerAt(const Vector2& position, Component*& owner) const;
    bool StillReachable(const Held& h) const;

    Scene& scene_;
    Vector2 screen_{1280, 720};
    std::vector<Held> held_;
    Ref<InputField> selected_;
};

}  // namespace vz::ui
