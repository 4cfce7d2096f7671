// The layout rectangle of a UI element: anchors in the parent's rectangle, a pivot, a size and
// an anchored position. Position, rotation and scale live in the object's own Transform, in
// canvas units; a canvas root places its tree in screen pixels (origin bottom-left, y up), so
// a rectangle's world pose is its screen pose. Rotations turn about the screen's z axis,
// positive counter-clockwise.
#pragma once

#include <array>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vz::ui {

/// An axis-aligned rectangle; min is the lower-left corner.
struct Rect {
    Vector2 min{0, 0};
    Vector2 max{0, 0};

    Vector2 size() const { return max - min; }
    Vector2 center() const { return (min + max) * 0.5f; }
    bool Contains(const Vector2& p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
};

class RectTransform final : public Component {
  public:
    // Anchors and pivot are fractions of the parent's (anchors) or own (pivot) rectangle, 0..1.
    // Changing them, or the size, keeps every anchored position in this subtree.
    const Vector2& anchorMin() const { return anchorMin_; }
    const Vector2& anchorMax() const { return anchorMax_; }
    const Vector2& pivot() const { return pivot_; }
    /// Size beyond what the anchors span, in canvas units (the plain size for point anchors).
    const Vector2& sizeDelta() const { return sizeDelta_; }
    void SetAnchors(const Vector2& min, const Vector2& max);
    void SetPivot(const Vector2& pivot);
    void SetSizeDelta(const Vector2& sizeDelta);

    /// The pivot's offset from the anchor point, in the parent's canvas units.
    Vector2 anchoredPosition() const;
    void SetAnchoredPosition(const Vector2& p);

    // The object's local pose, for code that thinks in rectangles.
    const Vector3& localPosition() const;
    void SetLocalPosition(const Vector3& p);
    const Vector3& localScale() const;
    void SetLocalScale(const Vector3& s);
    /// Euler angles in degrees; a UI element normally only uses z (counter-clockwise).
    Vector3 localEulerAngles() const;
    void SetLocalEulerAngles(const Vector3& degrees);

    /// Width and height in own canvas units.
    Vector2 size() const;
    /// The rectangle in its own local space (the pivot at the origin).
    Rect rect() const;
    /// The rectangle this element would have inside a parent of `parentSize` (for walks down
    /// the tree that already know it).
    Rect RectIn(const Vector2& parentSize) const;
    /// The rectangle of the parent element; nullptr at a canvas root.
    RectTransform* parentRect() const;

    /// A point in this rectangle's local space, in screen pixels.
    Vector2 LocalToScreen(const Vector2& local) const;
    /// The screen point in this rectangle's local space; false when the element is flattened
    /// to nothing (a zero scale), where no point maps back.
    bool ScreenToLocal(const Vector2& screen, Vector2& local) const;
    bool ContainsScreenPoint(const Vector2& screen) const;
    /// Lower-left, upper-left, upper-right, lower-right, in screen pixels.
    std::array<Vector2, 4> ScreenCorners() const;

  private:
    template <class Change>
    void KeepingLayout(Change change);
    Vector2 AnchorReference() const;

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 sizeDelta_{100, 100};
};

}  // namespace vz::ui
