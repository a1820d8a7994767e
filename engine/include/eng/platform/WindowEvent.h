#pragma once
// Plain events pumped from the operating system by the window, one list per frame. The input
// service turns them into the frame's keys, pointer and fingers; focus and minimise events feed
// the engine's pause flag. No library types appear here.
//
// Keys are named the way the window library names them ("Escape", "K", "Up", "Left Shift").
// Mouse positions are drawable pixels from the top-left, y down (the space of the 2D pass);
// finger positions are fractions of the window, 0..1 on each axis, y down. Key repeats and
// the mouse events the system makes up from touches are dropped, so a touch arrives once.
#include <cstdint>
#include <string>

namespace eng {

enum class WindowEventType : uint8_t {
    KeyDown,
    KeyUp,
    MouseMove,
    MouseDown,  // button: 1 left, 2 middle, 3 right
    MouseUp,
    MouseWheel, // dy: notches, positive away from the user
    FingerDown, // finger: its id
    FingerMove,
    FingerUp,
    Resize,     // width, height: the new drawable size in pixels
    FocusLost,
    FocusGained,
    Minimised,
    Restored,
    Quit,
    PadAdded,      // pad: its id while it stays connected
    PadRemoved,
    PadButtonDown, // key: the button's name ("a", "start", "dpup")
    PadButtonUp,
    PadAxis,       // key: the axis' name ("leftx"); x: -1 to 1
};

struct WindowEvent {
    WindowEventType type = WindowEventType::MouseMove;
    std::string key;
    int32_t button = 0;
    int64_t finger = 0;
    float x = 0, y = 0;
    float dx = 0, dy = 0;
    int32_t width = 0, height = 0;
    int32_t pad = 0;
    // Milliseconds since the window system started.
    uint32_t timeMs = 0;

    static WindowEvent of(WindowEventType t) {
        WindowEvent e;
        e.type = t;
        return e;
    }
};

} // namespace eng
