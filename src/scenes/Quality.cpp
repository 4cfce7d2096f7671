/*
 * Turns the stored setting into a quality, flips it on a press and rewrites the label from the
 * store, keeping no copy.
 */
#include "scenes/Quality.h"

#include "platform/engine/Device.h"
#include "platform/engine/Settings.h"
#include "platform/ui/Text.h"

namespace vz::scenes {

Quality StoredQuality(const Settings& settings) {
    return settings.GetString(std::string(kQualitySetting), "high") == "low" ? Quality::Low
                                                                             : Quality::High;
}

void QualityPreference::OnToggle() {
    Settings& settings = device().settings();
    // An unrecognised stored value counts as high, so the first press stores "low".
    const bool low = StoredQuality(settings) == Quality::Low;
    (void)settings.SetString(std::string(kQualitySetting), low ? "high" : "low");
    ShowSetting();
}

void QualityPreference::ShowSetting() {
    // Without a label only the text is skipped; OnToggle has already written the setting.
    if (ui::Text* text = label.get())
        text->text =
            StoredQuality(device().settings()) == Quality::Low ? "quality: low" : "quality: high";
}

}  // namespace vz::scenes
