#pragma once
// A scroll area: its rectangle is a window onto `content` (a child; the first child with a
// RectTransform when not set), which the pointer drags sideways with `alongX` (and up and down with `alongY`).
// The content is kept covering the window where it is bigger, and at the window's start where it
// is smaller. What lies outside the window is not drawn and does not catch the pointer when
// `clip` is on. After a drag the content glides on when `glide` is on, keeping `glideKeep` of its
// speed per second.
#include "eng/ui/UiComponent.h"
#include "eng/ui/UiPointerTarget.h"
#include "eng/ui/UiTypes.h"

namespace eng {

class RectTransform;

class ScrollArea : public UiComponent, public UiPointerTarget {
public:
    Ref<RectTransform> content;
    bool alongX = true;
    bool alongY = false;
    bool clip = true;
    bool glide = true;
    float glideKeep = 0.1f;

    UiKind uiKind() const override { return UiKind::ScrollArea; }
    UiPointerTarget* pointerTarget() override { return this; }

    RectTransform* contentRect() const;
    // 0 at the start (left / top), 1 at the end, per axis; 0 where the content fits the window.
    Vec2 scrollFraction() const;
    void setScrollFraction(Vec2 p);
    Vec2 speed() const { return velocity_; }
    void stop() { velocity_ = Vec2(0); }
    bool dragging() const { return dragging_; }

    bool uiTakesDrag() const override { return true; }
    void uiDragBegin(const UiPointer&) override;
    void uiDrag(const UiPointer& p) override;
    void uiDragEnd(const UiPointer&) override;
    void onDisable() override;

    // The UI pass: glide, then keep the content in bounds (content placed in the window's units).
    void step(float dt);
    void clampContent(RectTransform& view, RectTransform& content, Vec2 viewSize, Vec2 contentSize);

private:
    friend class UiSystem;
    Vec2 velocity_{0};
    bool dragging_ = false;
    float pixelsPerUnit_ = 1;
};

} // namespace eng
