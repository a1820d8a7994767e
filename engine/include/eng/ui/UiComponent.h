#pragma once
// Base of the UI's components, so that the UI pass sorts an object's components in one walk.
#include "eng/core/Component.h"

namespace eng {

class UiPointerTarget;

enum class UiKind : uint8_t { Rect, Canvas, Image, Text, Button, Layout, ScrollArea, Joystick };

class UiComponent : public Component {
public:
    virtual UiKind uiKind() const = 0;
    // Components that take the pointer (buttons, scroll areas, joysticks).
    virtual UiPointerTarget* pointerTarget() { return nullptr; }
};

} // namespace eng
