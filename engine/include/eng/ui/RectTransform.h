#pragma once
// The rectangle of a UI element, placed in its parent's rectangle (the canvas for a top element).
// It sits on the same object as the element's Transform and keeps that Transform's local position
// in step, so the Transform's world position of a UI element is its pivot in screen pixels.
//
//   anchorMin, anchorMax  corners of the anchor box, as fractions of the parent's rectangle
//                         ((0, 0) top-left, (1, 1) bottom-right)
//   pivot                 the point of the element that is placed, as a fraction of its own rect
//   anchoredPosition      the pivot's offset from the anchor point (the anchor box's point at the
//                         pivot fractions), in canvas units, y down
//   sizeDelta             the element's size minus the anchor box's size
// So size = parentSize * (anchorMax - anchorMin) + sizeDelta, and the element's top-left is
// parentTopLeft + parentSize * lerp(anchorMin, anchorMax, pivot) + anchoredPosition - pivot * size.
//
// Moving the object's Transform (a tween, setPosition, setParent keeping the world placement)
// changes the anchored position to match; layout containers place their children themselves.
#include "eng/ui/UiComponent.h"
#include "eng/ui/UiTypes.h"

namespace eng {

class Canvas;

class RectTransform : public UiComponent {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 sizeDelta{100, 100};
    // Left out of the parent's layout container (a badge on a button in a row).
    bool skipLayout = false;

    UiKind uiKind() const override { return UiKind::Rect; }

    Vec2 anchoredPosition() const;
    void setAnchoredPosition(Vec2 p);
    void setAnchors(Vec2 min, Vec2 max) {
        anchorMin = min;
        anchorMax = max;
    }
    // Anchors on the parent's corners with no margin: the element fills its parent.
    void stretchToParent();
    // Sets sizeDelta so that the size becomes `size` under the current anchors.
    void setSize(Vec2 size);

    // Size in canvas units, from the current values up the hierarchy.
    Vec2 size() const;
    // The element's rectangle around its pivot, in its own units: (-pivot * size, size).
    UiRect localRect() const;
    // The parent's rectangle in the parent's units (the canvas's: from (0, 0)).
    UiRect parentRect() const;
    // Where the element lies on screen (the bounds of its corners), in pixels, from the Transform.
    UiRect screenRect() const;
    // The nearest canvas above (or on) this object; nullptr when there is none.
    Canvas* canvas() const;

    // As drawn in the last UI pass: the map from the element's own units to screen pixels.
    const Affine2& drawTransform() const { return drawTransform_; }
    bool drawnLastPass() const;

private:
    friend class UiSystem;
    friend class Button;
    friend class LayoutContainer;
    friend class ScrollArea;
    friend struct UiFields;
    Vec2 sizeIn(Vec2 parentSize) const {
        Vec2 s = parentSize * (anchorMax - anchorMin) + sizeDelta;
        return {std::max(0.0f, s.x), std::max(0.0f, s.y)};
    }
    Vec2 anchorReference(const UiRect& parent) const {
        return parent.min() + parent.size() * (anchorMin + (anchorMax - anchorMin) * pivot);
    }
    // Puts the Transform where the anchored position says, taking in any outside move first.
    void place(Vec2 reference);
    // Set by a layout container: its value wins over any outside move.
    void drive(Vec2 anchored) const;
    Vec2 currentReference() const;

    mutable Vec2 anchored_{0, 0};
    mutable Vec3 written_{0};
    mutable bool synced_ = false;
    float visualScale_ = 1; // pressed feedback, for drawing and hit tests only
    Affine2 drawTransform_;
    uint64_t drawnPass_ = 0;
};

} // namespace eng
