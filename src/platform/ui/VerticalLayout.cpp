/*
 * Places the active child rectangles in a column counted up from the bottom, the last child
 * lowest.
 */
#include "platform/ui/VerticalLayout.h"

#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/ui/RectTransform.h"

namespace vz::ui {

void VerticalLayout::Arrange() {
    auto* area = gameObject().GetComponent<RectTransform>();
    if (!area) return;
    std::vector<RectTransform*> lines;
    for (Transform* child : transform().children()) {
        GameObject& o = child->gameObject();
        // Skipped children take no slot, so they leave no gap.
        if (!o.activeSelf() || o.destroyPending()) continue;
        if (auto* r = o.GetComponent<RectTransform>()) lines.push_back(r);
    }
    const float bottom = -area->size().y / 2 + padding;
    const size_t n = lines.size();
    for (size_t k = 0; k < n; ++k) {
        RectTransform& r = *lines[k];
        const float y = bottom + r.size().y / 2 + static_cast<float>(n - 1 - k) * spacing;
        r.SetAnchoredPosition({r.anchoredPosition().x, y});
    }
}

}  // namespace vz::ui
