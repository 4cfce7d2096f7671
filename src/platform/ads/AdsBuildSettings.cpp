/*
 * Hands out the key compiled in as a macro; building without it fails.
 */
#include "platform/ads/AdsBuildSettings.h"

#ifndef VZ_ADS_APP_KEY
#error "VZ_ADS_APP_KEY is set by src/platform/ads/CMakeLists.txt"
#endif

namespace vz::ads {

std::string_view BuildAppKey() { return VZ_ADS_APP_KEY; }

}  // namespace vz::ads
