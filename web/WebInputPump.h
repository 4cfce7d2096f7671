// Turns the page's HTML5 events into the device's input, as the desktop's SDL pump does:
// every touch with an id of its own (stick, look pad and a button at once), the mouse as one
// more pointer and as look while its right button is held, the keys the game reads, typed text
// (a hidden field brings up a phone's keyboard), and the canvas's size in device pixels.
#pragma once

#include <emscripten/html5.h>

#include <map>

#include "platform/engine/Math.h"

namespace vz {
class Scene;
}
namespace vz::input {
class InputService;
}

namespace vz::web {

class WebInputPump {
  public:
    explicit WebInputPump(input::InputService& input);
    ~WebInputPump();
    WebInputPump(const WebInputPump&) = delete;
    WebInputPump& operator=(const WebInputPump&) = delete;

    /// The canvas's size in CSS pixels and in device pixels.
    void SetCanvasSize(const Vector2& css, const Vector2& pixels);
    /// While set (a full-screen advert is up) fingers and the mouse buttons stop reaching the
    /// game; whatever was held is let go.
    void SetPointerBlocked(bool blocked);
    /// Once a frame: the keyboard for a selected text field, and typed text handed on.
    void Sync(Scene* scene);

  private:
    static EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* self);
    static EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* self);
    static EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void* self);
    static EM_BOOL OnBlur(int type, const EmscriptenFocusEvent* e, void* self);
    Vector2 FromCss(double x, double y) const;
    void LetGo();

    input::InputService& input_;
    Vector2 css_{1280, 720};
    Vector2 pixels_{1280, 720};
    std::map<int, int> fingers_;  // the page's touch identifier → the id the game sees
    bool blocked_ = false;
    bool typing_ = false;
    bool leftDown_ = false;
    bool rightDown_ = false;
};

}  // namespace vz::web
