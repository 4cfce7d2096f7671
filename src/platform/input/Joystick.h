// The on-screen movement stick of the touch kit: a finger pressed in its rectangle pulls the
// stick, up to `radius` from the centre for full deflection.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/ui/PointerHandler.h"

namespace vz {
class GameObject;
}

namespace vz::input {

class Joystick final : public Component, public ui::PointerHandler {
  public:
    float radius = 75;      ///< canvas units from the centre to full deflection
    float deadZone = 0.1f;  ///< deflections below this fraction read as 0
    /// The stick's centre is where the finger lands instead of the rectangle's centre.
    bool floating = false;
    /// The knob graphic (a child element), moved to show the deflection; may be none.
    Ref<GameObject> handle;

    /// x right, y up the screen (forward), length 0..1; zero while nobody holds it.
    Vector2 value() const { return value_; }
    bool held() const { return held_; }

    void OnPointerDown(const ui::PointerEvent& e) override;
    void OnDrag(const ui::PointerEvent& e) override;
    void OnPointerUp(const ui::PointerEvent& e) override;
    void OnDisable() override { Release(); }

  private:
    void Follow(const Vector2& screen);
    void Release();

    bool held_ = false;
    int finger_ = 0;
    Vector2 centre_{0, 0};  // screen pixels
    Vector2 value_{0, 0};
};

}  // namespace vz::input
