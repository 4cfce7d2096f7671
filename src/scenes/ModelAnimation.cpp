#include "scenes/ModelAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "match/AnimatorNames.h"
#include "platform/animation/Animator.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/render/Renderer.h"
#include "scenes/Models.h"
#include "scenes/Viewpoints.h"

namespace vz::scenes {

namespace {

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

float Approach(float v, float target, float step) {
    return v < target ? std::min(target, v + step) : std::max(target, v - step);
}

// Turns about one axis. Equal to math::Euler with the other two angles zero (whose turns are
// exact identities), without working those out: a hundred animals ask for several a frame.
Quaternion AboutX(float degrees) { return glm::angleAxis(degrees * math::kDeg2Rad, math::kRight); }
Quaternion AboutY(float degrees) { return glm::angleAxis(degrees * math::kDeg2Rad, math::kUp); }
Quaternion AboutZ(float degrees) {
    return glm::angleAxis(degrees * math::kDeg2Rad, math::kForward);
}

}  // namespace

void ModelAnimation::Find(Transform& t) {
    for (Transform* c : t.children()) {
        const std::string& name = c->gameObject().name;
        Part p{c, c->localPosition(), c->localRotation()};
        p.side = c->localPosition().x < 0 ? -1.0f : 1.0f;
        p.front = c->localPosition().z >= 0 ? 1.0f : -1.0f;
        if (StartsWith(name, "Leg"))
            legs_.push_back(p);
        else if (StartsWith(name, "Arm"))
            arms_.push_back(p);
        else if (name == "Head")
            head_ = p;
        else if (name == "Tail")
            tail_ = p;
        else if (name == "Torso")
            torso_ = p;
        if (rig == Rig::Character && StartsWith(name, "Carried"))
            carried_.push_back({std::atoi(name.c_str() + 7), &c->gameObject(), c->localPosition(),
                                c->localRotation()});
        if (rig == Rig::Hands) Find(*c);  // the arms sit one level down, under each sleeve colour
    }
}

void ModelAnimation::Start() {
    if (!animator) {
        // A character's own animator only carries its avatar; the player's (above it) plays.
        for (Transform* t = rig == Rig::Character ? transform().parent() : &transform();
             t && !animator; t = t->parent())
            if (auto* a = t->gameObject().GetComponent<anim::Animator>()) animator = a;
    }
    GameObject& m = model ? *model : gameObject();
    body_ = Part{&m.transform(), m.transform().localPosition(), m.transform().localRotation()};
    Find(m.transform());
    // Items held in the right hand hang under the arm.
    if (rig == Rig::Character)
        for (const Part& arm : arms_)
            for (Transform* c : arm.transform->children())
                if (StartsWith(c->gameObject().name, "Carried"))
                    carried_.push_back({std::atoi(c->gameObject().name.c_str() + 7),
                                        &c->gameObject(), c->localPosition(), c->localRotation()});
    if (torso_.transform)
        watched_ = torso_.transform->gameObject().GetComponent<render::Renderer>();
    lastPosition_ = transform().position();
    if (rig != Rig::Hands) viewpoints_ = &Viewpoints::Of(scene());
    started_ = true;
}

void ModelAnimation::PoseLegs(float swing) {
    // Standing still, the limbs stay as they were last put (until what is held changes).
    const Hold hold = rig == Rig::Character ? Held() : Hold::Nothing;
    // A shot's kick, the same curve as the first-person hands': sharp, easing off.
    const float k = kick_ * kick_;
    if (swing == 0 && limbsAtRest_ && hold == putHold_ && k == putKick_) return;
    limbsAtRest_ = swing == 0;
    putHold_ = hold;
    putKick_ = k;
    const float a = std::sin(phase_ * glm::two_pi<float>());
    // Every side is -1 or +1, so two turns serve all the legs (and two all the arms).
    const Quaternion legTurn[2] = {AboutX(swing * a * -1.0f), AboutX(swing * a * 1.0f)};
    for (const Part& leg : legs_) {
        // Diagonal pairs move together (front left with hind right), as four legs walk.
        const float sign = rig == Rig::Quadruped ? leg.side * leg.front : leg.side;
        leg.transform->SetLocalRotation(leg.rotation * legTurn[sign > 0]);
    }
    if (rig != Rig::Quadruped) {
        const Quaternion armTurn[2] = {AboutX(-0.8f * swing * a * -1.0f),
                                       AboutX(-0.8f * swing * a * 1.0f)};
        // Holding something, the arms keep to it and only sway a little with the stride.
        // Firing, the rifle kicks up and back into the shoulder with both arms on it; the flare
        // gun throws the right arm up.
        for (const Part& arm : arms_) {
            Quaternion q = armTurn[arm.side > 0];
            const bool right = arm.side > 0;
            if (hold == Hold::Rifle)
                q = right ? AboutY(-10) * AboutX(-55 - 10 * k + 0.1f * swing * a)
                          : AboutY(40) * AboutX(-80 - 8 * k + 0.1f * swing * a);
            else if (hold == Hold::InHand && right)
                q = AboutX(-kHoldRaise - 20 * k + 0.15f * swing * a);
            arm.transform->SetLocalRotation(arm.rotation * q);
        }
        for (const Carried& c : carried_)
            if (c.entry == 0)
                if (GameObject* rifle = c.model.get()) {
                    rifle->transform().SetLocalPosition(c.position + Vector3(0, 0.03f, -0.08f) * k);
                    rifle->transform().SetLocalRotation(c.rotation * AboutX(-9 * k));
                }
    }
}

ModelAnimation::Hold ModelAnimation::Held() const {
    Hold hold = Hold::Nothing;
    for (const Carried& c : carried_)
        if (const GameObject* o = c.model.get(); o && o->activeSelf())
            hold = c.entry == 0 ? Hold::Rifle : Hold::InHand;
    return hold;
}

void ModelAnimation::Lookups::Resolve(const anim::Animator& a) {
    graph = a.controller();
    const auto state = [&](anim::StateName s) { return graph ? graph->FindState(s.name) : -1; };
    const auto parameter = [&](anim::BoolParameter p) {
        return graph ? graph->FindParameter(p.name) : -1;
    };
    run = state(animator::kRunState);
    bite = state(animator::kBiteState);
    swipe = state(animator::kSwipeState);
    dead = state(animator::kDeadState);
    knock = state(animator::kKnockState);
    die = state(animator::kDieState);
    deadFlag = parameter(animator::kDead);
    knockFlag = parameter(animator::kKnock);
    dieFlag = parameter(animator::kDie);
}

void ModelAnimation::LateUpdate() {
    if (!started_) return;
    const float dt = time().deltaTime;
    anim::Animator* a = animator.get();
    if (rig == Rig::Hands) {
        PoseHands(dt);
        return;
    }
    // The states and flags below are looked up by name once per graph, not on every frame.
    if (a && a->controller() != lookups_.graph) lookups_.Resolve(*a);
    const int now = a ? a->currentState() : -1;
    const auto in = [now](int state) { return now >= 0 && now == state; };
    const auto flag = [a](int index, anim::BoolParameter name) {
        if (index < 0) return false;
        // A parameter of the wrong type gets the animator's own error line.
        if (a->controller()->parameters()[static_cast<size_t>(index)].type ==
            anim::ParameterType::Integer)
            return a->GetBool(name);
        return a->ParameterValue(static_cast<size_t>(index)) != 0;
    };

    // How fast the body really moves over the ground: the legs keep pace with it.
    const Vector3 p = transform().position();
    Vector3 moved = p - lastPosition_;
    moved.y = 0;
    lastPosition_ = p;
    if (dt > 0) speed_ += (glm::length(moved) / dt - speed_) * std::min(1.0f, dt * 12);
    // The legs move whenever the body does (a copy slides along with the partner's updates
    // whatever its state); the run state only lengthens the swing.
    const bool running = in(lookups_.run);
    const bool walking = speed_ > 0.15f;
    phase_ = std::fmod(phase_ + speed_ * dt / std::max(stride, 0.1f), 1.0f);
    // Four legs reach less far than two: past about 30 degrees a stiff leg reads as splayed
    // out from under the body rather than striding.
    const bool fourLegs = rig == Rig::Quadruped;
    const float reach = running ? (fourLegs ? 30.0f : 45.0f) : (fourLegs ? 22.0f : 30.0f);
    const float swing = walking ? std::clamp(speed_ * (running ? 9.0f : 12.0f), 0.0f, reach) : 0.0f;
    // A bite or swipe: the head (or the arms) thrusts forward and back once over the clip.
    const bool attacking = in(lookups_.bite) || in(lookups_.swipe);
    const float lunge =
        attacking
            ? std::sin(std::clamp(static_cast<float>(a->normalizedTime()), 0.0f, 1.0f) * math::kPi)
            : 0.0f;
    // Dead (or knocked down, or dying): over on the side, slowly, and stay there.
    const bool down =
        a && (in(lookups_.dead) || in(lookups_.knock) || in(lookups_.die) ||
              flag(lookups_.deadFlag, animator::kDead) ||
              flag(lookups_.knockFlag, animator::kKnock) || flag(lookups_.dieFlag, animator::kDie));
    lie_ = Approach(lie_, down ? 1.0f : 0.0f, dt * (down ? 1.6f : 1.0f));
    // The creature wakes: it rises from a crouch once it is shown again.
    if (render::Renderer* shown = watched_.get()) {
        const bool visible = shown->enabled();
        if (visible && !wasShown_) rise_ = 0;
        wasShown_ = visible;
    }
    rise_ = Approach(rise_, 1, dt / 1.5f);
    // A body fires when its animator enters the shot state: the local player's from the fire
    // button, the partner's copy from the state sync, so each device sees the other's kick.
    if (rig == Rig::Character) {
        if (a && a->IsInState(animator::kShotState) && a->stateTime() < dt * 1.5) kick_ = 1;
        kick_ = Approach(kick_, 0, dt * 4);
    }
    const float crouch = 1 - rise_;
    const float roll = 90 * lie_ * lie_ * (3 - 2 * lie_);

    // The pose is a function of the numbers above alone, and only ever seen: a model that no
    // viewpoint can see this frame keeps its parts where they are while the numbers go on.
    // What was last put is what the parts still show, so the first frame it could be seen
    // again puts whatever has changed since.
    if (viewpoints_ && !viewpoints_->MaySee(p, std::max(height, width) + stride)) return;

    PoseLegs(swing);
    // Parts are only put again when what they follow has changed; -1 (never put) forces it.
    if (head_.transform && lunge != putLunge_) {
        putLunge_ = lunge;
        head_.transform->SetLocalPosition(head_.position +
                                          Vector3(0, -0.05f, 0.25f) * lunge * height * 0.3f);
        head_.transform->SetLocalRotation(head_.rotation * AboutX(25 * lunge));
    }
    if (rig == Rig::Creature && attacking) {
        for (const Part& arm : arms_)
            arm.transform->SetLocalRotation(arm.rotation * AboutX(-100 * lunge));
        limbsAtRest_ = false;  // the arms swing back next frame
    }
    if (tail_.transform && phase_ != putTailPhase_) {
        putTailPhase_ = phase_;
        tail_.transform->SetLocalRotation(tail_.rotation * AboutY(20 * std::sin(phase_ * 12.6f)));
    }
    flinch_ = Approach(flinch_, 0, dt * 3);
    if (crouch == putCrouch_ && roll == putRoll_ && flinch_ == putFlinch_) return;
    putCrouch_ = crouch;
    putRoll_ = roll;
    putFlinch_ = flinch_;
    const Vector3 pivot(0, height * 0.5f, 0);
    // A hit rears the body back and twists it a little, in a quick shudder that dies away.
    const float jerk = flinch_ * flinch_ * std::cos((1 - flinch_) * 18);
    const Quaternion q = AboutX(-25 * crouch + 9 * jerk) * AboutZ(roll + 5 * jerk);
    body_.transform->SetLocalRotation(body_.rotation * q);
    body_.transform->SetLocalPosition(
        body_.position + pivot - q * pivot +
        Vector3(0, -(height * 0.5f - width * 0.45f) * roll / 90 - height * 0.2f * crouch, 0));
}

void ModelAnimation::PoseHands(float dt) {
    anim::Animator* a = animator.get();
    const bool shot = a && a->IsInState(animator::kShotState);
    const bool reload = a && a->IsInState(animator::kReloadState);
    const int type = a ? a->GetInteger(animator::kType) : 0;
    // Recoil: a kick back and up the moment the shot state starts, easing off.
    if (shot && a->stateTime() < dt * 1.5) kick_ = 1;
    kick_ = Approach(kick_, 0, dt * 4);
    const float k = kick_ * kick_;
    // Reloading: the hands dip and roll while the clip runs.
    const float r =
        reload
            ? std::sin(std::clamp(static_cast<float>(a->normalizedTime()), 0.0f, 1.0f) * math::kPi)
            : 0.0f;
    body_.transform->SetLocalPosition(body_.position +
                                      Vector3(0.02f * r, -0.12f * r + 0.02f * k, -0.08f * k));
    body_.transform->SetLocalRotation(body_.rotation * math::Euler(-12 * k + 15 * r, 0, 25 * r));
    // How the arms hold what is in hand: the rifle with both, the flare gun with the right,
    // anything else low in front.
    for (const Part& arm : arms_) {
        float pitch = 0, yaw = 0;
        if (type == 1 && arm.side < 0) pitch = 35;        // left hand off the flare gun
        if (type >= 2) pitch = 12, yaw = -arm.side * 10;  // both hands low round an item
        if (type == 0 && arm.side < 0) yaw = 8;           // left hand out along the fore-end
        arm.transform->SetLocalRotation(arm.rotation * math::Euler(pitch, yaw, 0));
    }
}

}  // namespace vz::scenes
