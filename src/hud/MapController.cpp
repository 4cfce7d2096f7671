/*
 * Turns object positions into places on the map picture. Start keeps the picture's resting offset
 * and subscribes to placements; each trap or camera placed then appends its object and its icon to
 * a pair of lists that share indices. Update shifts the picture from the resting offset by the
 * local player's position, then walks both pairs to move, turn or drop markers, and handles the
 * partner last. Without a local player it does none of this.
 */
#include "hud/MapController.h"

#include "match/GameController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/ui/RectTransform.h"

namespace vz {

Ref<ui::RectTransform> MapController::AddIcon(const Template& icon) {
    if (!mapIcon || !icon.valid()) return {};
    GameObject* copy = scene().Instantiate(icon.name, mapIcon->transform());
    return copy ? Ref<ui::RectTransform>(copy->GetComponent<ui::RectTransform>())
                : Ref<ui::RectTransform>();
}

void MapController::AddTrap(Transform& _t) {
    // Pushed even when AddIcon returns an empty reference, so that icon i keeps belonging to trap
    // i.
    trapIcons.push_back(AddIcon(trapIcon));
    traps.emplace_back(&_t.gameObject());
}

void MapController::Start() {
    if (mapIcon) startMapAnchored = mapIcon->anchoredPosition();
    // Cameras and traps put down from now on get their marks.
    if (GameController* game = FindGameController(scene()))
        game->devicePlaced.Subscribe(*this, [this](Transform& at, ItemType type) {
            if (type == ItemType::Camera) AddCam(at);
            if (type == ItemType::Trap) AddTrap(at);
        });
}

// With all four scales at 1000, local (100, 0, 50) gives (-125, -50): x is negated and then
// shifted by 25.
Vector2 MapController::MarkerAt(const Vector3& local) const {
    // The markers pair the scale values the other way round from the scroll and carry the
    // opposite sign; the map's frame of reference is set up for that.
    return {-maxZOnMap * local.x / maxZOnTerra - 25, -maxXOnMap * local.z / maxXOnTerra};
}

void MapController::PlaceMarkers(std::vector<Ref<GameObject>>& objects,
                                 std::vector<Ref<ui::RectTransform>>& icons) {
    // No increment here: erasing at i brings the next entry into that place, and stepping on would
    // skip it.
    for (size_t i = 0; i < objects.size();) {
        GameObject* o = objects[i].get();
        if (!o) {
            objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(i));
            if (i < icons.size()) {
                if (ui::RectTransform* icon = icons[i].get()) scene().Destroy(icon->gameObject());
                icons.erase(icons.begin() + static_cast<std::ptrdiff_t>(i));
            }
            continue;  // the next entry moved down into place i
        }
        if (ui::RectTransform* icon = At(icons, static_cast<int>(i))) {
            icon->SetAnchoredPosition(MarkerAt(o->transform().localPosition()));
            icon->SetLocalEulerAngles({0, 0, -o->transform().eulerAngles().y});
        }
        ++i;
    }
}

void MapController::Update() {
    GameObject* me = myPlayer.get();
    if (!me) return;
    if (GameObject* dot = playerDot.get()) {
        const Vector3 at = me->transform().position();
        dot->transform().SetPosition({at.x, 0, at.z});
        // Writing a world position and reading back the local one converts the player's place into
        // the space of the dot's parent, which the scales apply to.
        const Vector3 p = dot->transform().localPosition();
        if (mapIcon)
            mapIcon->SetAnchoredPosition({startMapAnchored.x + maxXOnMap * p.x / maxZOnTerra,
                                          startMapAnchored.y + maxZOnMap * p.z / maxXOnTerra});
    }
    if (myPlayerIcon) myPlayerIcon->SetLocalEulerAngles({0, 0, -me->transform().eulerAngles().y});

    // Runs before the partner checks, whose early returns would otherwise leave these markers
    // unplaced.
    PlaceMarkers(traps, trapIcons);
    PlaceMarkers(cams, camIcons);

    GameObject* friendIconObject = friendPlayerIcon ? &friendPlayerIcon->gameObject() : nullptr;
    GameObject* partner = friendPlayer.get();
    if (!partner) {
        if (friendIconObject) friendIconObject->SetActive(false);
        return;
    }
    if (!friendIconObject) return;
    friendIconObject->SetActive(true);
    if (GameObject* dot = friendDot.get()) {
        const Vector3 at = partner->transform().position();
        dot->transform().SetPosition({at.x, 0, at.z});
        friendPlayerIcon->SetAnchoredPosition(MarkerAt(dot->transform().localPosition()));
    }
    // Heading about the vertical axis becomes a turn in the picture's plane, with the sign
    // reversed.
    friendPlayerIcon->SetLocalEulerAngles({0, 0, -partner->transform().eulerAngles().y});
}

void MapController::AddCam(Transform& _c) {
    camIcons.push_back(AddIcon(camIcon));
    cams.emplace_back(&_c.gameObject());
}

}  // namespace vz
