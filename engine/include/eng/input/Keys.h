#pragma once
// Keyboard keys. A key is named the way the window library names it ("Escape", "K", "Up",
// "Left Shift"); names are matched without regard to case, spaces, hyphens or underscores, and a
// few common aliases are understood ("Esc", "Enter", "UpArrow", "Ctrl"). Keys outside this list
// still work by name through Input; they just have no Key value.
#include <cstdint>
#include <string>
#include <string_view>

namespace eng {

enum class Key : int32_t {
    Unknown = 0,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Num0,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Escape,
    Return,
    Space,
    Tab,
    Backspace,
    Delete,
    Insert,
    Home,
    End,
    PageUp,
    PageDown,
    Up,
    Down,
    Left,
    Right,
    LeftShift,
    RightShift,
    LeftCtrl,
    RightCtrl,
    LeftAlt,
    RightAlt,
    Minus,
    Equals,
    Comma,
    Period,
    Slash,
    Backslash,
    Semicolon,
    Quote,
    LeftBracket,
    RightBracket,
    Backquote,
    Keypad0,
    Keypad1,
    Keypad2,
    Keypad3,
    Keypad4,
    Keypad5,
    Keypad6,
    Keypad7,
    Keypad8,
    Keypad9,
    KeypadEnter,
    KeypadPlus,
    KeypadMinus,
    Pause,
    AcBack, // the system's back key ("AC Back")
    Count
};

// Key::Unknown when the name is not one of the listed keys.
Key keyFromName(std::string_view name);
// The key's usual name ("Escape", "K", "Left Shift"); "" for Unknown.
const char* keyName(Key key);
// The form names are compared in: lower case, without spaces, hyphens and underscores
// (a one-character name is only lower-cased, and a trailing "-" is kept: "Keypad -").
std::string normaliseKeyName(std::string_view name);

} // namespace eng
