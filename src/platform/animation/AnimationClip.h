// One animation: a length in seconds, limb-angle tracks sampled into a pose, and events that
// call a method by name at a moment of the clip (the rifle's firing moment, the bite).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace vz::anim {

/// At `time` seconds into the clip the animator sends `method` to the components of its object.
struct AnimationEvent {
    float time = 0;
    std::string method;
};

/// Euler angles of one limb, degrees, at `time` seconds into the clip.
struct Key {
    float time = 0;
    Vector3 angles{0, 0, 0};
};

/// The keys of one bone, named as in the avatar. Linear between keys, held before the first
/// and after the last.
struct BoneTrack {
    std::string bone;
    std::vector<Key> keys;  ///< sorted by time

    Vector3 Sample(float t) const;
};

struct AnimationClip {
    std::string name;
    float length = 1;  ///< seconds; must be above 0
    bool loop = false;
    std::vector<BoneTrack> tracks;
    std::vector<AnimationEvent> events;  ///< sorted by time

    AnimationClip() = default;
    AnimationClip(std::string clipName, float clipLength, bool looping = false)
        : name(std::move(clipName)), length(clipLength), loop(looping) {}

    /// Adds an event, keeping the list in time order (equal times keep the order of adding).
    AnimationClip& AddEvent(float time, std::string method);
    /// Adds a key to the bone's track (created on first use), keeping keys in time order.
    AnimationClip& AddKey(std::string_view bone, float time, const Vector3& angles);

    /// Why this clip cannot play as built (length not above 0, an event outside 0..length,
    /// an event without a method), or empty when it can.
    std::string Validate() const;
};

using ClipPtr = std::shared_ptr<const AnimationClip>;

}  // namespace vz::anim
