// The minimap: a map picture that scrolls under the local player's fixed marker, with markers
// for the partner and for every placed trap and camera. Four scale values from the scene turn
// local ground positions into map units.
#pragma once

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Content.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

namespace vz::ui {
class RectTransform;
}

namespace vz {

class MapController final : public Component {
  public:
    float maxXOnTerra = 1000;
    float maxZOnTerra = 1000;
    float maxXOnMap = 1000;
    float maxZOnMap = 1000;
    Ref<ui::RectTransform> mapIcon;
    Ref<ui::RectTransform> myPlayerIcon;
    /// The local player's object; set by the player's start.
    Ref<GameObject> myPlayer;
    Ref<ui::RectTransform> friendPlayerIcon;
    /// The partner's object; set when the partner's copy starts.
    Ref<GameObject> friendPlayer;
    Ref<GameObject> playerDot;
    Ref<GameObject> friendDot;
    Template trapIcon;
    Template camIcon;
    std::vector<Ref<GameObject>> traps;
    std::vector<Ref<GameObject>> cams;
    std::vector<Ref<ui::RectTransform>> trapIcons;
    std::vector<Ref<ui::RectTransform>> camIcons;
    Vector2 startMapAnchored{0, 0};

    /// Registers a placed trap: a marker copied under the map picture follows it.
    void AddTrap(Transform& _t);
    /// The same for a placed camera.
    void AddCam(Transform& _c);

    void Start() override;
    void Update() override;

  private:
    Ref<ui::RectTransform> AddIcon(const Template& icon);
    /// Places the markers of `objects`; drops the entries whose object is gone, with their markers.
    void PlaceMarkers(std::vector<Ref<GameObject>>& objects,
                      std::vector<Ref<ui::RectTransform>>& icons);
    /// A marker under the map picture for a ground position in map space.
    Vector2 MarkerAt(const Vector3& local) const;
};

}  // namespace vz
