/*
 * Works out a UI element's rectangle from its anchors, pivot and size, and maps points between it
 * and the screen. Sizes come down from the root: each call asks the parent afresh and nothing is
 * cached, so a change higher up shows at the next call. The Transform holds the position, so
 * setting anchors, pivot or size goes through KeepingLayout, which moves the Transforms to keep
 * the anchored positions.
 */
#include "platform/ui/RectTransform.h"

#include <cmath>
#include <utility>
#include <vector>

#include "platform/engine/GameObject.h"

namespace vz::ui {

namespace {

// Goes on below an object that has no rectangle, as its children may have one.
void CollectRects(GameObject& o, std::vector<std::pair<RectTransform*, Vector2>>& out) {
    if (auto* r = o.GetComponent<RectTransform>()) out.emplace_back(r, r->anchoredPosition());
    for (Transform* c : o.transform().children()) CollectRects(c->gameObject(), out);
}

}  // namespace

// The stored truth is the Transform's local position (the shake of a pulse, re-parenting and
// instantiation all move it directly); the anchored position is read from it. So a change of
// anchors, pivot or size first notes every anchored position below and puts them back after.
template <class Change>
void RectTransform::KeepingLayout(Change change) {
    std::vector<std::pair<RectTransform*, Vector2>> kept;
    CollectRects(gameObject(), kept);
    change();
    // The order does not matter: an anchor reference depends on sizes, anchors and pivots, which
    // are settled after change(), not on positions.
    for (auto& [r, p] : kept) r->SetAnchoredPosition(p);
}

void RectTransform::SetAnchors(const Vector2& min, const Vector2& max) {
    KeepingLayout([&] {
        anchorMin_ = min;
        anchorMax_ = max;
    });
}

void RectTransform::SetPivot(const Vector2& pivot) {
    KeepingLayout([&] { pivot_ = pivot; });
}

void RectTransform::SetSizeDelta(const Vector2& sizeDelta) {
    KeepingLayout([&] { sizeDelta_ = sizeDelta; });
}

RectTransform* RectTransform::parentRect() const {
    const Transform* p = transform().parent();
    return p ? p->gameObject().GetComponent<RectTransform>() : nullptr;
}

Vector2 RectTransform::size() const {
    const RectTransform* p = parentRect();
    const Vector2 parentSize = p ? p->size() : Vector2(0, 0);
    // In x, a parent 200 wide, anchors 0 and 1 and a delta of -20 give 180. Without a parent
    // rectangle only the delta counts.
    return parentSize * (anchorMax_ - anchorMin_) + sizeDelta_;
}

Rect RectTransform::rect() const {
    const RectTransform* p = parentRect();
    return RectIn(p ? p->size() : Vector2(0, 0));
}

Rect RectTransform::RectIn(const Vector2& parentSize) const {
    const Vector2 s = parentSize * (anchorMax_ - anchorMin_) + sizeDelta_;
    const Vector2 min = -pivot_ * s;
    return {min, min + s};
}

Vector2 RectTransform::AnchorReference() const {
    const RectTransform* p = parentRect();
    if (!p) return {0, 0};
    const Rect pr = p->rect();
    // In x, a parent from -100 to 100, anchors 0.25 and 0.75 and pivot 0 give -100 + 200 * 0.25 =
    // -50; pivot 0.5 gives 0.
    return pr.min + pr.size() * (anchorMin_ + (anchorMax_ - anchorMin_) * pivot_);
}

Vector2 RectTransform::anchoredPosition() const {
    const Vector3& lp = transform().localPosition();
    return Vector2(lp.x, lp.y) - AnchorReference();
}

void RectTransform::SetAnchoredPosition(const Vector2& p) {
    const Vector2 xy = AnchorReference() + p;
    transform().SetLocalPosition({xy.x, xy.y, transform().localPosition().z});
}

const Vector3& RectTransform::localPosition() const { return transform().localPosition(); }
void RectTransform::SetLocalPosition(const Vector3& p) { transform().SetLocalPosition(p); }
const Vector3& RectTransform::localScale() const { return transform().localScale(); }
void RectTransform::SetLocalScale(const Vector3& s) { transform().SetLocalScale(s); }
Vector3 RectTransform::localEulerAngles() const { return transform().localEulerAngles(); }
void RectTransform::SetLocalEulerAngles(const Vector3& degrees) {
    transform().SetLocalEulerAngles(degrees);
}

Vector2 RectTransform::LocalToScreen(const Vector2& local) const {
    const Vector3 w = transform().TransformPoint({local.x, local.y, 0});
    return {w.x, w.y};
}

bool RectTransform::ScreenToLocal(const Vector2& screen, Vector2& local) const {
    const Vector3 s = transform().lossyScale();
    // Mapping back divides by the scale, so a near-zero axis is refused and `local` stays as it
    // was.
    if (std::fabs(s.x) < 1e-6f || std::fabs(s.y) < 1e-6f) return false;
    const Vector3 l =
        transform().InverseTransformPoint({screen.x, screen.y, transform().position().z});
    local = {l.x, l.y};
    return true;
}

// Tested in local space, so a turned element is hit by its turned shape; points on the edge count
// as inside.
bool RectTransform::ContainsScreenPoint(const Vector2& screen) const {
    Vector2 local;
    return ScreenToLocal(screen, local) && rect().Contains(local);
}

std::array<Vector2, 4> RectTransform::ScreenCorners() const {
    const Rect r = rect();
    return {LocalToScreen(r.min), LocalToScreen({r.min.x, r.max.y}), LocalToScreen(r.max),
            LocalToScreen({r.max.x, r.min.y})};
}

}  // namespace vz::ui
