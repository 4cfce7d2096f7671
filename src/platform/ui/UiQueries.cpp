/*
 * Answers questions about an element by walking the parent links from it up to the root. The
 * canvas queries look at the whole chain; the group queries share ForEachGroup, which can end the
 * walk early.
 */
#include "platform/ui/UiQueries.h"

#include "platform/engine/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"

namespace vz::ui {

bool ShownOnCanvas(const GameObject& o) {
    if (!o.activeInHierarchy()) return false;
    bool any = false;
    for (const Transform* t = &o.transform(); t; t = t->parent()) {
        for (Canvas* c : t->gameObject().GetComponents<Canvas>()) {
            // One disabled canvas hides the element, even when a canvas nearer to it is enabled.
            if (!c->enabled()) return false;
            any = true;
        }
    }
    return any;
}

Canvas* RootCanvas(const GameObject& o) {
    Canvas* root = nullptr;
    // Each hit overwrites the last, so the topmost canvas wins, enabled or not.
    for (const Transform* t = &o.transform(); t; t = t->parent())
        if (Canvas* c = t->gameObject().GetComponent<Canvas>()) root = c;
    return root;
}

namespace {

// Walks the enabled groups from the element up, stopping after one that ignores its parents.
template <class Fn>
void ForEachGroup(const GameObject& o, Fn fn) {
    for (const Transform* t = &o.transform(); t; t = t->parent()) {
        bool stop = false;
        for (CanvasGroup* g : t->gameObject().GetComponents<CanvasGroup>()) {
            if (!g->enabled()) continue;
            // A callback ends the walk by returning false. ignoreParentGroups acts only after this
            // object's other groups have been visited.
            if (!fn(*g)) return;
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) return;
    }
}

}  // namespace

float GroupAlpha(const GameObject& o) {
    float a = 1;
    ForEachGroup(o, [&](const CanvasGroup& g) {
        a *= g.alpha;
        return true;
    });
    return a;
}

bool GroupsAllowInteraction(const GameObject& o) {
    bool ok = true;
    // The assignment is meant: it keeps the answer and stops at the first group that forbids.
    ForEachGroup(o, [&](const CanvasGroup& g) { return ok = g.interactable; });
    return ok;
}

bool GroupsBlockRaycasts(const GameObject& o) {
    bool ok = true;
    ForEachGroup(o, [&](const CanvasGroup& g) { return ok = g.blocksRaycasts; });
    return ok;
}

}  // namespace vz::ui
