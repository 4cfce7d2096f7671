#include "hud/MapController.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/ui/RectTransform.h"

namespace vz {

Ref<ui::RectTransform> MapController::AddIcon(const Template& icon) {
    if (!mapIcon || !icon.valid()) return {};
    GameObject* copy = scene().Instantiate(icon.name, mapIcon->transform());
    return copy ? Ref<ui::RectTransform>(copy->GetComponent<ui::RectTransform>()) : Ref<ui::RectTransform>();
}

void MapController::AddTrap(Transform& _t) {
    trapIcons.push_back(AddIcon(trapIcon));
    traps.emplace_back(&_t.gameObject());
}

void MapController::AddCam(Transform& _c) {
    camIcons.push_back(AddIcon(camIcon));
    cams.emplace_back(&_c.gameObject());
}

}  // namespace vz
