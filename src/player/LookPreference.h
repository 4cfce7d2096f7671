// The player's own look preference, kept in the stored settings: whether moving the mouse (or a
// finger on the look pad) up looks down instead of up. The menu's toggle writes it; the local
// player reads it when the match starts.
#pragma once

#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace vz::ui {
class Text;
}

namespace vz {

class Settings;

/// Stored as 1 (inverted) or 0; missing means the usual way, mouse up looks up.
inline constexpr std::string_view kInvertLookSetting = "InvertLook";

bool InvertedLook(const Settings& settings);

/// The menu's toggle button for the preference; its label says what is set.
class LookPreference final : public Component {
  public:
    Ref<ui::Text> label;

    void Start() override { ShowSetting(); }
    /// Flips the stored preference.
    void OnToggle();

  private:
    void ShowSetting();
};

}  // namespace vz
