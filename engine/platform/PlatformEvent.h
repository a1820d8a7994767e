#pragma once
// Plain events pumped from the operating system, one list per frame. The input system turns
// them into the frame's keys, pointer and fingers; the engine reads focus and minimise events
// for its pause flag. No library types appear here.
#include <cstdint>

namespace eng {

// The keys the game and the developer tools use. Letters and digits are contiguous.
enum class Key : int32_t {
    Unknown = 0,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Up, Down, Left, Right,
    Space, Enter, Escape, Backspace, Tab,
    LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Minus, Equals, Comma, Period, Slash,
    Count
};

// The key's name as written in key bindings ("K", "Up", "Escape"), or "Unknown".
const char* keyName(Key key);

enum class MouseButton : int32_t { None = 0, Left = 1, Middle = 2, Right = 3 };

enum class PlatformEventType : int32_t {
    KeyDown,
    KeyUp,
    MouseDown,
    MouseUp,
    MouseMove,
    MouseWheel,
    FingerDown,
    FingerUp,
    FingerMove,
    // The drawable size changed (width and height in pixels).
    Resize,
    Quit,
    FocusLost,
    FocusGained,
    Minimised,
    Restored,
};

// Positions and movements are in drawable pixels, origin top-left, y down: the same space as
// the 2D drawing pass, whatever the display's pixel density.
struct PlatformEvent {
    PlatformEventType type = PlatformEventType::Quit;
    Key key = Key::Unknown;
    // Key held down long enough for the system to repeat it.
    bool repeat = false;
    MouseButton button = MouseButton::None;
    // Mouse events that the system made up from a touch (a real finger also arrives as Finger*).
    bool fromTouch = false;
    int64_t fingerId = 0;
    float x = 0, y = 0;
    float dx = 0, dy = 0;
    // MouseWheel: dy is the vertical scroll in notches, positive away from the user.
    float pressure = 0;
    int32_t width = 0, height = 0;
    // Milliseconds since the platform started.
    uint32_t timeMs = 0;
};

} // namespace eng
