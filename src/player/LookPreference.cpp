/*
 * A toggle reads the stored value, writes its opposite and reads it again for the label, so no
 * copy is kept here.
 */
#include "player/LookPreference.h"

#include <string>

#include "platform/engine/Device.h"
#include "platform/engine/Settings.h"
#include "platform/ui/Text.h"

namespace vz {

bool InvertedLook(const Settings& settings) {
    // Any nonzero value counts as inverted: a stored 2 toggles to 0.
    return settings.GetInt(std::string(kInvertLookSetting), 0) != 0;
}

void LookPreference::OnToggle() {
    Settings& settings = device().settings();
    settings.SetInt(std::string(kInvertLookSetting), InvertedLook(settings) ? 0 : 1);
    ShowSetting();
}

void LookPreference::ShowSetting() {
    if (ui::Text* text = label.get())
        text->text = InvertedLook(device().settings()) ? "look: inverted" : "look: mouse up is up";
}

}  // namespace vz
