/*
 * Passes the store link to the device's system services, and does nothing when there are none.
 */
#include "match/Banner.h"

#include "platform/engine/Device.h"
#include "platform/system/BuildInfo.h"
#include "platform/system/SystemServices.h"

namespace vz {

void Banner::OnBanner() {
    if (auto* system = sys::SystemServices::Of(device())) system->OpenURL(sys::StoreLink());
}

}  // namespace vz
