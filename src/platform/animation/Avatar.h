// A skeleton description: the named bones a pose sets angles for. Body models of the same
// rig share one; an animator can take another animator's avatar (the player's body takes the
// avatar of the character model it shows).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace vz::anim {

struct Bone {
    std::string name;
    int parent = -1;          ///< index of the parent bone; -1 for the root
    Vector3 offset{0, 0, 0};  ///< rest position in the parent's space, metres
};

struct Avatar {
    std::string name;
    std::vector<Bone> bones;  ///< parents come before their children

    Avatar() = default;
    explicit Avatar(std::string avatarName) : name(std::move(avatarName)) {}

    /// Adds a bone under `parentName` (empty: a root). Returns its index; an unknown parent
    /// makes it a root.
    int AddBone(std::string boneName, std::string_view parentName = {},
                const Vector3& offset = Vector3(0));
    /// Index of the bone, or -1.
    int Find(std::string_view boneName) const;
};

using AvatarPtr = std::shared_ptr<const Avatar>;

/// Limb angles for every bone of an avatar, in the avatar's bone order: Euler degrees relative
/// to the bone's rest pose. Bones no clip animates stay at zero.
struct Pose {
    std::vector<Vector3> angles;
};

}  // namespace vz::anim
