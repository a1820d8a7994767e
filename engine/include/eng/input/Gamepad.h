#pragma once
// Gamepad buttons and axes, named the way the window library's game controller layer names them
// ("a", "b", "start", "dpup", "leftx", ...), so that a pad's events read the same in a recording
// as on the wire. The buttons are by position: A is the bottom (south) face button, B the right
// (east) one, whatever the pad prints on them.
#include <cstdint>
#include <string_view>

namespace eng {

enum class PadButton : uint8_t {
    A,
    B,
    X,
    Y,
    Back,
    Guide,
    Start,
    LeftStick,
    RightStick,
    LeftShoulder,
    RightShoulder,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    Count
};

// Axes read -1 to 1; the sticks' y axes are positive towards the player (pushed down), the
// triggers 0 to 1.
enum class PadAxis : uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };

// PadButton::Count / PadAxis::Count when the name is not one of the listed ones.
PadButton padButtonFromName(std::string_view name);
PadAxis padAxisFromName(std::string_view name);
const char* padButtonName(PadButton b);
const char* padAxisName(PadAxis a);

} // namespace eng
