#include "bot/BotFingers.h"

#include <cmath>

#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/input/InputService.h"
#include "platform/input/Joystick.h"
#include "platform/input/LookPad.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace vz::bot {

namespace {

bool IsOrUnder(const GameObject& o, const GameObject& target) {
    for (const Transform* t = &o.transform(); t; t = t->parent())
        if (&t->gameObject() == &target) return true;
    return false;
}

}  // namespace

bool ReachablePoint(Scene& scene, const GameObject& target, Vector2& point) {
    const auto* rect = target.GetComponent<ui::RectTransform>();
    if (!rect || !target.activeInHierarchy()) return false;
    const auto corners = rect->ScreenCorners();  // bottom-left, top-left, top-right, bottom-right
    const Vector2 lo = glm::min(glm::min(corners[0], corners[1]), glm::min(corners[2], corners[3]));
    const Vector2 hi = glm::max(glm::max(corners[0], corners[1]), glm::max(corners[2], corners[3]));
    const ui::EventSystem& ui = ui::EventSystem::Of(scene);
    // The middle first, then a coarse grid: a label or a neighbour may cover part of it.
    static constexpr float kAt[] = {0.5f, 0.3f, 0.7f, 0.15f, 0.85f};
    for (float v : kAt)
        for (float u : kAt) {
            const Vector2 p = lo + (hi - lo) * Vector2(u, v);
            const ui::Graphic* g = ui.Raycast(p);
            if (g && IsOrUnder(g->gameObject(), target)) {
                point = p;
                return true;
            }
        }
    return false;
}

void BotFingers::BeginTick() {
    liftedNow_ = tapDown_;
    if (tapDown_) {
        input_.FingerUp(kTapFinger);
        tapDown_ = false;
    }
}

void BotFingers::Stick(input::Joystick* stick, Vector2 value) {
    if (stick != stickHeld_.get() && stickDown_) {
        input_.FingerUp(kStickFinger);
        stickDown_ = false;
    }
    const float len = glm::length(value);
    if (!stick || len < 0.05f || !stick->isActiveAndEnabled()) {
        if (stickDown_) input_.FingerUp(kStickFinger);
        stickDown_ = false;
        return;
    }
    if (len > 1) value /= len;
    const auto* rect = stick->gameObject().GetComponent<ui::RectTransform>();
    if (!rect) return;
    const Vector2 centre = rect->LocalToScreen(rect->rect().center());
    const float scale = std::fabs(stick->transform().lossyScale().x);
    // Just inside full deflection, so rounding never reads as more than the bot meant.
    const Vector2 at = centre + value * stick->radius * (scale > 0 ? scale : 1) * 0.98f;
    if (!stickDown_) {
        // The thumb lands on the stick's middle, where a touch surely reaches it, then pulls.
        input_.FingerDown(kStickFinger, centre);
        stickDown_ = true;
        stickHeld_ = stick;
    }
    input_.FingerMove(kStickFinger, at);
}

void BotFingers::Look(Scene& scene, input::LookPad* pad, Vector2 pixels) {
    if (pad != padHeld_.get() && lookDown_) {
        input_.FingerUp(kLookFinger);
        lookDown_ = false;
    }
    if (!pad || !pad->isActiveAndEnabled()) {
        if (lookDown_) input_.FingerUp(kLookFinger);
        lookDown_ = false;
        return;
    }
    if (!lookDown_) {
        if (glm::length(pixels) < 0.01f) return;
        if (!ReachablePoint(scene, pad->gameObject(), lookStart_)) return;
        input_.FingerDown(kLookFinger, lookStart_);
        lookDown_ = true;
        padHeld_ = pad;
        lookAt_ = lookStart_;
        return;  // the press itself turns nothing; the drag starts next frame
    }
    // A thumb that has swiped far lifts and lands again where it started, as on a phone.
    if (glm::length(lookAt_ - lookStart_) > 250) {
        input_.FingerUp(kLookFinger);
        lookDown_ = false;
        return;
    }
    if (glm::length(pixels) < 0.01f) return;
    lookAt_ += pixels;
    input_.FingerMove(kLookFinger, lookAt_);
}

bool BotFingers::Tap(Scene& scene, const GameObject& target) {
    // Not in the frame the last tap lifts: what that tap does (a layer closing, a screen
    // changing) is not on the screen yet, and the finger would land on whatever comes next.
    if (tapDown_ || liftedNow_) return false;
    Vector2 at;
    if (!ReachablePoint(scene, target, at)) return false;
    input_.FingerDown(kTapFinger, at);
    tapDown_ = true;
    return true;
}

void BotFingers::LiftAll() {
    if (stickDown_) input_.FingerUp(kStickFinger);
    if (lookDown_) input_.FingerUp(kLookFinger);
    if (tapDown_) input_.FingerUp(kTapFinger);
    stickDown_ = lookDown_ = tapDown_ = false;
    stickHeld_ = nullptr;
    padHeld_ = nullptr;
}

}  // namespace vz::bot
