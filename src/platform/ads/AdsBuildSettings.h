// The advertising key of this build (CMake cache variable VZ_ADS_APP_KEY). The key is an
// account setting, not code: nothing spells it out anywhere else.
#pragma once

#include <string_view>

namespace vz::ads {

std::string_view BuildAppKey();

}  // namespace vz::ads
