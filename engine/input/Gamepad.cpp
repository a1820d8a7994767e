/*
 * Translates pad buttons and axes between their enum values and fixed text names, using the enum
 * value as the index into a name table, so that both directions share one source.
 */
#include "eng/input/Gamepad.h"

namespace eng {

namespace {
// The order must follow PadButton value by value. The asserts below check only the number of
// entries, so two swapped names would still compile and send presses to the wrong slot.
constexpr const char* kButtons[] = {"a",
                                    "b",
                                    "x",
                                    "y",
                                    "back",
                                    "guide",
                                    "start",
                                    "leftstick",
                                    "rightstick",
                                    "leftshoulder",
                                    "rightshoulder",
                                    "dpup",
                                    "dpdown",
                                    "dpleft",
                                    "dpright"};
constexpr const char* kAxes[] = {"leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};
static_assert(std::size(kButtons) == static_cast<size_t>(PadButton::Count));
static_assert(std::size(kAxes) == static_cast<size_t>(PadAxis::Count));
} // namespace

PadButton padButtonFromName(std::string_view name) {
    for (size_t i = 0; i < std::size(kButtons); ++i)
        if (name == kButtons[i]) return static_cast<PadButton>(i);
    // Count doubles as the answer for an unknown name. Matching is exact, so "A" is not found.
    return PadButton::Count;
}

PadAxis padAxisFromName(std::string_view name) {
    for (size_t i = 0; i < std::size(kAxes); ++i)
        if (name == kAxes[i]) return static_cast<PadAxis>(i);
    return PadAxis::Count;
}

const char* padButtonName(PadButton b) {
    size_t i = static_cast<size_t>(b);
    return i < std::size(kButtons) ? kButtons[i] : "";
}

const char* padAxisName(PadAxis a) {
    size_t i = static_cast<size_t>(a);
    return i < std::size(kAxes) ? kAxes[i] : "";
}

} // namespace eng
