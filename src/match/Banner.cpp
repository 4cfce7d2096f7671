#include "match/Banner.h"

#include "platform/engine/Device.h"
#include "platform/system/SystemServices.h"

namespace vz {

void Banner::OnBanner() {
    // The store link itself on a phone; a desktop opens the same page in its browser.
    if (auto* system = sys::SystemServices::Of(device())) system->OpenStorePage();
}

}  // namespace vz
