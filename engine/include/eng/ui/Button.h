#pragma once
// A button: a click (press and release on the same button) runs its onClick actions, the ones
// from the scene file and those added from code, in order. While it is not interactable clicks are
// ignored, and it still hides what lies beneath it.
//
// Feedback on its target image (the Image on the same object unless set): the image's colour is
// multiplied by idleTint, pressedTint while held with the pointer on it, or disabledTint
// while not interactable; pressedPicture and disabledPicture, when set, replace the picture in
// those states. While pressed the whole button is drawn at pressedScale about its pivot.
// A gamepad reaches buttons through the UI's focus (the d-pad moves it, A clicks the focused one).
#include "eng/core/ActionList.h"
#include "eng/core/Reflection.h"
#include "eng/ui/Image.h"
#include "eng/ui/UiComponent.h"
#include "eng/ui/UiPointerTarget.h"

#include <string>

namespace eng {

class RectTransform;

class Button : public UiComponent, public UiPointerTarget {
public:
    ActionList onClick;
    bool interactable = true;
    Ref<Image> targetImage;
    Color idleTint{1, 1, 1, 1};
    Color pressedTint{0.78f, 0.78f, 0.78f, 1};
    Color disabledTint{0.78f, 0.78f, 0.78f, 0.5f};
    UiPicture pressedPicture, disabledPicture;
    float pressedScale = 0.95f;
    // Where a gamepad's focus goes first when this button's panel shows (UiSystem).
    bool focusFirst = false;

    UiKind uiKind() const override { return UiKind::Button; }
    UiPointerTarget* pointerTarget() override { return this; }

    void setInteractable(bool on) { interactable = on; }
    // Held down with the pointer on it.
    bool pressed() const { return pressed_ && inside_; }
    // Does what a click does: runs onClick when interactable and active.
    void click();

    // The UI pass shows the button's state on its image (the target, else `ownImage`) and `rect`.
    void applyTransition(uint64_t pass, Image* ownImage, RectTransform* rect);

    bool uiTakesPress() const override { return true; }
    bool uiInteractable() const override { return interactable; }
    void uiPress(const UiPointer&) override;
    void uiRelease(const UiPointer&, bool inside) override;
    void uiHover(bool inside) override { inside_ = inside; }
    void uiClick(const UiPointer&) override { click(); }
    void onDisable() override;
    void onEnable() override;

private:
    bool pressed_ = false, inside_ = false;
};

} // namespace eng
