// How much the forest draws: the full look, or a low one for weak phones (no shadows, half the
// grass). Kept in the device's stored settings under "Quality" ("low" or "high"), so it holds
// from one start to the next; the window's --quality writes it.
#pragma once

#include <string_view>

namespace vz {
class Settings;
}

namespace vz::scenes {

enum class Quality { Low, High };

inline constexpr std::string_view kQualitySetting = "Quality";

/// "low" is the low quality; anything else, or nothing stored, the full one.
Quality StoredQuality(const Settings& settings);
/// Grass blades laid round the eye, as a share of the full field.
inline float GrassDensity(Quality q) { return q == Quality::Low ? 0.5f : 1.0f; }

}  // namespace vz::scenes
