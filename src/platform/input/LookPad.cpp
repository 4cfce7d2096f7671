/*
 * Gathers one finger's drags into frameDrag_, stamped with their frame number, so input() falls
 * back to zero by itself once the frame count moves on.
 */
#include "platform/input/LookPad.h"

#include <cmath>

#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"

namespace vz::input {

Vector2 LookPad::input() const { return frame_ == time().frameCount ? frameDrag_ : Vector2(0, 0); }

void LookPad::OnPointerDown(const ui::PointerEvent& e) {
    if (held_) return;  // the first finger looks; a second one on the pad is ignored
    held_ = true;
    finger_ = e.pointerId;
}

void LookPad::OnDrag(const ui::PointerEvent& e) {
    if (!held_ || e.pointerId != finger_) return;
    const int64_t now = time().frameCount;
    // The first drag of a frame starts the sum afresh; later ones add to it.
    if (frame_ != now) {
        frame_ = now;
        frameDrag_ = {0, 0};
    }
    const float scale = std::fabs(transform().lossyScale().x);
    // A delta of 10 at scale 2 adds 5 times the sensitivity.
    frameDrag_ += e.delta / (scale > 0 ? scale : 1.0f) * sensitivity;
}

void LookPad::OnPointerUp(const ui::PointerEvent& e) {
    if (held_ && e.pointerId == finger_) held_ = false;
}

}  // namespace vz::input
