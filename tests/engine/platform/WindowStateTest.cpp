// The window's remembered place: the file, fitting it to the displays, and a window reading back
// its full screen and its place.
#include "eng/core/Json.h"
#include "eng/platform/Window.h"
#include "eng/platform/WindowState.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using eng::DisplayArea;
using eng::WindowPlacement;
using eng::WindowState;
namespace fs = std::filesystem;

struct TempDir {
    fs::path path = fs::temp_directory_path() / ("rs-window-" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

WindowPlacement place(int w, int h, int x, int y, bool full) {
    WindowPlacement p;
    p.hasSize = true;
    p.width = w;
    p.height = h;
    p.hasPosition = true;
    p.x = x;
    p.y = y;
    p.fullscreen = full;
    return p;
}

TEST(WindowState, TheFileKeepsSizePlaceAndFullScreen) {
    TempDir dir;
    std::string file = (dir.path / "sub" / "window.txt").string();
    std::string err;
    WindowPlacement p = place(720, 1280, -1900, 40, true), back;
    ASSERT_TRUE(WindowState::save(file, p, err)) << err;
    ASSERT_TRUE(WindowState::load(file, back, err)) << err;
    EXPECT_EQ(back, p);
    EXPECT_FALSE(fs::exists(file + ".tmp"));
    // Nothing but the file is left beside it (no temporary file, whatever its name).
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path()))
        beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"window.txt"});
    // A place that cannot be written over (a folder there) says which file and why.
    const std::string folder = (dir.path / "sub" / "taken").string();
    fs::create_directories(fs::path(folder) / "inside");
    EXPECT_FALSE(WindowState::save(folder, p, err));
    EXPECT_EQ(err, folder + ": cannot write the window's place: " + std::strerror(EISDIR));
    // Saving again replaces the file whole.
    p.fullscreen = false;
    p.hasPosition = false;
    p.x = p.y = 0;
    ASSERT_TRUE(WindowState::save(file, p, err)) << err;
    ASSERT_TRUE(WindowState::load(file, back, err)) << err;
    EXPECT_EQ(back, p);
    // No file yet is no error, and nothing is remembered.
    ASSERT_TRUE(WindowState::load((dir.path / "none.txt").string(), back, err)) << err;
    EXPECT_EQ(back, WindowPlacement{});
}

TEST(WindowState, ABrokenFileSaysWhereAndWhatWasExpected) {
    struct Case {
        const char* text;
        const char* where;
        const char* expected;
    } cases[] = {
        {"", "w.txt:1:", "the header"},
        {"rallyshot-window 2\n", "w.txt:1:", "version 1"},
        {"rallyshot-window 1\nsize 540\n", "w.txt:2:", "two whole numbers from 64 after size"},
        {"rallyshot-window 1\nsize 10 960\n", "w.txt:2:", "from 64"},
        {"rallyshot-window 1\nposition 1 2 3\n", "w.txt:2:", "two whole numbers after position"},
        {"rallyshot-window 1\n\nfullscreen yes\n", "w.txt:3:", "0 or 1 after fullscreen"},
        {"rallyshot-window 1\nmaximised 1\n", "w.txt:2:", "found \"maximised\""},
    };
    for (const Case& c : cases) {
        try {
            WindowState::parse(c.text, "w.txt");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const eng::LoadError& e) {
            std::string m = e.what();
            EXPECT_EQ(m.rfind(c.where, 0), 0u) << m;
            EXPECT_NE(m.find(c.expected), std::string::npos) << m;
        }
    }
    TempDir dir;
    std::string file = (dir.path / "window.txt").string();
    std::ofstream(file) << "rallyshot-window 1\nsize big\n";
    WindowPlacement back = place(1, 1, 1, 1, true);
    std::string err;
    EXPECT_FALSE(WindowState::load(file, back, err));
    EXPECT_EQ(back, WindowPlacement{});
    EXPECT_NE(err.find(file + ":2:"), std::string::npos) << err;
}

TEST(WindowState, ASizeNoDisplayHoldsAndAPlaceOnNoDisplayAreDropped) {
    const std::vector<DisplayArea> two = {{0, 0, 1920, 1040}, {1920, 0, 1280, 1400}};
    struct Case {
        WindowPlacement in;
        bool size, position;
    } cases[] = {
        {place(540, 960, 100, 50, false), true, true}, // on the first display
        {place(1000, 1300, 2000, 20, false), true, true}, // only the tall second display holds it
        {place(540, 960, 5000, 50, false), true, false}, // the display it was on is gone
        {place(540, 960, -600, 50, false), true, false}, // its middle is off every display
        {place(2000, 1500, 0, 0, true), false, false}, // too big for any display
    };
    for (const Case& c : cases) {
        WindowPlacement out = WindowState::fit(c.in, two);
        EXPECT_EQ(out.hasSize, c.size) << c.in.width << "x" << c.in.height << "+" << c.in.x;
        EXPECT_EQ(out.hasPosition, c.position) << c.in.width << "x" << c.in.height << "+" << c.in.x;
        EXPECT_EQ(out.fullscreen, c.in.fullscreen);
        if (out.hasSize) {
            EXPECT_EQ(out.width, c.in.width);
        }
    }
    // Displays unknown (offscreen): kept as remembered.
    EXPECT_EQ(WindowState::fit(place(9000, 9000, 0, 0, false), {}), place(9000, 9000, 0, 0, false));
}

TEST(WindowState, AWindowTogglesFullScreenAndReportsItsPlaceForTheNextRun) {
    for (eng::WindowMode mode : {eng::WindowMode::Headless, eng::WindowMode::Offscreen}) {
        eng::Window w;
        eng::WindowOptions o;
        o.mode = mode;
        o.placement = place(300, 500, 0, 0, false);
        o.placement.hasPosition = false;
        ASSERT_TRUE(w.open(o)) << w.error();
        EXPECT_EQ(w.width(), 300);
        EXPECT_EQ(w.height(), 500);
        EXPECT_FALSE(w.fullscreen());
        w.toggleFullscreen();
        EXPECT_TRUE(w.fullscreen());
        WindowPlacement p = w.placement();
        EXPECT_TRUE(p.fullscreen);
        // The size kept is the window's own, not the full screen's.
        EXPECT_TRUE(p.hasSize);
        EXPECT_EQ(p.width, 300);
        EXPECT_EQ(p.height, 500);
        w.toggleFullscreen();
        EXPECT_FALSE(w.fullscreen());
        EXPECT_FALSE(w.placement().fullscreen);
        // A window opened from a remembered full screen starts full screen.
        o.placement.fullscreen = true;
        ASSERT_TRUE(w.open(o)) << w.error();
        EXPECT_TRUE(w.fullscreen());
        EXPECT_EQ(w.placement().width, 300);
    }
}

} // namespace
