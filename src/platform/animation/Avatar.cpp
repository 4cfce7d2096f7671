/*
 * Builds a skeleton bone by bone and finds bones by name with a linear search.
 */
#include "platform/animation/Avatar.h"

namespace vz::anim {

int Avatar::AddBone(std::string boneName, std::string_view parentName, const Vector3& offset) {
    // Only bones already added can be found, which keeps parents before children.
    const int parent = parentName.empty() ? -1 : Find(parentName);
    bones.push_back(Bone{std::move(boneName), parent, offset});
    return static_cast<int>(bones.size()) - 1;
}

int Avatar::Find(std::string_view boneName) const {
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == boneName) return static_cast<int>(i);
    return -1;
}

}  // namespace vz::anim
