// Turns the window's SDL events into the device's input: every finger with an id of its own
// (so a thumb on the stick, one on the look pad and a third on a button all count), the mouse
// as one more pointer and as look while its right button is held, the keys the game reads,
// typed text, and the window's size.
#pragma once

#include <cstdint>
#include <map>

#include "platform/engine/Math.h"

union SDL_Event;

namespace vz {
class Scene;
}
namespace vz::input {
class InputService;
}

namespace vz::client {

class SdlInputPump {
  public:
    explicit SdlInputPump(input::InputService& input) : input_(input) {}

    /// The window's size in SDL's event coordinates and its drawable size in pixels.
    void SetWindowSize(const Vector2& window, const Vector2& drawable);
    /// One event from SDL_PollEvent; false when it asks the client to quit.
    bool Handle(const SDL_Event& e);
    /// While set (a full-screen advert is up) fingers and the mouse buttons stop reaching the
    /// game; whatever was held is let go.
    void SetPointerBlocked(bool blocked);
    /// Once a frame after the events: the cursor is captured while the game locks it or the
    /// right button looks around, and text input runs while a field has the keyboard.
    void Sync(Scene* scene);

    size_t fingersDown() const { return fingers_.size(); }
    bool pointerBlocked() const { return blocked_; }

  private:
    Vector2 FromWindow(float x, float y) const;
    Vector2 FromTouch(float x, float y) const;
    void LetGo();

    input::InputService& input_;
    Vector2 window_{1280, 720};
    Vector2 drawable_{1280, 720};
    std::map<int64_t, int> fingers_;  // SDL's finger id → the id the game sees
    bool blocked_ = false;
    bool typing_ = false;  // a text field has the keyboard: letter keys are text, not moves
    bool leftDown_ = false;
    bool rightDown_ = false;
};

}  // namespace vz::client
