// Moves a model's rigid parts as its animator's state says: legs swinging at the pace the body
// really moves, a bite's lunge, falling dead or knocked down, the creature rising when it wakes,
// the first-person hands' recoil, reload and hold for each item, and a shot's kick through a
// body's arms and what they carry (so the partner is seen firing). The animator keeps the
// states and fires the events; this only poses the parts, after the animators have advanced.
#pragma once

#include <string>
#include <vector>

#include "platform/animation/AnimatorController.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

namespace vz::anim {
class Animator;
}
namespace vz::render {
class Renderer;
}

namespace vz::scenes {

class Viewpoints;

class ModelAnimation final : public Component {
  public:
    enum class Rig { Quadruped, Creature, Character, Hands };
    Rig rig = Rig::Quadruped;
    /// Whose state drives the pose; none: the first animator on this object or above it.
    Ref<anim::Animator> animator;
    /// The object whose parts move (named "Leg*", "Arm*", "Head", "Tail", "Torso" below it);
    /// none: this object.
    Ref<GameObject> model;
    /// Metres the body covers in one cycle of its legs.
    float stride = 1.2f;
    /// The body's height and width, for lying down on its side.
    float height = 1, width = 0.5f;

    void Start() override;
    void LateUpdate() override;

    /// A hit: the body jerks back and shudders, easing off over a third of a second.
    void Flinch() { flinch_ = 1; }
    float flinch() const { return flinch_; }

    /// Where the legs are in their cycle, 0..1 (tests).
    float legPhase() const { return phase_; }
    /// 0 standing … 1 lying.
    float lying() const { return lie_; }

  private:
    struct Part {
        Transform* transform = nullptr;
        Vector3 position{0, 0, 0};
        Quaternion rotation{1, 0, 0, 0};
        float side = 0;   // −1 left, +1 right
        float front = 0;  // +1 front leg, −1 hind leg
    };
    void Find(Transform& t);
    void PoseLegs(float swing);
    void PoseHands(float dt);

    /// What a character holds: nothing, the rifle shouldered, or something in the right hand.
    enum class Hold { Nothing, Rifle, InHand };
    Hold Held() const;

    std::vector<Part> legs_, arms_;
    struct Carried {
        int entry = 0;  // inventory entry number
        Ref<GameObject> model;
        Vector3 position{0, 0, 0};  // where it rests
        Quaternion rotation{1, 0, 0, 0};
    };
    std::vector<Carried> carried_;
    Hold putHold_ = Hold::Nothing;
    Part head_, tail_, torso_, body_;
    Ref<render::Renderer> watched_;  // the creature's torso: hidden while it sleeps
    bool wasShown_ = true;
    float rise_ = 1;  // 0 crouched … 1 up, after waking
    Vector3 lastPosition_{0, 0, 0};
    float speed_ = 0;
    float phase_ = 0;
    float lie_ = 0;
    float kick_ = 0;
    float putKick_ = 0;  // the kick the arms and what they carry were last put for
    float flinch_ = 0;
    float putFlinch_ = -1;
    bool limbsAtRest_ = false;  // legs and arms last put with no swing
    // What the head, tail and body were last put for; -1: never (every real value is >= 0).
    float putLunge_ = -1, putTailPhase_ = -1, putCrouch_ = -1, putRoll_ = -1;
    // The animator's states and flags this reads, by index in the graph they were found in.
    struct Lookups {
        anim::ControllerPtr graph;
        int run = -1, bite = -1, swipe = -1, dead = -1, knock = -1, die = -1;
        int deadFlag = -1, knockFlag = -1, dieFlag = -1;
        void Resolve(const anim::Animator& a);
    };
    Lookups lookups_;
    // The scene's viewpoints (none for the hands, always in sight): a model none of them can
    // see is not posed. Lives as long as the scene.
    Viewpoints* viewpoints_ = nullptr;
    bool started_ = false;
};

}  // namespace vz::scenes
