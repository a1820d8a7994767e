// The developer overlay and the screenshot key in a real (offscreen) window.
#include "eng/core/DevCommands.h"
#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/core/SceneLoader.h"
#include "eng/input/Input.h"
#include "eng/platform/Paths.h"
#include "engine/prefs/Scratch.h"
#include "eng/render/Graphics.h"
#include "eng/render/Renderer.h"
#include "game/devtools/DebugTool.h"
#include "game/devtools/Screenshot.h"

#include <gtest/gtest.h>

#include <filesystem>

using eng::PlatformEvent;

namespace {

// Runs the developer tools on an engine with an offscreen window, so that real frames can be read
// back and key and pointer events go the whole way through the input layer.
struct Overlay : ::testing::Test {
    // Declared before the engine, so the folder is still there while the members after it are
    // destroyed.
    test::ScratchDir dir;
    std::unique_ptr<eng::Engine> engine;
    eng::Graphics* graphics = nullptr;
    game::DebugTool* tool = nullptr;

    void SetUp() override {
        // Set before the engine exists, so whatever it reads or writes in the data directory lands
        // in the scratch folder.
        eng::Paths::setOverride(dir.path());
        eng::EngineOptions o;
        o.headless = false;
        // A fixed step makes the measured frame rate the same on a slow machine and a fast one.
        o.fixedFrameTime = 1.0f / 60.0f;
        engine = std::make_unique<eng::Engine>(o);
        eng::GraphicsOptions g;
        g.window.mode = eng::WindowMode::Offscreen;
        g.window.width = 270;
        g.window.height = 480;
        graphics = &eng::Graphics::start(*engine, g);
        ASSERT_TRUE(graphics->ok()) << "no offscreen OpenGL: " << graphics->error();
        eng::Input::get().setScreenSize(270, 480);
        // The objects are built between beginBuild and endBuild and started afterwards, so the
        // tool is looked up once the whole scene is in place.
        engine->beginBuild();
        auto roots = eng::SceneLoader::buildSceneText(R"({"objects": [
            {"id": "cam", "components": [{"type": "Camera", "backgroundColor": "#202020"}]},
            {"id": "dev", "components": [{"type": "DebugTool"}, {"type": "Screenshot"}]}]})",
                                                      "overlay.json");
        engine->endBuild();
        engine->startObjects(roots);
        tool = engine->findFirst<game::DebugTool>();
    }
    void TearDown() override {
        // The engine goes first, while the override still points at the scratch folder.
        engine.reset();
        eng::Paths::setOverride("");
    }
    // Events are queued before the frame runs, so that frame handles them. With no events it
    // simply advances one frame.
    void step(std::initializer_list<PlatformEvent> events = {}) {
        for (const PlatformEvent& e : events) eng::Input::get().push(e);
        engine->runFrame();
    }
    // Pixels of the frame inside a rect that are close to a colour.
    static int count(const eng::Bitmap& img, eng::Vec4 r, int cr, int cg, int cb) {
        // The rect holds its width in z and its height in w. The loops stop at the picture's right
        // and bottom edges, so a rect reaching past them is cut off there.
        int n = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.w) && y < img.height; ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.z) && x < img.width; ++x) {
                const uint8_t* p = img.pixel(x, y);
                // The comparison counts as 1 or 0. A margin of 40 in each channel leaves room for
                // blending at the edges of the letters.
                n += std::abs(p[0] - cr) < 40 && std::abs(p[1] - cg) < 40 && std::abs(p[2] - cb) < 40;
            }
        return n;
    }
};

TEST_F(Overlay, TheLinesShowInTheFrameInTheirColours) {
    // Long enough for the smoothed frame rate to settle at 60, which is drawn in yellow.
    for (int i = 0; i < 100; ++i) step();
    EXPECT_FLOAT_EQ(tool->_fps, 60.0f);
    eng::Bitmap img;
    ASSERT_TRUE(graphics->renderer().capture(img));
    eng::Vec2 screen(270, 480);
    EXPECT_GT(count(img, game::DebugTool::LineRect(0, screen), 255, 235, 4), 10); // FPS: yellow
    EXPECT_GT(count(img, game::DebugTool::LineRect(1, screen), 0, 255, 0), 10); // time scale 1: green
    // One press takes the scale from 1 to 1.1. The key is released in a frame of its own before
    // the picture is taken.
    step({PlatformEvent::keyDown("Up")});
    step({PlatformEvent::keyUp("Up")});
    ASSERT_TRUE(graphics->renderer().capture(img));
    EXPECT_EQ(count(img, game::DebugTool::LineRect(1, screen), 0, 255, 0), 0);
    EXPECT_GT(count(img, game::DebugTool::LineRect(1, screen), 255, 0, 0), 10); // 1.1: red
}

TEST_F(Overlay, ThePanelRunsDeveloperCommands) {
    int pings = 0;
    eng::DevCommands::add("Ping", tool, [&] { ++pings; });
    step();
    eng::Vec2 screen(270, 480);
    // Slot 0 is the toggle and the commands follow from slot 1. The 2 is the number of text lines
    // drawn, which the slot positions depend on.
    eng::Vec4 toggle = game::DebugTool::PanelButtonRect(0, 2, screen);
    eng::Vec4 first = game::DebugTool::PanelButtonRect(1, 2, screen);
    auto tap = [&](eng::Vec4 r) {
        float x = r.x + r.z / 2, y = r.y + r.w / 2;
        step({PlatformEvent::mouseDown(1, x, y)});
        step({PlatformEvent::mouseUp(1, x, y)});
    };
    tap(first); // closed: nothing there
    EXPECT_EQ(pings, 0);
    tap(toggle);
    EXPECT_TRUE(tool->panelOpen());
    size_t index = 0;
    // Other commands may be registered as well, so the slot is found by label. Label 0 sits in
    // slot 1, hence the index plus one in the tap.
    auto labels = eng::DevCommands::labels();
    for (; index < labels.size() && labels[index] != "Ping"; ++index) {}
    ASSERT_LT(index, labels.size());
    tap(game::DebugTool::PanelButtonRect(static_cast<int>(index) + 1, 2, screen));
    EXPECT_EQ(pings, 1);
    // The command refers to a counter on this test's stack, so it is removed before the test
    // returns.
    eng::DevCommands::clear();
}

TEST_F(Overlay, KSavesANewScreenshotInTheDataFolderEachTime) {
    step();
    step({PlatformEvent::keyDown("K")});
    // Release and press arrive in the same frame and must still count as a second press.
    step({PlatformEvent::keyUp("K"), PlatformEvent::keyDown("K")});
    step({PlatformEvent::keyUp("K")});
    std::string folder = eng::Paths::dataDir() + "/screenshots";
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(folder)) {
        EXPECT_EQ(e.path().extension(), ".png");
        EXPECT_GT(std::filesystem::file_size(e.path()), 100u);
        ++files;
    }
    // Two presses leave two files, so the second picture did not overwrite the first.
    EXPECT_EQ(files, 2);

    // A refused path writes nothing and says why.
    eng::LogCapture log;
    engine->findFirst<game::Screenshot>()->path = "../outside";
    step({PlatformEvent::keyDown("K")});
    step({PlatformEvent::keyUp("K")});
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "leaves the data directory"));
    EXPECT_FALSE(std::filesystem::exists(eng::Paths::dataDir() + "/../outside"));

    // A folder of the data directory that is a symbolic link leading out of it is not used.
    test::ScratchDir elsewhere;
    std::filesystem::create_symlink(elsewhere.path(), eng::Paths::dataDir() + "/linked");
    // The text of this path has no "..", so the refusal must come from looking at the folder on
    // disk.
    engine->findFirst<game::Screenshot>()->path = "linked/shots";
    step({PlatformEvent::keyDown("K")});
    step({PlatformEvent::keyUp("K")});
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "is a symbolic link")) << "no line said why";
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path())) << "the screenshot went through the link";
    // And a picture is never written through a link at the last step.
    std::filesystem::create_symlink(elsewhere / "target.png", dir / "shot.png");
    eng::Bitmap tiny;
    tiny.width = tiny.height = 1;
    // Four bytes of 255 make one opaque white pixel, the smallest picture there is to write.
    tiny.rgba.assign(4, 255);
    std::string error;
    EXPECT_FALSE(eng::writePng(dir / "shot.png", tiny, error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    // The link's target was never created, so a file there would mean the write had followed the
    // link.
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "target.png"));
}

} // namespace
