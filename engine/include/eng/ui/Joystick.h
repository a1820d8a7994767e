#pragma once
// The on-screen joystick: a UI element (it needs a RectTransform under a canvas) that turns a drag
// begun inside its area into two axes in [-1, 1]: horizontal to the right, vertical up. The axes
// are the pointer's offset from the area's centre in units of `reach` times the area's
// radius (half its shorter side), kept within the unit circle; below `deadZone` they read 0, and
// they return to 0 when the pointer lets go. `knob`, when set, is moved to show the offset.
#include "eng/ui/UiComponent.h"
#include "eng/ui/UiPointerTarget.h"

namespace eng {

class RectTransform;

class Joystick : public UiComponent, public UiPointerTarget {
public:
    float reach = 1;
    float deadZone = 0;
    bool useX = true;
    bool useY = true;
    Ref<RectTransform> knob;

    UiKind uiKind() const override { return UiKind::Joystick; }
    UiPointerTarget* pointerTarget() override { return this; }

    float horizontal() const { return axes_.x; }
    float vertical() const { return axes_.y; }
    Vec2 axes() const { return axes_; }
    bool held() const { return held_; }

    bool uiTakesPress() const override { return true; }
    bool uiTakesDrag() const override { return true; }
    bool uiDragsAtOnce() const override { return true; }
    void uiPress(const UiPointer& p) override;
    void uiDrag(const UiPointer& p) override { follow(p.position); }
    void uiDragEnd(const UiPointer&) override { release(); }
    void uiRelease(const UiPointer&, bool) override { release(); }
    void onDisable() override { release(); }

private:
    void follow(Vec2 screenPoint);
    void release();
    Vec2 axes_{0};
    bool held_ = false;
};

} // namespace eng
