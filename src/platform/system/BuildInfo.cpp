/*
 * Hands out the version, application id and store pages from macros the build defines; a missing
 * macro stops compilation.
 */
#include "platform/system/BuildInfo.h"

#if !defined(VZ_APP_VERSION) || !defined(VZ_APPLICATION_ID) || !defined(VZ_STORE_WEB_PAGE)
#error \
    "VZ_APP_VERSION, VZ_APPLICATION_ID and VZ_STORE_WEB_PAGE are set by src/platform/system/CMakeLists.txt"
#endif

namespace vz::sys {

// The macro must be a string literal, so the view stays valid for the whole run.
std::string_view AppVersion() { return VZ_APP_VERSION; }
std::string_view ApplicationId() { return VZ_APPLICATION_ID; }
std::string StoreLink() { return "market://details?id=" + std::string(ApplicationId()); }
std::string_view StoreWebPage() { return VZ_STORE_WEB_PAGE; }

}  // namespace vz::sys
