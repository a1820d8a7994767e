#pragma once
// Where the game's window was, remembered between runs: its size and position while not full
// screen, and whether it was full screen. Kept as a small text file in the data folder:
//   rallyshot-window 1
//   size 540 960
//   position 120 80
//   fullscreen 0
// Written whole to a temporary file, synced and renamed over the old one, so that a crash leaves
// the old file or the new one. A broken file is reported (path, line, what was expected) and the
// window opens as if there were none.
#include <cstdint>
#include <string>
#include <vector>

namespace eng {

struct WindowPlacement {
    bool hasSize = false;
    int32_t width = 0, height = 0;
    bool hasPosition = false;
    int32_t x = 0, y = 0;
    bool fullscreen = false;
    bool operator==(const WindowPlacement&) const = default;
};

// A display's usable area in screen units.
struct DisplayArea {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

class WindowState {
public:
    static constexpr int kVersion = 1;
    // window.txt in the data folder; empty when there is no data folder.
    static std::string defaultPath();

    static std::string toText(const WindowPlacement& p);
    // Throws LoadError naming the file, the line and what was expected.
    static WindowPlacement parse(const std::string& text, const std::string& fileName);
    // False with error set when the file cannot be read or is broken; a missing file is not an
    // error (ok with nothing set).
    static bool load(const std::string& path, WindowPlacement& out, std::string& error);
    static bool save(const std::string& path, const WindowPlacement& p, std::string& error);

    // What is left of a remembered placement on these displays: a size that fits no display is
    // dropped, and so is a position that would put the window's middle on no display. With no
    // displays known, it is kept as it is.
    static WindowPlacement fit(const WindowPlacement& p, const std::vector<DisplayArea>& displays);
};

} // namespace eng
