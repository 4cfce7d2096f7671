// A touch area that turns a finger's drag into look input: how far it moved this frame, in
// canvas units. The player's look and the camera viewer each have one.
#pragma once

#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/ui/PointerHandler.h"

namespace vz::input {

class LookPad final : public Component, public ui::PointerHandler {
  public:
    float sensitivity = 1;  ///< input units per canvas unit dragged

    /// The drag of this frame: x to the right, y up the screen. Zero in a frame without a
    /// drag (nobody touches the pad, or the finger holds still) and while it is hidden.
    Vector2 input() const;
    bool dragged() const { return held_; }

    void OnPointerDown(const ui::PointerEvent& e) override;
    void OnDrag(const ui::PointerEvent& e) override;
    void OnPointerUp(const ui::PointerEvent& e) override;
    void OnDisable() override {
        held_ = false;
        frame_ = -1;
    }

  private:
    bool held_ = false;
    int finger_ = 0;
    Vector2 frameDrag_{0, 0};
    int64_t frame_ = -1;  // the frame frameDrag_ belongs to
};

}  // namespace vz::input
