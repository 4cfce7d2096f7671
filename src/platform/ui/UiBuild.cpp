#include "platform/ui/UiBuild.h"

#include "platform/engine/Scene.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"

namespace vz::ui {

GameObject& CreateCanvas(Scene& scene, std::string name, int sortingOrder) {
    GameObject& o = scene.CreateObject(std::move(name));
    o.AddComponent<RectTransform>();
    Canvas& c = o.AddComponent<Canvas>();
    c.sortingOrder = sortingOrder;
    // Laid out now, not only once enabled: a builder placing elements in it sees real sizes.
    c.SetScreenSize(EventSystem::Of(scene).screenSize());
    return o;
}

RectTransform& CreateRect(GameObject& parent, std::string name, const Vector2& anchoredPosition,
                          const Vector2& size) {
    GameObject& o = parent.scene().CreateObject(std::move(name), &parent.transform());
    RectTransform& r = o.AddComponent<RectTransform>();
    r.SetSizeDelta(size);
    r.SetAnchoredPosition(anchoredPosition);
    return r;
}

}  // namespace vz::ui
