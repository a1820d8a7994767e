/*
 * Tracks whether a button is held and turns that, together with interactable, into the tint,
 * picture and scale of one UI pass. Press and release only change the flags; handlers run through
 * click().
 */
#include "eng/ui/Button.h"

#include "eng/ui/RectTransform.h"
#include "eng/ui/UiSystem.h"

namespace eng {

void Button::click() {
    if (!interactable || !isActiveAndEnabled()) return;
    onClick.invoke();
}

void Button::uiPress(const UiPointer&) {
    pressed_ = true;
    inside_ = true;
}

void Button::uiRelease(const UiPointer&, bool) {
    pressed_ = false;
    inside_ = false;
}

void Button::onEnable() { UiSystem::get().addButton(this); }

// A button disabled while held must not come back pressed.
void Button::onDisable() { pressed_ = inside_ = false; }

void Button::applyTransition(uint64_t pass, Image* ownImage, RectTransform* rect) {
    Image* image = targetImage.get();
    // The button's own image steps in only if no target was ever set, not when a set target is
    // gone.
    if (!image && !targetImage.wasSet()) image = ownImage;
    bool down = pressed() && interactable;
    if (image) {
        const std::string* swap = !interactable ? &disabledPicture.name : (down ? &pressedPicture.name : nullptr);
        const Color& tint = !interactable ? disabledTint : (down ? pressedTint : idleTint);
        image->setTransition(tint, swap && !swap->empty() ? swap : nullptr, pass);
    }
    if (down && rect) rect->visualScale_ = pressedScale;
}

} // namespace eng
