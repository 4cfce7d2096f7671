// A bot's fingers on the device's touch screen: one holds the movement stick, one drags the
// look pad, one taps buttons and fields. Everything goes through the device's input service,
// as a person's touches do, and reaches the scene's UI at the start of the next frame.
#pragma once

#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

namespace vz {
class GameObject;
class Scene;
}  // namespace vz
namespace vz::input {
class InputService;
class Joystick;
class LookPad;
}  // namespace vz::input
namespace vz::ui {
class RectTransform;
}

namespace vz::bot {

class BotFingers {
  public:
    explicit BotFingers(input::InputService& input) : input_(input) {}

    /// Call once before the bot's choices of a frame: lifts the finger of last frame's tap.
    void BeginTick();
    /// Holds the stick at `value` (x right, y forward, length up to 1); zero lets go of it.
    void Stick(input::Joystick* stick, Vector2 value);
    /// Drags the look pad by `pixels` this frame (x right, y up the screen); zero holds still.
    void Look(Scene& scene, input::LookPad* pad, Vector2 pixels);
    /// Taps the middle of `target` (down now, up at the next tick) if a touch there reaches it
    /// and no tap is under way or lifting. Whether the finger went down.
    bool Tap(Scene& scene, const GameObject& target);
    /// Every finger off the screen (the scene is changing, the bot stops).
    void LiftAll();
    bool tapping() const { return tapDown_ || liftedNow_; }

  private:
    static constexpr int kStickFinger = 11, kLookFinger = 12, kTapFinger = 13;

    input::InputService& input_;
    bool stickDown_ = false;
    Ref<input::Joystick> stickHeld_;
    bool lookDown_ = false;
    Vector2 lookAt_{0, 0};
    Vector2 lookStart_{0, 0};
    Ref<input::LookPad> padHeld_;
    bool tapDown_ = false;
    bool liftedNow_ = false;  // the tap finger lifts this tick
};

/// The screen point (pixels, origin bottom-left) where a touch reaches `target` or one of its
/// children, searched over the element's rectangle; none when something covers it all.
bool ReachablePoint(Scene& scene, const GameObject& target, Vector2& point);

}  // namespace vz::bot
