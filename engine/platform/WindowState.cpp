/*
 * Keeps a window's size, position and fullscreen flag in a small line-based text file between
 * runs. Saving turns a placement into text and replaces the file; loading reads the text back
 * through a strict parser whose exceptions become an error string. Fitting is a separate step that
 * touches no file: it drops a stored size or position that the given displays cannot show. Nothing
 * is shared between calls.
 */
#include "eng/platform/WindowState.h"

#include "eng/core/Json.h"
#include "eng/platform/Files.h"
#include "eng/platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <sstream>

namespace eng {

std::string WindowState::defaultPath() {
    std::string dir = Paths::dataDir();
    // An empty result means there is no data folder, and save() turns it into an error.
    return dir.empty() ? std::string() : dir + "/window.txt";
}

std::string WindowState::toText(const WindowPlacement& p) {
    std::string s = "rallyshot-window " + std::to_string(kVersion) + "\n";
    // A size or position that is not set gets no line, so parse() leaves its flag false.
    if (p.hasSize) s += "size " + std::to_string(p.width) + " " + std::to_string(p.height) + "\n";
    if (p.hasPosition) s += "position " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
    s += std::string("fullscreen ") + (p.fullscreen ? "1" : "0") + "\n";
    return s;
}

WindowPlacement WindowState::parse(const std::string& text, const std::string& fileName) {
    WindowPlacement p;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    bool header = false;
    // Captures lineNo by reference, so the message names the line being read when it is thrown.
    auto fail = [&](const std::string& expected) {
        throw LoadError(fileName + ":" + std::to_string(lineNo) + ": expected " + expected);
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // Text with CRLF endings keeps the \r after getline; left in, a blank line would not count
        // as empty and would be rejected.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::istringstream words(line);
        std::string word, extra;
        words >> word;
        auto two = [&](int32_t& a, int32_t& b) {
            long long x = 0, y = 0;
            // Reading into 64 bits lets the range check run before the narrowing: 3000000000 is
            // refused instead of wrapping. A third word on the line is refused too.
            if (!(words >> x >> y) || (words >> extra) || x < -100000 || x > 100000 || y < -100000 || y > 100000)
                return false;
            a = static_cast<int32_t>(x);
            b = static_cast<int32_t>(y);
            return true;
        };
        if (!header) {
            int version = 0;
            if (word != "rallyshot-window" || !(words >> version) || (words >> extra))
                fail("the header \"rallyshot-window " + std::to_string(kVersion) + "\"");
            if (version != kVersion) fail("version " + std::to_string(kVersion) + ", found " + std::to_string(version));
            header = true;
        } else if (word == "size") {
            if (!two(p.width, p.height) || p.width < 64 || p.height < 64) fail("two whole numbers from 64 after size");
            p.hasSize = true;
        } else if (word == "position") {
            if (!two(p.x, p.y)) fail("two whole numbers after position");
            p.hasPosition = true;
        } else if (word == "fullscreen") {
            std::string v;
            if (!(words >> v) || (v != "0" && v != "1") || (words >> extra)) fail("0 or 1 after fullscreen");
            p.fullscreen = v == "1";
        } else {
            fail("size, position or fullscreen, found \"" + word + "\"");
        }
    }
    if (!header) {
        lineNo = 1;
        fail("the header \"rallyshot-window " + std::to_string(kVersion) + "\"");
    }
    return p;
}

bool WindowState::load(const std::string& path, WindowPlacement& out, std::string& error) {
    // Reset first, so a missing, unreadable or malformed file leaves a default placement, never a
    // half-filled one.
    out = WindowPlacement{};
    error.clear();
    const std::optional<std::string> text = Files::read(path);
    if (!text) {
        // No file yet is a normal first run, not an error.
        if (errno == ENOENT) return true;
        error = path + ": cannot read the window's place: " + std::strerror(errno);
        return false;
    }
    try {
        out = parse(*text, path);
    } catch (const LoadError& e) {
        error = e.what();
        return false;
    }
    return true;
}

bool WindowState::save(const std::string& path, const WindowPlacement& p, std::string& error) {
    error.clear();
    if (path.empty()) {
        error = "no data folder to keep the window's place in";
        return false;
    }
    DirCheck dir = Paths::ensureDir(Paths::parentOf(path));
    if (!dir.writable) {
        error = dir.error;
        return false;
    }
    if (!Files::replace(path, toText(p))) {
        error = path + ": cannot write the window's place: " + std::strerror(errno);
        return false;
    }
    return true;
}

WindowPlacement WindowState::fit(const WindowPlacement& p, const std::vector<DisplayArea>& displays) {
    if (displays.empty()) return p;
    WindowPlacement out = p;
    // The size must fit whole within a single display; areas are not added together.
    if (out.hasSize) {
        bool fits = false;
        for (const DisplayArea& d : displays)
            if (out.width <= d.width && out.height <= d.height) fits = true;
        if (!fits) out.hasSize = false;
    }
    if (out.hasPosition) {
        // The middle of the window as it will open (its own size, else the size it will get).
        int32_t w = out.hasSize ? out.width : 0, h = out.hasSize ? out.height : 0;
        // Widened to 64 bits so the sum cannot overflow. With x 1500 and width 800 the middle is
        // 1900, inside a display spanning 0 to 1919; with x 1800 it is 2200, outside.
        int64_t cx = int64_t(out.x) + w / 2, cy = int64_t(out.y) + h / 2;
        bool on = false;
        for (const DisplayArea& d : displays)
            if (cx >= d.x && cx < int64_t(d.x) + d.width && cy >= d.y && cy < int64_t(d.y) + d.height) on = true;
        // A position is kept only together with a size that survived the check above.
        if (!on || !out.hasSize) out.hasPosition = false;
    }
    return out;
}

} // namespace eng
