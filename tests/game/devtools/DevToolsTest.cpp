// The developer overlay's figures, the screenshot folder and the layer lookup.
#include "support/TestEngine.h"

#include "eng/core/Layers.h"
#include "eng/core/Log.h"
#include "eng/platform/Paths.h"
#include "engine/prefs/Scratch.h"
#include "game/devtools/DebugTool.h"
#include "game/devtools/LayersMaskHandler.h"
#include "game/devtools/Screenshot.h"

#include <gtest/gtest.h>

#include <regex>

using game::DebugTool;

namespace {

// Joins the engine helpers (load, frames, engine) to a gtest fixture, so each TEST_F runs on a
// fixture object of its own. The statics the tests touch, such as the path override, the layer
// names and DevMode, outlive that object, so a test that changes one puts it back itself.
struct DevTools : test::EngineFixture, ::testing::Test {};

// The checks sit on both sides of each limit: 30 is yellow and 29 red, and a scale is green at 1
// but red a tenth above or below it. The scale text keeps one decimal, so 1 reads "1.0".
TEST(DebugToolFigures, ColoursAndTexts) {
    const eng::Color yellow{1.0f, 0.92156863f, 0.015686275f, 1.0f};
    const eng::Color red{1, 0, 0, 1};
    const eng::Color green{0, 1, 0, 1};
    EXPECT_EQ(DebugTool::FpsColor(30), yellow);
    EXPECT_EQ(DebugTool::FpsColor(144), yellow);
    EXPECT_EQ(DebugTool::FpsColor(29), red);
    EXPECT_EQ(DebugTool::TimeScaleColor(1.0f), green);
    EXPECT_EQ(DebugTool::TimeScaleColor(1.1f), red);
    EXPECT_EQ(DebugTool::TimeScaleColor(0.9f), red);
    EXPECT_EQ(DebugTool::FpsText(60), "FPS : 60");
    EXPECT_EQ(DebugTool::FpsText(0), "FPS : 0");
    EXPECT_EQ(DebugTool::TimeScaleText(1.0f), "TimeScale : 1.0");
    EXPECT_EQ(DebugTool::TimeScaleText(1.1f), "TimeScale : 1.1");
    EXPECT_EQ(DebugTool::TimeScaleText(0.1f), "TimeScale : 0.1");
}

TEST(DebugToolFigures, FrameRateSettlesFromHalfAFrameAndRoundsUp) {
    // From a start of 0 one step gives half the frame time, 1/120 s, which is why the first figure
    // is 120 for a rate of 60.
    float d = DebugTool::SmoothedDelta(0, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(DebugTool::FpsFigure(d), 120.0f); // the first figure reads about twice the rate
    // Twenty more steps let the smoothed value settle on the real frame time before it is
    // compared.
    for (int i = 0; i < 20; ++i) d = DebugTool::SmoothedDelta(d, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(DebugTool::FpsFigure(d), 60.0f);
    EXPECT_FLOAT_EQ(DebugTool::FpsFigure(1.0f / 59.5f), 60.0f); // rounded up to a whole number
    // A frame time of zero gives the figure 0 instead of dividing by zero.
    EXPECT_FLOAT_EQ(DebugTool::FpsFigure(0), 0.0f);
}

TEST(DebugToolFigures, TimeScaleStepsInTenthsWithAFloorAtOneTenth) {
    EXPECT_FLOAT_EQ(DebugTool::ScaleUp(1.0f), 1.1f);
    EXPECT_FLOAT_EQ(DebugTool::ScaleDown(1.0f), 0.9f);
    EXPECT_FLOAT_EQ(DebugTool::ScaleDown(0.1f), 0.1f); // 0.1 - 0.1 is not above 0
    EXPECT_FLOAT_EQ(DebugTool::ScaleDown(0.2f), 0.1f);
    // Many steps up and down come back to exactly 1, shown green.
    float s = 1.0f;
    // Seven steps up reach 1.7. Sixteen steps down then reach 0.1 and the seventeenth is held by
    // the floor, so the nine steps up that follow end at 1.
    for (int i = 0; i < 7; ++i) s = DebugTool::ScaleUp(s);
    for (int i = 0; i < 17; ++i) s = DebugTool::ScaleDown(s);
    EXPECT_FLOAT_EQ(s, 0.1f);
    for (int i = 0; i < 9; ++i) s = DebugTool::ScaleUp(s);
    // Compared exactly, because adding 0.1 over and over in single precision drifts off 1, and the
    // green colour depends on the value being 1.
    EXPECT_EQ(s, 1.0f);
}

// The two arguments are the up and down keys. The scale changes whether or not the debugger switch
// is on; the switch decides about the log line alone.
TEST_F(DevTools, ArrowKeysChangeTheTimeScaleAndLogOnlyWithTheDebugger) {
    auto roots = load(R"({"objects": [{"components": [{"type": "DebugTool"}]}]})");
    auto* tool = roots[0]->getComponent<DebugTool>();
    eng::LogCapture log;
    tool->ChangeTimeScale(true, false);
    EXPECT_FLOAT_EQ(engine.timeScale(), 1.1f);
    EXPECT_TRUE(log.lines().empty());
    tool->debugger = true;
    // Starting at 1.1, up gives 1.2 and down returns to 1.1. The final scale alone would not show
    // that both ran, so the two log lines are checked in order.
    tool->ChangeTimeScale(true, true); // both in one frame: up, then down
    EXPECT_FLOAT_EQ(engine.timeScale(), 1.1f);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].text, "TimeScale updated to [1.2]");
    EXPECT_EQ(log.lines()[1].text, "TimeScale updated to [1.1]");
    EXPECT_EQ(log.lines()[0].level, eng::LogLevel::Info);
    // Puts the scale on its floor, where a step down changes nothing and so must not log.
    engine.setTimeScale(0.1f);
    log.clear();
    tool->ChangeTimeScale(false, true);
    EXPECT_FLOAT_EQ(engine.timeScale(), 0.1f);
    EXPECT_TRUE(log.lines().empty()); // no change, no line
}

// At time scale 2 a figure taken from scaled time would read 30 instead of 60.
TEST_F(DevTools, FrameRateIsMeasuredInUnscaledTime) {
    auto roots = load(R"({"objects": [{"components": [{"type": "DebugTool"}]}]})");
    auto* tool = roots[0]->getComponent<DebugTool>();
    engine.setTimeScale(2.0f);
    frames(120);
    EXPECT_FLOAT_EQ(tool->_fps, 60.0f);
    tool->showFps = false;
    // A made-up figure: if it is still 7 after twenty frames, the measuring stops while the line
    // is hidden.
    tool->_fps = 7;
    frames(20);
    EXPECT_FLOAT_EQ(tool->_fps, 7.0f);
}

TEST_F(DevTools, ScreenshotsGoToAFolderInsideTheDataDirectory) {
    test::ScratchDir dir;
    eng::Paths::setOverride(dir.path());
    auto roots = load(R"({"objects": [{"components": [{"type": "Screenshot"}]}]})");
    auto* shot = roots[0]->getComponent<game::Screenshot>();
    std::string data = eng::Paths::dataDir();
    EXPECT_EQ(shot->TargetPath("a.png"), data + "/screenshots/a.png");
    shot->path = "shots/today";
    EXPECT_EQ(shot->TargetPath("a.png"), data + "/shots/today/a.png");
    // An empty folder means the data directory itself, without a doubled slash in the result.
    shot->path = "";
    EXPECT_EQ(shot->TargetPath("a.png"), data + "/a.png");

    eng::LogCapture log;
    // Each of these is refused with an empty result and one error line. Even "a/..", which would
    // lead back to the data directory, is refused.
    for (const char* bad : {"/tmp", "..", "../elsewhere", "shots/../../x", "a/.."}) {
        shot->path = bad;
        EXPECT_EQ(shot->TargetPath("a.png"), "") << bad;
    }
    EXPECT_EQ(log.count(eng::LogLevel::Error), 5);
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "absolute"));

    // The name carries a random version 4 UUID: the pattern fixes the 4 of the version and the 8,
    // 9, a or b of the variant.
    std::string a = game::Screenshot::NewFileName(), b = game::Screenshot::NewFileName();
    EXPECT_NE(a, b);
    EXPECT_TRUE(std::regex_match(
        a, std::regex("screenshot [0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.png")))
        << a;
    // The override is shared by the whole process, so it is cleared before another test asks for
    // the data directory.
    eng::Paths::setOverride("");
}

TEST_F(DevTools, LayerLookupFindsDefaultAndGround) {
    // Named before the load, so that the name exists when the handler looks it up. Layer 8 becomes
    // bit 8 of the mask, 256.
    eng::Layers::setName(8, "Ground");
    auto roots = load(R"({"objects": [{"components": [{"type": "LayersMaskHandler"}]}]})");
    auto* h = roots[0]->getComponent<game::LayersMaskHandler>();
    EXPECT_EQ(h->defaultLayer, 0);
    EXPECT_EQ(h->groundMask.bits, 1u << 8);
    eng::Layers::reset();
}

} // namespace

namespace {

TEST_F(DevTools, DeveloperToolsStayOffWithoutTheDevFlag) {
    const char* scene = R"({"objects": [{"id": "dev", "components": [
        {"type": "Screenshot"}, {"type": "DebugTool", "devOnly": true}, {"type": "KeyHandler", "key": "K"}],
        "children": [{"id": "panel", "components": [{"type": "LayersMaskHandler"}]}]}]})";
    for (bool dev : {false, true}) {
        // Set before the load, because the root's active state is already checked before a frame
        // has run.
        game::DebugTool::DevMode = dev;
        auto roots = load(scene);
        EXPECT_EQ(roots[0]->activeSelf(), dev);
        auto* layers = roots[0]->transform().child(0)->gameObject().getComponent<game::LayersMaskHandler>();
        EXPECT_EQ(layers->hadFirstFrame(), false);
        frames(1);
        EXPECT_EQ(layers->hadFirstFrame(), dev); // nothing below it started either
        // Removes this round's objects so that the next value of the flag is tried on a fresh copy
        // of the scene.
        engine.destroy(roots[0]);
    }
    game::DebugTool::DevMode = false;
}

} // namespace
