/*
 * Translates between key names as text and Key values. A name goes through normaliseKeyName, which
 * drops case and separators, and is then looked up by binary search in a sorted alias table built
 * on first use. The table holds the normalised display names plus extra spellings, so "Page Up",
 * "page_up" and "pgup" give the same key. The way back is a plain index into the display names.
 */
#include "eng/input/Keys.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace eng {

namespace {

struct Alias {
    // Must be unique in the table: the sort is not stable, so which of two equal names wins a
    // lookup would be unspecified.
    std::string name; // normalised
    Key key;
};

// Indexed by the value of Key, so the order must follow the enum. The assert below checks only the
// count; two swapped names would still compile.
const char* const kNames[] = {
    "",           "A",           "B",         "C",
    "D",          "E",           "F",         "G",
    "H",          "I",           "J",         "K",
    "L",          "M",           "N",         "O",
    "P",          "Q",           "R",         "S",
    "T",          "U",           "V",         "W",
    "X",          "Y",           "Z",         "0",
    "1",          "2",           "3",         "4",
    "5",          "6",           "7",         "8",
    "9",          "F1",          "F2",        "F3",
    "F4",         "F5",          "F6",        "F7",
    "F8",         "F9",          "F10",       "F11",
    "F12",        "Escape",      "Return",    "Space",
    "Tab",        "Backspace",   "Delete",    "Insert",
    "Home",       "End",         "PageUp",    "PageDown",
    "Up",         "Down",        "Left",      "Right",
    "Left Shift", "Right Shift", "Left Ctrl", "Right Ctrl",
    "Left Alt",   "Right Alt",   "-",         "=",
    ",",          ".",           "/",         "\\",
    ";",          "'",           "[",         "]",
    "`",          "Keypad 0",    "Keypad 1",  "Keypad 2",
    "Keypad 3",   "Keypad 4",    "Keypad 5",  "Keypad 6",
    "Keypad 7",   "Keypad 8",    "Keypad 9",  "Keypad Enter",
    "Keypad +",   "Keypad -",    "Pause",     "AC Back",
};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<size_t>(Key::Count));

// Sorted by name for lookup.
const std::vector<Alias>& aliases() {
    static const std::vector<Alias> table = [] {
        std::vector<Alias> t;
        // Starts at 1 because 0 is not a real key; keyName refuses it too.
        for (int i = 1; i < static_cast<int>(Key::Count); ++i)
            t.push_back({normaliseKeyName(kNames[i]), static_cast<Key>(i)});
        // These skip normaliseKeyName, so they must be written in its output form: lower case, no
        // spaces or underscores. A name without a side, such as "shift", means the left key.
        const std::pair<const char*, Key> extra[] = {
            {"esc", Key::Escape},
            {"enter", Key::Return},
            {"uparrow", Key::Up},
            {"downarrow", Key::Down},
            {"leftarrow", Key::Left},
            {"rightarrow", Key::Right},
            {"shift", Key::LeftShift},
            {"ctrl", Key::LeftCtrl},
            {"control", Key::LeftCtrl},
            {"leftcontrol", Key::LeftCtrl},
            {"rightcontrol", Key::RightCtrl},
            {"alt", Key::LeftAlt},
            {"minus", Key::Minus},
            {"equals", Key::Equals},
            {"comma", Key::Comma},
            {"period", Key::Period},
            {"slash", Key::Slash},
            {"backslash", Key::Backslash},
            {"semicolon", Key::Semicolon},
            {"quote", Key::Quote},
            {"leftbracket", Key::LeftBracket},
            {"rightbracket", Key::RightBracket},
            {"backquote", Key::Backquote},
            {"keypadplus", Key::KeypadPlus},
            {"keypadminus", Key::KeypadMinus},
            {"pgup", Key::PageUp},
            {"pgdown", Key::PageDown},
        };
        for (auto& [n, k] : extra) t.push_back({n, k});
        std::sort(t.begin(), t.end(), [](const Alias& a, const Alias& b) { return a.name < b.name; });
        return t;
    }();
    return table;
}

} // namespace

std::string normaliseKeyName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    // A lone character is kept even if it is a separator, so "-" still names the minus key.
    if (name.size() == 1) {
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(name[0]))));
        return out;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        char ch = name[i];
        // A dash is a separator except at the end: "Left-Shift" becomes "leftshift", while "Keypad
        // -" becomes "keypad-" and stays apart from "Keypad +".
        if (ch == ' ' || ch == '_' || (ch == '-' && i + 1 < name.size())) continue;
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
    }
    return out;
}

Key keyFromName(std::string_view name) {
    if (name.empty()) return Key::Unknown;
    std::string n = normaliseKeyName(name);
    const auto& t = aliases();
    // Needs the same ordering as the sort in aliases(). lower_bound gives the first name not below
    // n, hence the equality test after it.
    auto it = std::lower_bound(t.begin(), t.end(), n, [](const Alias& a, const std::string& s) { return a.name < s; });
    return it != t.end() && it->name == n ? it->key : Key::Unknown;
}

const char* keyName(Key key) {
    int i = static_cast<int>(key);
    if (i <= 0 || i >= static_cast<int>(Key::Count)) return "";
    return kNames[i];
}

} // namespace eng
