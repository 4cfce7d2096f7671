/*
 * Turns two macros set by the build into the version, the application id and a store link;
 * compiling stops if either is missing.
 */
#include "platform/system/BuildInfo.h"

#if !defined(VZ_APP_VERSION) || !defined(VZ_APPLICATION_ID)
#error "VZ_APP_VERSION and VZ_APPLICATION_ID are set by src/platform/system/CMakeLists.txt"
#endif

namespace vz::sys {

std::string_view AppVersion() { return VZ_APP_VERSION; }
std::string_view ApplicationId() { return VZ_APPLICATION_ID; }
std::string StoreLink() { return "market://details?id=" + std::string(ApplicationId()); }

}  // namespace vz::sys
