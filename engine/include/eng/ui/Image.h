#pragma once
// A picture in the element's rectangle: a colour, a picture (see UiDrawList.h for the names), and
// a fill amount that is kept in [0, 1] whatever is written to it.
#include "eng/ui/UiComponent.h"
#include "eng/ui/UiDrawList.h"

namespace eng {

class Image : public UiComponent {
public:
    Color color;
    UiFillMode fillMode = UiFillMode::None;
    bool keepAspect = false;
    // Canvas units; 0 takes the picture's own ("panel": 24, "rounded": half the short side).
    float cornerRadius = 0;
    // Whether it catches the pointer (and so hides what lies beneath).
    bool blocksPointer = true;
    // Drawn (and catching the pointer) over all the element may be drawn in, the whole screen
    // outside scroll areas, whatever its rectangle: a panel's dim backdrop, which reaches past a
    // canvas's safe area to the window's edges. Its text and children keep the rectangle.
    bool fillsScreen = false;

    UiKind uiKind() const override { return UiKind::Image; }

    float fillAmount() const { return fill_.value; }
    void setFillAmount(float v) { fill_.value = UiFraction::clamp(v); }
    const std::string& picture() const { return picture_.name; }
    // An unknown procedural name is refused with an error in the log (the picture stays).
    void setPicture(const std::string& name);
    void setColor(const Color& c) { color = c; }

    // What a Button does to its image this pass: colour multiplied in, picture shown instead.
    void setTransition(const Color& tint, const std::string* picture, uint64_t pass);

private:
    friend class UiSystem;
    friend struct UiFields;
    UiPicture picture_;
    UiFraction fill_;
    Color tint_;
    const std::string* swap_ = nullptr;
    uint64_t transitionPass_ = 0;
};

} // namespace eng
