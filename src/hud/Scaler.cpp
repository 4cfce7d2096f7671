/*
 * Animates a UI element through routines that move its scale or position, blend its colour, or
 * hide it after a wait. The public animation calls start a pass only while Busy() is false, and a
 * pass keeps its progress flag raised until LoopOn lets it end. A looping pass does not iterate
 * inside one routine: after its pause it starts a new routine of the same kind.
 */
#include "hud/Scaler.h"

#include <cmath>

#include "platform/audio/AudioSource.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace vz {

void Scaler::FindRect() { rect = gameObject().GetComponent<ui::RectTransform>(); }

void Scaler::Animation() {
    if (Busy()) return;
    if (!rect) FindRect();
    a_ = StartRoutine(A());
}

void Scaler::AnimationToZero() {
    if (Busy()) return;
    if (!rect) FindRect();
    a_ = StartRoutine(AZ());
}

void Scaler::Animation(const Color& color) {
    if (Busy()) return;
    if (!rect) FindRect();
    _c = color;
    ui::Graphic* graphic = nullptr;
    if (auto* text = gameObject().GetComponent<ui::Text>()) {
        _t = text;
        graphic = text;
    } else if (auto* image = gameObject().GetComponent<ui::Image>()) {
        _i = image;
        graphic = image;
    }
    // Read before C() starts, because this is the colour the pulse blends back to.
    if (graphic) _fc = graphic->color;
    StartRoutine(C());
    a_ = StartRoutine(A());
}

void Scaler::Stop() { stoper = true; }

void Scaler::Start() {
    FindRect();
    if (onStart) Animation();
}

void Scaler::OnEnable() {
    FindRect();
    if (!onStart) return;
    // This branch starts only the hiding timer: no pulse and no sound.
    if (chik) {
        StartRoutine(Chik());
        return;
    }
    Animation();
    if (auto* sound = gameObject().GetComponent<audio::AudioSource>()) sound->Play();
}

void Scaler::OnDisable() {
    if (!onStart) return;
    // Deactivation has already ended the routines; what is left is to leave the element as
    // it would be at rest, so the next showing starts clean.
    StopRoutine(a_);
    // A routine that was cut off cannot clear its own flag, and a flag left raised would make
    // Busy() refuse the next showing.
    a_ = 0;
    animProgress = false;
    // A shake cut off midway leaves the element displaced, and the next pass would record that
    // spot as its rest position.
    if (bzz && rect) rect->SetLocalPosition(st);
}

// When the pass goes round again the flag stays raised, so Busy() also holds during the pause and
// no second pass can slip in.
bool Scaler::LoopOn(bool& progress) {
    if (loop && !stoper) return true;
    progress = false;
    stoper = false;
    return false;
}

// Unscaled time keeps the move going while game time is slowed or paused. The speed must be above
// zero, or a target that differs from the current scale is never reached and the pass never ends.
Routine Scaler::MoveScale(Vector3 target) {
    while (rect && !math::Approximately(rect->localScale(), target)) {
        rect->SetLocalScale(
            math::MoveTowards(rect->localScale(), target, scaleSpeed * time().unscaledDeltaTime));
        co_await NextFrame{};
    }
}

Routine Scaler::MovePosition(Vector3 target) {
    while (rect && !math::Approximately(rect->localPosition(), target)) {
        rect->SetLocalPosition(math::MoveTowards(rect->localPosition(), target,
                                                 scaleSpeed * time().unscaledDeltaTime));
        co_await NextFrame{};
    }
}

Routine Scaler::Blend(Ref<ui::Graphic> graphic, Color target) {
    while (graphic && !math::Approximately(graphic->color, target)) {
        // Each frame closes a share of the remaining gap, so the blend slows as it nears the
        // target: at speed 5 and a 0.02 s frame the share is 0.1, leaving 0.9 of the gap, then
        // 0.81. The clamp prevents overshoot on long frames.
        const float t = math::Clamp01(colorSpeed * time().unscaledDeltaTime);
        graphic->color = graphic->color + (target - graphic->color) * t;
        co_await NextFrame{};
    }
}

Routine Scaler::A() {
    animProgress = true;
    if (bzz) {
        // A value of 3.7 gives 3 shakes; below 1 there are none.
        const int shakes = static_cast<int>(std::trunc(colorSpeed));
        if (rect) st = rect->localPosition();
        for (int i = 0; i < shakes; ++i) {
            co_await MovePosition(st + firstState);
            co_await MovePosition(st + secondState);
            co_await NextFrame{};
        }
        co_await MovePosition(st);
    } else {
        co_await MoveScale(firstState);
        co_await MoveScale(secondState);
        co_await MoveScale(Vector3(1, 1, 1));
    }
    if (LoopOn(animProgress)) {
        co_await RealSeconds{loopDelay};
        // Storing the new id lets OnDisable stop the pass that is running now.
        a_ = StartRoutine(A());
    }
}

Routine Scaler::AZ() {
    animProgress = true;
    co_await MoveScale(firstState);
    co_await MoveScale(secondState);
    co_await MoveScale(Vector3(0, 0, 0));
    if (LoopOn(animProgress)) {
        co_await RealSeconds{loopDelay};
        a_ = StartRoutine(AZ());
    }
}

Routine Scaler::C() {
    colorProgress = true;
    Ref<ui::Graphic> graphic = _t ? Ref<ui::Graphic>(_t) : Ref<ui::Graphic>(_i);
    if (graphic) {
        co_await Blend(graphic, _c);
        co_await Blend(graphic, _fc);
    }
    if (LoopOn(colorProgress)) {
        co_await Seconds{loopDelay};
        StartRoutine(C());
    }
}

Routine Scaler::Chik() {
    co_await Seconds{loopDelay};
    gameObject().SetActive(false);
}

}  // namespace vz
