// Protocol revision carried in the first byte of every packet and in the ENet connect data.
#pragma once

#include <cstdint>

namespace vz::protocol {

/// Bumped whenever any message layout changes; the service refuses other revisions at connect.
inline constexpr std::uint8_t kProtocolVersion = 3;

/// ENet channels. Control, creations, destructions and calls share the reliable ordered channel
/// so a call can never overtake the creation of its view.
inline constexpr std::uint8_t kReliableChannel = 0;
/// Observed state: unreliable and sequenced (a late packet is dropped, never applied out of order).
inline constexpr std::uint8_t kStateChannel = 1;
inline constexpr std::uint8_t kChannelCount = 2;

/// View ids 1..999 belong to the scene (the match view); both devices know them without a creation.
inline constexpr std::int32_t kMaxSceneViewId = 999;
/// Actor n creates objects with ids n * kViewBlock + 1 .. n * kViewBlock + kViewBlock - 1.
inline constexpr std::int32_t kViewBlock = 10000;
/// Highest actor number whose view block still fits in an int32.
inline constexpr std::int32_t kMaxActorNumber = 214747;

inline constexpr bool IsSceneViewId(std::int32_t viewId) {
    return viewId >= 1 && viewId <= kMaxSceneViewId;
}

/// The actor whose block holds viewId, or 0 for scene ids and ids outside every block.
inline constexpr std::int32_t BlockOwnerOf(std::int32_t viewId) {
    if (viewId <= kMaxSceneViewId || viewId % kViewBlock == 0) return 0;
    return viewId / kViewBlock;
}

}  // namespace vz::protocol
