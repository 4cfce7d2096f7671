/*
 * Builds clips from keys and events, samples bone tracks and reports what would keep a clip from
 * playing. AddKey and AddEvent insert in time order, and Sample depends on that order because it
 * finds the keys around a moment by binary search. Validate looks at the length and the events,
 * not at the keys.
 */
#include "platform/animation/AnimationClip.h"

#include <algorithm>

namespace vz::anim {

Vector3 BoneTrack::Sample(float t) const {
    if (keys.empty()) return Vector3(0);
    if (t <= keys.front().time) return keys.front().angles;
    if (t >= keys.back().time) return keys.back().angles;
    // First key after t; the one before it exists because t is past the first key.
    const auto next = std::upper_bound(keys.begin(), keys.end(), t,
                                       [](float v, const Key& k) { return v < k.time; });
    const auto prev = next - 1;
    const float span = next->time - prev->time;
    // Keys at 1 s and 3 s sampled at 1.5 s give a weight of 0.25, a quarter of the way from the
    // earlier angles to the later.
    const float w = span > 0 ? (t - prev->time) / span : 1.0f;
    return prev->angles + (next->angles - prev->angles) * w;
}

AnimationClip& AnimationClip::AddEvent(float time, std::string method) {
    const auto at = std::upper_bound(events.begin(), events.end(), time,
                                     [](float v, const AnimationEvent& e) { return v < e.time; });
    events.insert(at, AnimationEvent{time, std::move(method)});
    return *this;
}

AnimationClip& AnimationClip::AddKey(std::string_view bone, float time, const Vector3& angles) {
    auto track = std::find_if(tracks.begin(), tracks.end(),
                              [&](const BoneTrack& b) { return b.bone == bone; });
    if (track == tracks.end()) {
        tracks.push_back(BoneTrack{std::string(bone), {}});
        track = tracks.end() - 1;
    }
    // A key added at a time already taken goes behind the earlier one, which makes the angles jump
    // at that moment.
    const auto at = std::upper_bound(track->keys.begin(), track->keys.end(), time,
                                     [](float v, const Key& k) { return v < k.time; });
    track->keys.insert(at, Key{time, angles});
    return *this;
}

std::string AnimationClip::Validate() const {
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(length > 0))
        return "clip \"" + name + "\" has length " + std::to_string(length) + ", must be above 0";
    for (const auto& e : events) {
        if (e.method.empty()) return "clip \"" + name + "\" has an event without a method";
        if (e.time < 0 || e.time > length)
            return "clip \"" + name + "\": event \"" + e.method + "\" at " +
                   std::to_string(e.time) + " s lies outside 0.." + std::to_string(length) + " s";
    }
    return {};
}

}  // namespace vz::anim
