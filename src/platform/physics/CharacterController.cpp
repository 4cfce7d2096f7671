// Collide-and-slide for the walking capsule: rise by the step height, slide along the way, then
// fall back down onto the ground. Steep ground is treated as a wall while walking and as a
// slide while falling, so a step never carries the capsule up a slope it could not climb.
#include "platform/physics/CharacterController.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Assert.h"
#include "platform/engine/Time.h"
#include "platform/physics/PhysicsInternal.h"

namespace vz::physics {

using detail::ColliderRecord;
using detail::FromBt;

namespace {

struct Slider {
    PhysicsWorld::Impl& world;
    const ColliderRecord& self;
    float cosSlopeLimit;
    float skin;
    float highestFoothold;  // edges above this (feet at the start + step height) are no footing
    uint8_t flags = kCollidedNone;
    bool grounded = false;
    bool steepLanding = false;

    /// A capsule coming down on an edge gets a contact normal between the two faces; what
    /// decides is the face just beyond the edge, away from the capsule's axis.
    bool OnWalkableFace(const detail::SweepHit& hit, const Vector3& centre) const {
        if (hit.point.y > highestFoothold) return false;
        Vector3 away(hit.point.x - centre.x, 0, hit.point.z - centre.z);
        const float len = glm::length(away);
        if (len < 1e-4f) return false;
        const Vector3 from = hit.point + away / len * 0.03f + Vector3(0, 0.05f, 0);
        const auto face = world.SurfaceBelow(self, from, 0.1f);
        return face && face->y >= cosSlopeLimit;
    }

    /// Moves the capsule centre `p` along `move`, sliding along what it meets (up to four
    /// surfaces). While `falling`, landing on walkable ground ends the slide.
    Vector3 Slide(Vector3 p, Vector3 move, bool falling) {
        for (int i = 0; i < 4; ++i) {
            const float len = glm::length(move);
            if (len < 1e-5f) break;
            const Vector3 dir = move / len;
            const auto hit = world.Sweep(self, p, p + move);
            if (!hit) {
                p += move;
                break;
            }
            const float travel = std::max(0.0f, hit->fraction * len - skin);
            p += dir * travel;
            Vector3 rest = dir * (len - travel);
            const Vector3 n = hit->normal;
            if (n.y >= cosSlopeLimit || (falling && OnWalkableFace(*hit, p))) {
                flags |= kCollidedBelow;
                if (falling) {
                    grounded = true;
                    break;
                }
                rest -= n * glm::dot(rest, n);  // up the slope
            } else if (n.y < -0.1f) {
                flags |= kCollidedAbove;
                rest -= n * glm::dot(rest, n);
            } else {
                flags |= kCollidedSides;
                if (falling) steepLanding = true;
                // Walking, steep ground is an upright wall; falling, the capsule slides down it.
                Vector3 wall = falling ? n : Vector3(n.x, 0, n.z);
                const float wl = glm::length(wall);
                wall = wl > 1e-4f ? wall / wl : n;
                rest -= wall * glm::dot(rest, wall);
            }
            move = rest;
        }
        return p;
    }
};

}  // namespace

CharacterController::CharacterController(float radius, float height, const Vector3& center)
    : radius_(VZ_VERIFY(radius > 0) ? radius : 0.4f),
      height_(VZ_VERIFY(height >= 2 * radius_) ? height : std::max(1.8f, 2 * radius_)) {
    // A controller shorter than the default step steps half its height.
    stepOffset_ = std::min(stepOffset_, height_ / 2);
    SetCenter(center);
}

void CharacterController::SetRadius(float radius) {
    if (!VZ_VERIFY(radius > 0)) return;
    radius_ = radius;
    ShapeChanged();
}

void CharacterController::SetHeight(float height) {
    if (!VZ_VERIFY(height >= 2 * radius_ && height > stepOffset_)) return;
    height_ = height;
    ShapeChanged();
}

void CharacterController::SetStepOffset(float step) {
    if (!VZ_VERIFY(step >= 0 && step < height_)) return;
    stepOffset_ = step;
}

ShapeDesc CharacterController::Describe() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Capsule;
    d.radius = radius_;
    d.height = height_;
    d.upright = true;
    return d;
}

CollisionFlags CharacterController::Move(const Vector3& motion) {
    if (!isActiveAndEnabled() || !world_ || !record_ || record_->body) return kCollidedNone;
    PhysicsWorld::Impl& world = *world_->impl_;
    ColliderRecord& self = *record_;
    world.SyncCollider(self);  // the object may have been placed since the last move
    const Vector3 start = FromBt(self.object->getWorldTransform().getOrigin());
    const float cosLimit = std::cos(std::clamp(slopeLimit, 0.0f, 90.0f) * math::kDeg2Rad);

    // Out of anything the capsule was pushed or placed into.
    Vector3 from = start;
    for (int i = 0; i < 4; ++i) {
        const Vector3 push = world.Penetration(self, from);
        if (glm::dot(push, push) < 1e-8f) break;
        from += push;
    }

    const float feet = from.y - self.halfSegment - self.radius;
    const Vector3 horizontal(motion.x, 0, motion.z);
    const float rise = std::max(motion.y, 0.0f);
    const float drop = std::max(-motion.y, 0.0f);
    const bool walking = glm::dot(horizontal, horizontal) > 1e-10f;

    struct Outcome {
        Vector3 p;
        uint8_t flags;
        bool grounded;
        bool steepLanding;
    };
    auto run = [&](float step) {
        Slider s{world, self, cosLimit, skinWidth, feet + stepOffset_ + skinWidth};
        Vector3 p = from;
        float stepped = 0;
        if (rise + step > 0) {
            const Vector3 q = s.Slide(p, Vector3(0, rise + step, 0), false);
            stepped = std::clamp(q.y - p.y - rise, 0.0f, step);
            p = q;
        }
        p = s.Slide(p, horizontal, false);
        p = s.Slide(p, Vector3(0, -(drop + stepped), 0), true);
        return Outcome{p, s.flags, s.grounded, s.steepLanding};
    };

    // The skin on top of the step height clears a ledge exactly stepOffset() high.
    const float step = walking && grounded_ ? stepOffset_ + skinWidth : 0.0f;
    Outcome s = run(step);
    if (step > 0 && s.steepLanding) s = run(0);  // the step found no footing
    Vector3 p = s.p;

    // Keep to the ground when walking down a slope or off a low ledge.
    if (!s.grounded && grounded_ && motion.y <= 0 && stepOffset_ > 0) {
        const Vector3 below = p - Vector3(0, stepOffset_, 0);
        if (const auto hit = world.Sweep(self, p, below); hit && hit->normal.y >= cosLimit) {
            p.y -= std::max(0.0f, hit->fraction * stepOffset_ - skinWidth);
            s.grounded = true;
            s.flags |= kCollidedBelow;
        }
    }

    const Vector3 moved = p - start;
    Transform& t = transform();
    t.SetPosition(t.position() + moved);
    world.SyncCollider(self);
    grounded_ = s.grounded;
    flags_ = static_cast<CollisionFlags>(s.flags);
    const float dt = time().deltaTime;
    velocity_ = dt > 0 ? moved / dt : Vector3(0);
    return flags_;
}

}  // namespace vz::physics
