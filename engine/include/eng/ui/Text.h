#pragma once
// A text label in the element's rectangle. Font size and outline width are in canvas units.
#include "eng/ui/UiComponent.h"
#include "eng/ui/UiTypes.h"

#include <string>

namespace eng {

class Text : public UiComponent {
public:
    std::string text;
    float fontSize = 36;
    Color color;
    UiHAlign horizontalAlignment = UiHAlign::Center;
    UiVAlign verticalAlignment = UiVAlign::Middle;
    Color outlineColor{0, 0, 0, 1};
    float outlineWidth = 0;
    bool bold = false;
    bool wrap = true;
    bool blocksPointer = false;

    UiKind uiKind() const override { return UiKind::Text; }
    void setText(const std::string& t) { text = t; }
};

} // namespace eng
