/*
 * Maintains a tree of local poses and a lazily cached world pose for each node. A setter changes
 * the local pose and marks the node and its subtree stale; a later read goes through World, which
 * refreshes ancestors first and then this node. World-space setters convert their input into the
 * parent's space and store only local values. Parent and child links are raw pointers kept in step
 * on both sides by SetParent and the destructor.
 */
#include "platform/engine/Transform.h"

#include <algorithm>

#include "platform/engine/GameObject.h"

namespace vz {

Transform::~Transform() {
    // The scene destroys children before parents; detach whatever is left either way.
    for (Transform* c : children_) {
        // The link is cleared before the child is marked, so its next read takes its local pose as
        // its world pose.
        c->parent_ = nullptr;
        c->Moved();
    }
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
}

void Transform::MarkStale() {
    stale_ = true;
    // Reached only when a fresh pose goes stale: three setter calls with no read between them
    // raise the version once.
    ++worldVersion_;
    for (Transform* c : children_) c->Moved();
}

const Transform& Transform::World() const {
    if (!stale_) return *this;
    if (parent_) {
        // Refreshing the parent before clearing this flag keeps the rule that a stale node has no
        // fresh descendants, which Moved relies on to stop early.
        const Transform& p = parent_->World();
        // Scale, then rotate, then shift: under an unrotated parent at x = 10 with scale 2, local
        // x = 1 lands at 10 + 2 * 1 = 12.
        worldPosition_ = p.worldPosition_ + p.worldRotation_ * (p.worldScale_ * localPosition_);
        worldRotation_ = p.worldRotation_ * localRotation_;
        worldScale_ = p.worldScale_ * localScale_;
    } else {
        worldPosition_ = localPosition_;
        worldRotation_ = localRotation_;
        worldScale_ = localScale_;
    }
    stale_ = false;
    return *this;
}

Vector3 Transform::position() const { return World().worldPosition_; }

Quaternion Transform::rotation() const { return World().worldRotation_; }

Vector3 Transform::lossyScale() const { return World().worldScale_; }

void Transform::SetPosition(const Vector3& p) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    Moved();
}

void Transform::SetRotation(const Quaternion& q) {
    // Normalizing keeps rounding errors from building up over repeated turns.
    localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * q : q);
    Moved();
}

Vector3 Transform::TransformPoint(const Vector3& local) const {
    return position() + rotation() * (lossyScale() * local);
}

Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
    const Vector3 s = lossyScale();
    const Vector3 local = glm::inverse(rotation()) * (world - position());
    // Undoes TransformPoint: world x = 12 under x = 10 and scale 2 gives 1. An axis with zero
    // scale yields 0 rather than a division by zero.
    return {s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0,
            s.z != 0 ? local.z / s.z : 0};
}

void Transform::Rotate(const Vector3& degrees, bool world) {
    const Quaternion r = math::Euler(degrees);
    if (world) {
        // Multiplying on the left turns about the world axes, on the right about the object's own.
        SetRotation(r * rotation());
    } else {
        localRotation_ = glm::normalize(localRotation_ * r);
        Moved();
    }
}

void Transform::Translate(const Vector3& delta, bool world) {
    SetPosition(position() + (world ? delta : rotation() * delta));
}

void Transform::LookAt(const Vector3& target, const Vector3& up) {
    const Vector3 d = target - position();
    // Closer than about 1e-6 units there is no usable direction, so the rotation stays as it is.
    if (glm::dot(d, d) < 1e-12f) return;
    SetRotation(math::LookRotation(d, up));
}

bool Transform::IsChildOf(const Transform& ancestor) const {
    // The walk starts at this node, so a transform counts as its own child; SetParent needs that
    // to refuse an object as its own parent.
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &ancestor) return true;
    return false;
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

Transform* Transform::Find(std::string_view name) const {
    for (Transform* c : children_)
        if (c->gameObject().name == name) return c;
    return nullptr;
}

bool Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return true;
    if (parent && parent->IsChildOf(*this)) return false;
    if (parent && &parent->gameObject().scene() != &owner_.scene()) return false;
    // World pose and active state are read while the old links still stand; afterwards they would
    // be worked out from the new parent.
    const Vector3 wp = position();
    const Quaternion wr = rotation();
    const Vector3 ws = lossyScale();
    const bool wasActive = owner_.activeInHierarchy();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    Moved();
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        const Vector3 ps = parent_ ? parent_->lossyScale() : Vector3(1);
        // World scale 6 under a parent scale of 2 becomes local 3. Where the parent's scale is
        // zero, the world value is stored unchanged.
        localScale_ = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                       ps.z != 0 ? ws.z / ps.z : ws.z};
        Moved();
    }
    // Runs last, so whatever reacts to the change sees the final links and pose.
    owner_.HierarchyActivationChanged(wasActive);
    return true;
}

}  // namespace vz
