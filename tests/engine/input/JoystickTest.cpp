// The on-screen joystick's axes.
#include "support/TestEngine.h"

#include "eng/input/Input.h"
#include "eng/ui/Joystick.h"
#include "eng/ui/RectTransform.h"

#include <gtest/gtest.h>

namespace {

using eng::PlatformEvent;
using eng::Vec2;

// Drives an on-screen stick with fake mouse events and checks the axes, held state and knob
// position after each one. The fixture loads a canvas whose stick area has a radius of 200 pixels,
// then runs one frame before any input arrives. Each step pushes a single event and runs a frame,
// so the checks read the state that event left behind.
struct Stick : test::EngineFixture, ::testing::Test {
    eng::Input& input = eng::Input::get();
    eng::Joystick* stick = nullptr;
    Stick() {
        input.setScreenSize(1080, 1920);
        // A 400 x 400 area centred at (300, 1500), with a knob in its middle.
        load(R"({"objects": [{"id": "ui", "components": [{"type": "Canvas"}], "children": [
            {"id": "stick", "name": "stick", "components": [
                {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [300, 1500],
                 "sizeDelta": [400, 400]},
                {"type": "Joystick", "deadZone": 0.1, "knob": "@knob"}],
             "children": [{"id": "knob", "name": "knob", "components": [{"type": "RectTransform",
                 "sizeDelta": [80, 80]}]}]}]}]})");
        stick = engine.findFirst<eng::Joystick>();
        engine.runFrame();
    }
    void step(PlatformEvent e) {
        input.push(e);
        engine.runFrame();
    }
    void expectAxes(Vec2 want, const char* what) {
        EXPECT_NEAR(stick->horizontal(), want.x, 1e-5f) << what;
        EXPECT_NEAR(stick->vertical(), want.y, 1e-5f) << what;
    }
};

TEST_F(Stick, ADragFromInsideGivesAxesRightAndUpWithinTheUnitCircle) {
    // The press lands 100 pixels right of the centre, and 100 / 200 gives 0.5 at once, with no
    // movement needed.
    step(PlatformEvent::mouseDown(1, 400, 1500));
    expectAxes({0.5f, 0}, "half right");
    EXPECT_TRUE(stick->held());
    // Screen y grows downwards while the vertical axis grows upwards, so 100 pixels less y reads
    // as +0.5 and the knob's own offset is -100.
    step(PlatformEvent::mouseMove(300, 1400));
    expectAxes({0, 0.5f}, "half up");
    EXPECT_EQ(engine.find("knob")->getComponent<eng::RectTransform>()->anchoredPosition(), Vec2(0, -100));
    step(PlatformEvent::mouseMove(900, 900)); // far off, up and right: clamped to the circle
    expectAxes({0.70710678f, 0.70710678f}, "clamped");
    // An offset of (10, 5) is (0.05, 0.025) of the radius, about 0.056 long and so under the 0.1
    // dead zone.
    step(PlatformEvent::mouseMove(310, 1505));
    expectAxes({0, 0}, "inside the dead zone");
    step(PlatformEvent::mouseUp(1, 100, 1700));
    expectAxes({0, 0}, "let go");
    EXPECT_FALSE(stick->held());
    EXPECT_EQ(engine.find("knob")->getComponent<eng::RectTransform>()->anchoredPosition(), Vec2(0, 0));
}

TEST_F(Stick, APressOutsideTheAreaDoesNothing) {
    step(PlatformEvent::mouseDown(1, 800, 1500));
    // The area ends at x 500, so the press at 800 missed it. Moving inside afterwards must not
    // take hold of the stick.
    step(PlatformEvent::mouseMove(400, 1500));
    expectAxes({0, 0}, "outside");
    EXPECT_FALSE(stick->held());
}

} // namespace
