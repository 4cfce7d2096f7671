// A small pulse for UI elements: grow and shrink back, shrink away to nothing, shake in place,
// blend to a pulse colour and back, or show itself for a moment and hide again. Scenes attach
// it and set it up; controls and animations call its operations.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

namespace vz::ui {
class Graphic;
class Image;
class RectTransform;
class Text;
}  // namespace vz::ui

namespace vz {

class Scaler final : public Component {
  public:
    /// First target of a pass: a scale, or in shake mode an offset from the rest position.
    Vector3 firstState{1, 1, 1};
    /// Second target of a pass, read the same way.
    Vector3 secondState{1, 1, 1};
    /// Units per second of real time for scale and position moves.
    float scaleSpeed = 0;
    /// Blend factor per second of real time for the colour pulse; in shake mode also the
    /// number of shakes per pass (truncated).
    float colorSpeed = 0;
    /// Pause between looping passes; in self-hiding mode, how long the element stays shown.
    float loopDelay = 0;
    bool loop = false;
    /// Animates by itself at start and on every showing; reset when hidden.
    bool onStart = false;
    /// Shake mode: the pass moves the position instead of the scale.
    bool bzz = false;
    /// Self-hiding mode (with onStart): hides itself `loopDelay` after each showing.
    bool chik = false;
    Ref<ui::RectTransform> rect;

    Color _fc{1, 1, 1, 1};
    Color _c{1, 1, 1, 1};
    Ref<ui::Text> _t;
    Ref<ui::Image> _i;
    bool animProgress = false;
    bool colorProgress = false;
    bool stoper = false;
    Vector3 st{0, 0, 0};

    /// A scale pass (a shake pass in shake mode). Ignored while anything runs.
    void Animation();
    /// A pass that ends at scale 0.
    void AnimationToZero();
    /// A colour pulse to `color` and back, beside a scale (or shake) pass.
    void Animation(const Color& color);
    /// Looping ends after the current pass.
    void Stop();

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    bool Busy() const { return animProgress || colorProgress; }
    void FindRect();
    /// Whether a finished pass goes round again; clears the flags when it does not.
    bool LoopOn(bool& progress);

    Routine A();
    Routine AZ();
    Routine C();
    Routine Chik();
    Routine MoveScale(Vector3 target);
    Routine MovePosition(Vector3 target);
    Routine Blend(Ref<ui::Graphic> graphic, Color target);

    RoutineId a_ = 0;
};

}  // namespace vz
