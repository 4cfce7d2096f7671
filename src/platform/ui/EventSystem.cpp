#include "platform/ui/EventSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiQueries.h"

namespace vz::ui {

namespace {

glm::mat4 LocalMatrix(const Transform& t) { return t.LocalMatrix(); }

// The point in the element's own plane; false when the element is flattened to nothing (a
// pulse shrinking it away), where no point maps back onto it. Only the x and y axes matter for
// a flat element: solve p = origin + a·X + b·Y.
bool ToLocal(const glm::mat4& world, const Vector2& p, Vector2& local) {
    const float sx = glm::length(glm::vec3(world[0]));
    const float sy = glm::length(glm::vec3(world[1]));
    if (sx < 1e-6f || sy < 1e-6f) return false;
    const Vector2 X(world[0]), Y(world[1]), d = p - Vector2(world[3]);
    const float det = X.x * Y.y - X.y * Y.x;
    if (std::fabs(det) < 1e-12f) return false;
    local = {(d.x * Y.y - d.y * Y.x) / det, (X.x * d.y - X.y * d.x) / det};
    return true;
}

// Hit test of one subtree, topmost first: later children, then earlier ones, then the node.
// The walk carries the world matrix and the parent's size down, so each node costs the same
// however deep it sits. A mask cuts its whole subtree to its rectangle, as the drawing does:
// what is clipped away cannot be touched either (the minimap's big map picture scrolled under
// its small frame must not catch taps meant for the buttons beside the frame).
Graphic* HitInTree(GameObject& o, const Vector2& p, const glm::mat4& parentWorld,
                   const Vector2& parentSize) {
    if (!o.activeSelf() || o.destroyPending()) return nullptr;
    if (const Canvas* c = o.GetComponent<Canvas>(); c && !c->enabled()) return nullptr;
    const glm::mat4 world = parentWorld * LocalMatrix(o.transform());
    const RectTransform* rt = o.GetComponent<RectTransform>();
    const Rect rect = rt ? rt->RectIn(parentSize) : Rect{};
    // The point in the element's plane is solved only when a mask or a graphic asks for it.
    Vector2 local{0, 0};
    int mapped = -1;  // not yet solved
    const auto inside = [&] {
        if (mapped < 0) mapped = rt && ToLocal(world, p, local) ? 1 : 0;
        return mapped == 1 && rect.Contains(local);
    };
    const auto& children = o.transform().children();
    if (!children.empty() && rt)
        if (const RectMask* mask = o.GetComponent<RectMask>(); mask && mask->enabled() && !inside())
            return nullptr;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (Graphic* g = HitInTree((*it)->gameObject(), p, world, rect.size())) return g;

    Graphic* g = o.GetComponent<Graphic>();
    if (!g || !rt || !g->raycastTarget || !g->isActiveAndEnabled()) return nullptr;
    return inside() && GroupsBlockRaycasts(o) ? g : nullptr;
}

PointerHandler* HandlerAbove(GameObject& from, Component*& owner) {
    for (Transform* t = &from.transform(); t; t = t->parent()) {
        for (PointerHandler* h : t->gameObject().GetComponents<PointerHandler>()) {
            auto* c = dynamic_cast<Component*>(h);
            if (c && c->isActiveAndEnabled()) {
                owner = c;
                return h;
            }
        }
    }
    owner = nullptr;
    return nullptr;
}

}  // namespace

EventSystem& EventSystem::Of(Scene& scene) { return scene.AddSystem<EventSystem>(scene); }

void EventSystem::SetScreenSize(const Vector2& pixels) {
    if (!(pixels.x >= 1 && pixels.y >= 1)) return;
    screen_ = pixels;
    for (const auto& o : scene_.objects())
        for (Canvas* c : o->GetComponents<Canvas>())
            if (!c->nested()) c->SetScreenSize(pixels);
}

Graphic* EventSystem::Raycast(const Vector2& p) const {
    std::vector<Canvas*> roots;
    for (const auto& o : scene_.objects()) {
        if (o->transform().parent() || !o->activeSelf() || o->destroyPending()) continue;
        if (Canvas* c = o->GetComponent<Canvas>(); c && c->isActiveAndEnabled()) roots.push_back(c);
    }
    std::stable_sort(roots.begin(), roots.end(), [](const Canvas* a, const Canvas* b) {
        return a->sortingOrder > b->sortingOrder;
    });
    // Creation order breaks ties with the later canvas on top; stable_sort kept the earlier
    // first, so walk each run of equal order from its end.
    for (size_t i = 0; i < roots.size();) {
        size_t j = i;
        while (j < roots.size() && roots[j]->sortingOrder == roots[i]->sortingOrder) ++j;
        for (size_t k = j; k-- > i;)
            if (Graphic* g = HitInTree(roots[k]->gameObject(), p, glm::mat4(1), {0, 0})) return g;
        i = j;
    }
    return nullptr;
}

PointerHandler* EventSystem::HandlerAt(const Vector2& p, Component*& owner) const {
    owner = nullptr;
    Graphic* g = Raycast(p);
    return g ? HandlerAbove(g->gameObject(), owner) : nullptr;
}

EventSystem::Held* EventSystem::Find(int pointerId) {
    for (Held& h : held_)
        if (h.pointerId == pointerId) return &h;
    return nullptr;
}

Component* EventSystem::PointerOwner(int pointerId) const {
    for (const Held& h : held_)
        if (h.pointerId == pointerId) return h.owner.get();
    return nullptr;
}

bool EventSystem::StillReachable(const Held& h) const {
    const Component* c = h.owner.get();
    return c && c->isActiveAndEnabled() && ShownOnCanvas(c->gameObject());
}

void EventSystem::PointerDown(int pointerId, const Vector2& p) {
    if (Find(pointerId)) return;
    Component* owner = nullptr;
    PointerHandler* h = HandlerAt(p, owner);
    if (selected_ && owner != selected_.get()) Select(nullptr);
    if (!h) return;
    held_.push_back({pointerId, Ref<Component>(owner), h, p, p});
    h->OnPointerDown({.pointerId = pointerId, .position = p, .pressPosition = p});
}

void EventSystem::PointerMove(int pointerId, const Vector2& p) {
    Held* h = Find(pointerId);
    if (!h) return;
    const PointerEvent e{
        .pointerId = pointerId, .position = p, .delta = p - h->last, .pressPosition = h->press};
    h->last = p;
    if (!StillReachable(*h)) {
        // Hidden under the finger (its layer closed, its canvas switched off): it lets go.
        const Held gone = *h;
        std::erase_if(held_, [&](const Held& x) { return x.pointerId == pointerId; });
        if (gone.owner)
            gone.handler->OnPointerUp({.pointerId = pointerId,
                                       .position = p,
                                       .pressPosition = gone.press,
                                       .cancelled = true});
        return;
    }
    h->handler->OnDrag(e);
}

void EventSystem::PointerUp(int pointerId, const Vector2& p) {
    Held* found = Find(pointerId);
    if (!found) return;
    const Held h = *found;
    std::erase_if(held_, [&](const Held& x) { return x.pointerId == pointerId; });
    if (!h.owner) return;
    PointerEvent e{
        .pointerId = pointerId, .position = p, .delta = p - h.last, .pressPosition = h.press};
    if (StillReachable(h)) {
        Component* over = nullptr;
        HandlerAt(p, over);
        e.overTarget = over == h.owner.get();
    } else {
        e.cancelled = true;
    }
    h.handler->OnPointerUp(e);
}

void EventSystem::CancelPointers() {
    const std::vector<Held> all = std::move(held_);
    held_.clear();
    for (const Held& h : all)
        if (h.owner)
            h.handler->OnPointerUp({.pointerId = h.pointerId,
                                    .position = h.last,
                                    .pressPosition = h.press,
                                    .cancelled = true});
}

void EventSystem::Select(InputField* field) {
    InputField* old = selected_.get();
    if (old == field) return;
    selected_ = Ref<InputField>(field);
    if (old) old->onEndEdit.Invoke();
}

void EventSystem::TypeText(std::string_view utf8) {
    if (InputField* f = selected_.get(); f && f->IsInteractable()) f->Type(utf8);
}

void EventSystem::Backspace() {
    if (InputField* f = selected_.get(); f && f->IsInteractable()) f->Backspace();
}

void EventSystem::Submit() { Select(nullptr); }

}  // namespace vz::ui
