/*
 * Fits a root canvas to the screen by setting its rectangle's size in canvas units and its scale
 * in pixels per unit. OnEnable takes the size from the scene's EventSystem, which calls
 * SetScreenSize again when the screen changes; nested canvases ignore both.
 */
#include "platform/ui/Canvas.h"

#include "platform/engine/GameObject.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"

namespace vz::ui {

bool Canvas::nested() const {
    for (const Transform* t = transform().parent(); t; t = t->parent())
        if (t->gameObject().GetComponent<Canvas>()) return true;
    return false;
}

void Canvas::OnEnable() {
    if (!nested()) SetScreenSize(EventSystem::Of(scene()).screenSize());
}

void Canvas::SetScreenSize(const Vector2& pixels) {
    // Written as a negated test so that NaN is refused too.
    if (!(pixels.x >= 1 && pixels.y >= 1)) return;
    if (nested()) return;
    RectTransform* root = gameObject().GetComponent<RectTransform>();
    if (!root) root = &gameObject().AddComponent<RectTransform>();

    const float sw = referenceResolution.x > 0 ? pixels.x / referenceResolution.x : 1;
    const float sh = referenceResolution.y > 0 ? pixels.y / referenceResolution.y : 1;
    const float t = math::Clamp01(matchWidthOrHeight);
    screen_ = pixels;
    // For 2560x1080 against 1280x720, sw is 2 and sh 1.5; matching height gives 1.5 and a root
    // about 1707x720 units.
    scale_ = sw + (sh - sw) * t;

    // The size change keeps the anchored positions below, so corner-anchored elements follow.
    root->SetAnchors({0, 0}, {0, 0});
    root->SetSizeDelta(pixels / scale_);
    transform().SetLocalRotation(math::Identity());
    transform().SetLocalScale({scale_, scale_, 1});
    // The position places the pivot, so this offset puts the lower-left corner at the screen's
    // origin.
    const Vector2 at = pixels * root->pivot();
    transform().SetLocalPosition({at.x, at.y, 0});
}

}  // namespace vz::ui
