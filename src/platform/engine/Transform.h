// Position, rotation and scale of a game object, local to its parent, with the world pose
// worked out on demand and kept until this transform or one above it changes. Every game
// object has exactly one.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace vz {

class GameObject;

class Transform {
  public:
    explicit Transform(GameObject& owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;
    ~Transform();

    GameObject& gameObject() const { return owner_; }

    // Local pose, relative to the parent (the world when there is none).
    const Vector3& localPosition() const { return localPosition_; }
    const Quaternion& localRotation() const { return localRotation_; }
    const Vector3& localScale() const { return localScale_; }
    void SetLocalPosition(const Vector3& p) {
        localPosition_ = p;
        Moved();
    }
    void SetLocalRotation(const Quaternion& q) {
        localRotation_ = glm::normalize(q);
        Moved();
    }
    void SetLocalScale(const Vector3& s) {
        localScale_ = s;
        Moved();
    }
    Vector3 localEulerAngles() const { return math::EulerAngles(localRotation_); }
    void SetLocalEulerAngles(const Vector3& degrees) {
        localRotation_ = math::Euler(degrees);
        Moved();
    }

    // World pose.
    Vector3 position() const;
    Quaternion rotation() const;
    /// Product of the scales up the chain (ignores the skew a rotated, non-uniform parent adds).
    Vector3 lossyScale() const;
    /// Changes whenever the world pose may have changed since it was last read: equal numbers
    /// around a read mean the pose read then still holds.
    uint64_t worldPoseVersion() const { return worldVersion_; }
    void SetPosition(const Vector3& p);
    void SetRotation(const Quaternion& q);
    Vector3 eulerAngles() const { return math::EulerAngles(rotation()); }
    void SetEulerAngles(const Vector3& degrees) { SetRotation(math::Euler(degrees)); }
    void SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
        SetPosition(p);
        SetRotation(q);
    }

    Vector3 forward() const { return rotation() * math::kForward; }
    Vector3 right() const { return rotation() * math::kRight; }
    Vector3 up() const { return rotation() * math::kUp; }

    Vector3 TransformPoint(const Vector3& local) const;
    Vector3 InverseTransformPoint(const Vector3& world) const;
    Vector3 TransformDirection(const Vector3& local) const { return rotation() * local; }
    Vector3 InverseTransformDirection(const Vector3& world) const {
        return glm::inverse(rotation()) * world;
    }

    /// The local pose as one matrix (scale, then rotation, then translation), for drawing and
    /// for hit tests that walk a tree themselves.
    glm::mat4 LocalMatrix() const {
        glm::mat4 m = glm::mat4_cast(localRotation_);
        m[0] *= localScale_.x;
        m[1] *= localScale_.y;
        m[2] *= localScale_.z;
        m[3] = glm::vec4(localPosition_, 1);
        return m;
    }

    /// Turns by Euler angles in degrees, about the local axes (world axes when `world`).
    void Rotate(const Vector3& degrees, bool world = false);
    void Translate(const Vector3& delta, bool world = true);
    /// Points forward at `target`.
    void LookAt(const Vector3& target, const Vector3& up = math::kUp);

    // Hierarchy.
    Transform* parent() const { return parent_; }
    /// Re-parents; with `worldPositionStays` the world pose is kept, otherwise the local pose.
    /// A parent inside this object's own subtree is refused (returns false).
    bool SetParent(Transform* parent, bool worldPositionStays = true);
    const std::vector<Transform*>& children() const { return children_; }
    size_t childCount() const { return children_.size(); }
    Transform* GetChild(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    /// Direct child with this object name, or nullptr.
    Transform* Find(std::string_view name) const;
    bool IsChildOf(const Transform& ancestor) const;
    Transform& root();

  private:
    /// The local pose changed: this world pose and every one below it must be worked out again.
    /// A stale transform's subtree is stale already, so the walk stops there.
    void Moved() {
        if (!stale_) MarkStale();
    }
    void MarkStale();
    /// Brings the cached world pose up to date (parents first).
    const Transform& World() const;

    GameObject& owner_;
    Vector3 localPosition_{0, 0, 0};
    Quaternion localRotation_ = math::Identity();
    Vector3 localScale_{1, 1, 1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    // The world pose as of the last read, worked out from the parent's the same way a fresh
    // walk up the chain would; `stale_` until then.
    mutable Vector3 worldPosition_{0, 0, 0};
    mutable Quaternion worldRotation_ = math::Identity();
    mutable Vector3 worldScale_{1, 1, 1};
    mutable bool stale_ = true;
    uint64_t worldVersion_ = 0;  // bumped each time a kept world pose goes stale
};

}  // namespace vz
