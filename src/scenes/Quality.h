// How much the forest draws: the full look, or a low one for weak phones (no shadows, half the
// grass). Kept in the device's stored settings under "Quality" ("low" or "high"), so it holds
// from one start to the next; the menu's quality button and the window's --quality write it,
// and the next "Game" the device loads is drawn so.
#pragma once

#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace vz {
class Settings;
}
namespace vz::ui {
class Text;
}

namespace vz::scenes {

enum class Quality { Low, High };

inline constexpr std::string_view kQualitySetting = "Quality";

/// "low" is the low quality; anything else, or nothing stored, the full one.
Quality StoredQuality(const Settings& settings);
/// Grass blades laid round the eye, as a share of the full field.
inline float GrassDensity(Quality q) { return q == Quality::Low ? 0.5f : 1.0f; }

/// The menu's button for the quality: each press stores the other one at once; its label says
/// what is stored. Taken up when the next match loads (a forest being drawn keeps its look).
class QualityPreference final : public Component {
  public:
    Ref<ui::Text> label;

    void Start() override { ShowSetting(); }
    void OnToggle();

  private:
    void ShowSetting();
};

}  // namespace vz::scenes
