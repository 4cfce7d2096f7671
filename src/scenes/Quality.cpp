#include "scenes/Quality.h"

#include "platform/engine/Settings.h"

namespace vz::scenes {

Quality StoredQuality(const Settings& settings) {
    return settings.GetString(std::string(kQualitySetting), "high") == "low" ? Quality::Low
                                                                             : Quality::High;
}

}  // namespace vz::scenes
