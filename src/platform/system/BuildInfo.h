// What this build says about itself (CMake cache variables VZ_APP_VERSION, VZ_APPLICATION_ID and
// VZ_STORE_WEB_PAGE), so game code never spells them out.
#pragma once

#include <string>
#include <string_view>

namespace vz::sys {

/// The app's version string, e.g. "1"; also the version the room service is asked for.
std::string_view AppVersion();
/// The application id in the store, e.g. "com.vedivoz.hunt".
std::string_view ApplicationId();
/// The game's page in the store: "market://details?id=" followed by the application id.
std::string StoreLink();
/// The same page for a browser, where the system has no store app to follow StoreLink().
std::string_view StoreWebPage();

}  // namespace vz::sys
