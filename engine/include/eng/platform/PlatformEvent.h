#pragma once
// What the window (or a script, or a replay) tells the engine about the outside world, one event
// type for all of them. The window turns its library's events into these (no library types appear
// here); the input service applies the ones of a frame at the start of that frame, in the order
// they came, and turns them into keys, the pointer, fingers, the pause flag and quit.
//
// Coordinates: mouse positions are drawable pixels from the top-left of the window, y down. Finger
// positions are normalised to the window (0..1 on each axis, y down). The window drops key repeats
// and the mouse events its library makes up from touches, so a touch is reported once, as a
// finger. It does not pause the engine itself: Input does, from the focus and minimise events, so
// that a replay pauses where the recorded run did.
//
// Gamepads: pad is the pad's id for as long as it stays connected (a pad plugged in again gets a
// new one); key is a button or axis name from Gamepad.h and x an axis value from -1 to 1.
#include <cstdint>
#include <string>

namespace eng {

enum class PlatformEventType : uint8_t {
    KeyDown, // key: its name ("Escape", "K", "Up", "Left Shift")
    KeyUp,
    MouseMove, // x, y: pixels
    MouseDown, // button: 1 left, 2 middle, 3 right; x, y: pixels
    MouseUp,
    FingerDown, // finger: id; x, y: normalised
    FingerMove,
    FingerUp,
    Resize, // width, height: the new drawable size in pixels
    FocusLost,
    FocusGained,
    Minimised,
    Restored,
    Quit,
    PadAdded, // pad
    PadRemoved, // pad
    PadButtonDown, // pad; key: the button's name ("a", "start", "dpup")
    PadButtonUp,
    PadAxis, // pad; key: the axis' name ("leftx"); x: its value, -1 to 1
    MouseWheel, // dy: notches, positive away from the user (the input service has no use for it)
};

struct PlatformEvent {
    PlatformEventType type = PlatformEventType::MouseMove;
    std::string key;
    int32_t button = 0;
    int64_t finger = 0;
    float x = 0, y = 0;
    // The window's movement since the last event (mouse and finger moves, the wheel); not recorded.
    float dx = 0, dy = 0;
    int32_t width = 0, height = 0;
    int32_t pad = 0;

    bool operator==(const PlatformEvent&) const = default;

    static PlatformEvent keyDown(std::string name) { return keyEvent(PlatformEventType::KeyDown, std::move(name)); }
    static PlatformEvent keyUp(std::string name) { return keyEvent(PlatformEventType::KeyUp, std::move(name)); }
    static PlatformEvent mouseMove(float px, float py) { return mouse(PlatformEventType::MouseMove, 0, px, py); }
    static PlatformEvent mouseDown(int32_t b, float px, float py) {
        return mouse(PlatformEventType::MouseDown, b, px, py);
    }
    static PlatformEvent mouseUp(int32_t b, float px, float py) { return mouse(PlatformEventType::MouseUp, b, px, py); }
    static PlatformEvent fingerDown(int64_t id, float nx, float ny) {
        return touch(PlatformEventType::FingerDown, id, nx, ny);
    }
    static PlatformEvent fingerMove(int64_t id, float nx, float ny) {
        return touch(PlatformEventType::FingerMove, id, nx, ny);
    }
    static PlatformEvent fingerUp(int64_t id, float nx, float ny) {
        return touch(PlatformEventType::FingerUp, id, nx, ny);
    }
    static PlatformEvent resize(int32_t w, int32_t h) {
        PlatformEvent e;
        e.type = PlatformEventType::Resize;
        e.width = w;
        e.height = h;
        return e;
    }
    static PlatformEvent padAdded(int32_t pad) { return padEvent(PlatformEventType::PadAdded, pad, {}, 0); }
    static PlatformEvent padRemoved(int32_t pad) { return padEvent(PlatformEventType::PadRemoved, pad, {}, 0); }
    static PlatformEvent padButtonDown(int32_t pad, std::string name) {
        return padEvent(PlatformEventType::PadButtonDown, pad, std::move(name), 0);
    }
    static PlatformEvent padButtonUp(int32_t pad, std::string name) {
        return padEvent(PlatformEventType::PadButtonUp, pad, std::move(name), 0);
    }
    static PlatformEvent padAxis(int32_t pad, std::string name, float value) {
        return padEvent(PlatformEventType::PadAxis, pad, std::move(name), value);
    }
    static PlatformEvent of(PlatformEventType t) {
        PlatformEvent e;
        e.type = t;
        return e;
    }

private:
    static PlatformEvent padEvent(PlatformEventType t, int32_t pad, std::string name, float value) {
        PlatformEvent e;
        e.type = t;
        e.pad = pad;
        e.key = std::move(name);
        e.x = value;
        return e;
    }
    static PlatformEvent keyEvent(PlatformEventType t, std::string name) {
        PlatformEvent e;
        e.type = t;
        e.key = std::move(name);
        return e;
    }
    static PlatformEvent mouse(PlatformEventType t, int32_t b, float px, float py) {
        PlatformEvent e;
        e.type = t;
        e.button = b;
        e.x = px;
        e.y = py;
        return e;
    }
    static PlatformEvent touch(PlatformEventType t, int64_t id, float nx, float ny) {
        PlatformEvent e;
        e.type = t;
        e.finger = id;
        e.x = nx;
        e.y = ny;
        return e;
    }
};

} // namespace eng
