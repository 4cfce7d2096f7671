/*
 * Sizes text children to their wrapped rows, then stacks the children upwards by walking the list
 * from its end.
 */
#include "platform/ui/VerticalLayout.h"

#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextWrap.h"

namespace vz::ui {

void VerticalLayout::Arrange() {
    auto* area = gameObject().GetComponent<RectTransform>();
    if (!area) return;
    std::vector<RectTransform*> lines;
    for (Transform* child : transform().children()) {
        GameObject& o = child->gameObject();
        if (!o.activeSelf() || o.destroyPending()) continue;
        if (auto* r = o.GetComponent<RectTransform>()) lines.push_back(r);
    }
    const TextMeasure* measure = TextMeasure::Of(device());
    // Heights count from the area's centre: 200 tall with padding 4 starts at -96, so a 50-tall
    // child is centred at -71.
    float bottom = -area->size().y / 2 + padding;
    for (size_t k = lines.size(); k-- > 0;) {
        RectTransform& r = *lines[k];
        if (const Text* text = r.gameObject().GetComponent<Text>()) {
            // The width decides the rows, so it is read before the height changes: two rows at
            // size 20 plus margin 10 give 50.
            const int rows = WrappedRows(*text, r.size().x, measure);
            const float height = static_cast<float>(rows * text->fontSize) + textMargin;
            r.SetSizeDelta({r.sizeDelta().x, height});
        }
        const float height = r.size().y;
        r.SetAnchoredPosition({r.anchoredPosition().x, bottom + height / 2});
        bottom += height + gap;
    }
}

}  // namespace vz::ui
