#include "environment/MobileSkySystem.h"

#include "platform/engine/GameObject.h"
#include "platform/render/Light.h"

namespace vz {

bool MobileSkySystem::MoonLightOn() const {
    GameObject* moon = moonDirectLight.get();
    if (!moon || !moon->activeInHierarchy()) return false;
    auto* light = moon->GetComponent<render::Light>();
    return light && light->enabled();
}

}  // namespace vz
