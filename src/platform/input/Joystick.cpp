/*
 * Maps a finger's distance from centre_ to a stick value: the press fixes finger_ and centre_,
 * drags of that finger run Follow, and lifting it or disabling the component runs Release.
 */
#include "platform/input/Joystick.h"

#include <cmath>

#include "platform/engine/GameObject.h"
#include "platform/ui/RectTransform.h"

namespace vz::input {

void Joystick::OnPointerDown(const ui::PointerEvent& e) {
    if (held_) return;  // a second finger on the stick does not take it over
    const ui::RectTransform* r = gameObject().GetComponent<ui::RectTransform>();
    held_ = true;
    finger_ = e.pointerId;
    centre_ = floating || !r ? e.position : r->LocalToScreen(r->rect().center());
    Follow(e.position);
}

void Joystick::OnDrag(const ui::PointerEvent& e) {
    if (held_ && e.pointerId == finger_) Follow(e.position);
}

void Joystick::OnPointerUp(const ui::PointerEvent& e) {
    if (held_ && e.pointerId == finger_) Release();
}

void Joystick::Follow(const Vector2& screen) {
    // Pixels per canvas unit: the stick's radius is laid out in canvas units.
    const float scale = std::fabs(transform().lossyScale().x);
    // With radius 75 and scale 2, full deflection lies 150 pixels out, so a finger 75 pixels away
    // reads 0.5. A zero scale counts as 1.
    const float r = radius * (scale > 0 ? scale : 1);
    Vector2 v = r > 0 ? (screen - centre_) / r : Vector2(0, 0);
    const float len = glm::length(v);
    if (len > 1) v /= len;
    // Values past the dead zone are not rescaled: with 0.1 the stick jumps from 0 to 0.1.
    value_ = len < deadZone ? Vector2(0, 0) : v;
    if (GameObject* h = handle.get())
        if (auto* hr = h->GetComponent<ui::RectTransform>())
            hr->SetAnchoredPosition(value_ * radius);
}

void Joystick::Release() {
    held_ = false;
    value_ = {0, 0};
    if (GameObject* h = handle.get())
        if (auto* hr = h->GetComponent<ui::RectTransform>()) hr->SetAnchoredPosition({0, 0});
}

}  // namespace vz::input
