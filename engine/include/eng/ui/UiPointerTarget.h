#pragma once
// UI components that take the pointer. The UI finds the topmost element under the pointer and
// gives the press to the nearest target on it or above it that takes presses; a target that is
// not interactable takes the press and ignores it, so nothing beneath it hears it either. A drag
// goes to the nearest target that takes drags: at once for one that drags at once (a joystick),
// else when the pointer has moved further than a small threshold from the press (a scroll area;
// the press is then cancelled, so a button in a scroll area does not click).
#include "eng/core/Math.h"

namespace eng {

struct UiPointer {
    Vec2 position{0}; // screen pixels, y down
    Vec2 delta{0}; // since the last report, pixels, y down
    Vec2 pressPosition{0}; // where the press began
};

class UiPointerTarget {
public:
    virtual ~UiPointerTarget() = default;
    virtual bool uiTakesPress() const { return false; }
    virtual bool uiTakesDrag() const { return false; }
    virtual bool uiDragsAtOnce() const { return false; }
    virtual bool uiInteractable() const { return true; }

    virtual void uiPress(const UiPointer&) {}
    // The press ended: released, cancelled by a drag, or lost. `inside`: over this target then.
    virtual void uiRelease(const UiPointer&, bool inside) {}
    // Each frame while pressed: whether the pointer is over this target.
    virtual void uiHover(bool inside) {}
    virtual void uiClick(const UiPointer&) {}
    virtual void uiDragBegin(const UiPointer&) {}
    virtual void uiDrag(const UiPointer&) {}
    virtual void uiDragEnd(const UiPointer&) {}
};

} // namespace eng
