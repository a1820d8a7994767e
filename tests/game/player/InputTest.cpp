// Swipe aiming amounts and the joystick's ground direction.
#include "support/TestEngine.h"

#include "eng/input/Input.h"
#include "eng/ui/Joystick.h"
#include "eng/input/TouchGestures.h"
#include "game/core/GameFlowService.h"
#include "game/player/InputController.h"
#include "game/gun/Gun.h"
#include "game/player/JoystickInput.h"
#include "game/player/PlayerInput.h"

#include <gtest/gtest.h>

#include <cmath>

using eng::PlatformEvent;
using game::InputController;
using game::JoystickInput;

namespace {

// Pushes mouse, finger and resize events into the shared eng::Input, runs a frame, and checks the
// aim amounts, the gun's yaw or the joystick's direction that come out. The gesture handlers are
// global, so the swipe fixture clears them before and after a test. Its start() has to run before
// the controller is used, because the controller subscribes on its first frame. Events given to
// one step() arrive in the same frame, which matters because the amounts describe one frame's
// movement. The joystick tests use a fixture of their own that records the vectors handed to the
// listener.
struct Swipe : test::EngineFixture, ::testing::Test {
    eng::Input& input = eng::Input::get();
    InputController* controller = nullptr;
    Swipe() { eng::TouchGestures::clear(); }
    ~Swipe() override { eng::TouchGestures::clear(); }
    void start() {
        auto roots = load(R"({"objects": [
            {"id": "flow", "components": [{"type": "GameFlowService", "InputController": "@input"}]},
            {"id": "input", "components": [{"type": "InputController", "_rotationSpeedX": 120, "_rotationSpeedY": 90}]}]})");
        controller = roots[1]->getComponent<InputController>();
        frames(1); // the first frame subscribes
    }
    void step(std::initializer_list<PlatformEvent> events) {
        for (const PlatformEvent& e : events) input.push(e);
        frames(1);
    }
};

TEST(SwipeAmounts, AFullSwipeGivesTheGainWhateverTheResolution) {
    // Tall, wide and tiny sizes, one of them with odd sides, must give the same result, because
    // only the fraction of the screen crossed counts.
    for (auto [w, h] : {std::pair{540, 960}, {1080, 1920}, {1920, 1080}, {7, 3}}) {
        float x = 0, y = 0;
        ASSERT_TRUE(InputController::SwipeAmounts(eng::Vec2(w, h), w, h, 120, 90, x, y));
        EXPECT_FLOAT_EQ(x, 120.0f) << w << "x" << h;
        EXPECT_FLOAT_EQ(y, -90.0f) << w << "x" << h; // upwards raises the gun: a negative pitch amount
        // Half a width to the left gives -0.5 * 120 = -60. Dividing by 2.0f keeps the half pixel
        // when the width is 7.
        ASSERT_TRUE(InputController::SwipeAmounts(eng::Vec2(-w / 2.0f, 0), w, h, 120, 90, x, y));
        EXPECT_FLOAT_EQ(x, -60.0f);
        EXPECT_FLOAT_EQ(y, 0.0f);
    }
    // The outputs start at values no swipe here would produce, so a write made before the size is
    // rejected would show.
    float x = 5, y = 6;
    EXPECT_FALSE(InputController::SwipeAmounts(eng::Vec2(10, 10), 0, 960, 120, 90, x, y));
    EXPECT_FALSE(InputController::SwipeAmounts(eng::Vec2(10, 10), 540, 0, 120, 90, x, y));
    EXPECT_FALSE(InputController::SwipeAmounts(eng::Vec2(10, 10), -1, -1, 120, 90, x, y));
    EXPECT_EQ(x, 5.0f); // untouched
    EXPECT_EQ(y, 6.0f);
}

TEST_F(Swipe, FingerMovementBecomesAimAmountsAndASizelessScreenIsSkipped) {
    start();
    input.setScreenSize(800, 1600);
    // Event positions count y down from the top, so this press is in the bottom left corner and a
    // move to y 0 goes up.
    step({PlatformEvent::mouseDown(1, 0, 1600)});
    EXPECT_TRUE(controller->IsFingerDown()); // reported with a movement of (0, 0)
    EXPECT_FLOAT_EQ(controller->SwipedAmountX(), 0.0f);
    step({PlatformEvent::mouseMove(800, 0)}); // the whole width right and the whole height up in one frame
    EXPECT_FLOAT_EQ(controller->SwipedAmountX(), 120.0f);
    EXPECT_FLOAT_EQ(controller->SwipedAmountY(), -90.0f);
    step({PlatformEvent::mouseMove(800, 0)}); // a finger that does not move
    EXPECT_FLOAT_EQ(controller->SwipedAmountX(), 0.0f);
    EXPECT_FLOAT_EQ(controller->SwipedAmountY(), 0.0f);
    // 400 of 800 pixels to the left: -0.5 * 120 = -60.
    step({PlatformEvent::mouseMove(400, 400)});
    EXPECT_FLOAT_EQ(controller->SwipedAmountX(), -60.0f);
    // The resize comes first in the same frame, so the move is measured against a 0 x 0 screen.
    // The amounts are then left as they were, so X still reads -60 from the previous step.
    step({PlatformEvent::resize(0, 0), PlatformEvent::mouseMove(0, 800)}); // minimised
    EXPECT_FLOAT_EQ(controller->SwipedAmountX(), -60.0f);
    // Dividing by a height of 0 would give infinity or NaN here.
    EXPECT_TRUE(std::isfinite(controller->SwipedAmountY()));
    // Ends the press, so that the shared input is not left with a finger down.
    step({PlatformEvent::mouseUp(1, 0, 800)});
}

TEST_F(Swipe, OnlyTheFirstFingerCounts) {
    start();
    input.setScreenSize(1000, 1000);
    step({PlatformEvent::fingerDown(1, 0.5f, 0.5f), PlatformEvent::fingerDown(2, 0.1f, 0.1f)});
    // Finger 2 moves further and its event comes first, so neither distance nor order can make
    // finger 1 the winner. Counting finger 2 would give 0.8 * 120 = 96.
    step({PlatformEvent::fingerMove(2, 0.9f, 0.1f), PlatformEvent::fingerMove(1, 0.6f, 0.5f)});
    EXPECT_FLOAT_EQ(controller->SwipedAmountX(), 12.0f); // finger 1: a tenth of the width
    step({PlatformEvent::fingerUp(1, 0.6f, 0.5f), PlatformEvent::fingerUp(2, 0.9f, 0.1f)});
}

TEST_F(Swipe, SwitchingOffKeepsTheSubscriptionAndResettRemovesIt) {
    start();
    input.setScreenSize(1000, 1000);
    EXPECT_EQ(eng::TouchGestures::handlerCount(), 1u);
    controller->Disabler();
    EXPECT_FALSE(controller->gameObject().activeSelf());
    step({PlatformEvent::mouseDown(1, 0, 500)});
    // Half the width, so 0.5 * 120 = 60 even though the controller's object is inactive.
    step({PlatformEvent::mouseMove(500, 500)});
    EXPECT_FLOAT_EQ(controller->SwipedAmountX(), 60.0f); // still computed; the gun discards it
    controller->Enabler();
    EXPECT_TRUE(controller->gameObject().activeSelf());
    EXPECT_EQ(eng::TouchGestures::handlerCount(), 1u); // no second subscription
    // Further frames give a repeated first-frame subscription the chance to show up in the count.
    frames(2);
    EXPECT_EQ(eng::TouchGestures::handlerCount(), 1u);
    step({PlatformEvent::mouseMove(1000, 500)});
    EXPECT_FLOAT_EQ(controller->SwipedAmountX(), 60.0f);

    // Resett removes the registry's controller's handler, whichever instance it is called on.
    auto other = load(R"({"objects": [{"id": "stray", "components": [{"type": "InputController"}]}]})");
    // No frame has run since the stray was loaded, so the one handler on the list is the registry
    // controller's. The count dropping to 0 therefore shows whose handler was removed.
    other[0]->getComponent<InputController>()->Resett();
    EXPECT_EQ(eng::TouchGestures::handlerCount(), 0u);
    // A full width to the left would give -120 if it were still handled, so the unchanged 60
    // proves that nothing was listening.
    step({PlatformEvent::mouseMove(0, 500)});
    EXPECT_FLOAT_EQ(controller->SwipedAmountX(), 60.0f);
}

TEST_F(Swipe, TheAmountsTurnTheRegistrysGunUntilInputIsSwitchedOff) {
    auto roots = load(R"({"objects": [
        {"id": "flow", "components": [{"type": "GameFlowService", "InputController": "@input", "PlayerStateMachine": "@player"}]},
        {"id": "input", "components": [{"type": "InputController", "_rotationSpeedX": 120, "_rotationSpeedY": 90}]},
        {"id": "player", "components": [{"type": "PlayerStateMachine", "Gun": "@gun"}],
         "children": [{"id": "gun", "components": [{"type": "Gun"}]}]}]})");
    controller = roots[1]->getComponent<InputController>();
    auto* gun = engine.findFirst<game::Gun>();
    frames(1);
    input.setScreenSize(600, 1200);
    step({PlatformEvent::mouseDown(1, 0, 600)});
    step({PlatformEvent::mouseMove(600, 600)}); // one screen width to the right in one frame
    // The amount of 120 is scaled by the gun's fixed frame time and comes to 2 degrees, the value
    // the next checks build on.
    EXPECT_NEAR(gun->AngleY(), 120.0f * game::Gun::kSwipeFrameTime, 1e-4f);
    controller->Disabler();
    step({PlatformEvent::mouseMove(0, 600)});
    EXPECT_NEAR(gun->AngleY(), 2.0f, 1e-4f); // ignored while input is off
    controller->Enabler();
    // Movement is measured from x 0, where the finger went while input was off. Half a width to
    // the right adds 1 degree to the 2 already there; measuring from the old 600 would have turned
    // the gun back instead.
    step({PlatformEvent::mouseMove(300, 600)});
    EXPECT_NEAR(gun->AngleY(), 3.0f, 1e-4f);
    step({PlatformEvent::mouseUp(1, 300, 600)});
}

TEST(JoystickDirection, PlainAndCameraRelative) {
    EXPECT_EQ(JoystickInput::PlainDirection(1, 0), eng::Vec3(1, 0, 0));
    EXPECT_EQ(JoystickInput::PlainDirection(0, 0), eng::Vec3(0, 0, 0));
    // This is a plain TEST, so the engine that the camera object needs is built here.
    test::EngineFixture fx;
    eng::GameObject* cam = fx.engine.createObject("Camera");
    cam->transform().setEulerAngles(eng::Vec3(30, 45, 0)); // turned 45 degrees, looking 30 degrees down
    eng::Vec3 d = JoystickInput::CameraRelativeDirection(cam->transform(), 0, 1);
    // Flattening drops the vertical part of the forward vector without stretching the rest back to
    // 1: a pitch of 30 degrees leaves cos 30, about 0.866.
    EXPECT_NEAR(glm::length(d), std::cos(30.0f * eng::kDeg2Rad), 1e-5f);
    EXPECT_NEAR(d.y, 0.0f, 1e-6f);
    EXPECT_NEAR(d.x, d.z, 1e-5f); // along the camera's heading
    EXPECT_GT(d.z, 0.0f);
    eng::Vec3 r = JoystickInput::CameraRelativeDirection(cam->transform(), 1, 0);
    // Pitching the camera leaves its right vector level, so nothing is lost when it is flattened.
    EXPECT_NEAR(glm::length(r), 1.0f, 1e-5f);
    EXPECT_NEAR(r.x, -r.z, 1e-5f);
    EXPECT_EQ(JoystickInput::CameraRelativeDirection(cam->transform(), 0, 0), eng::Vec3(0));
}

struct Joystick : test::EngineFixture, ::testing::Test {
    eng::Input& input = eng::Input::get();
    std::vector<eng::Vec3> heard;
    JoystickInput* reader = nullptr;

    // Loads the scene with the stick inactive, runs a frame, then switches the stick on. The
    // rotation is spliced into the JSON as text, so it has to be a complete array such as "[40, 0,
    // 0]".
    void start(const char* cameraRotation) {
        input.setScreenSize(1080, 1920);
        auto roots = load(std::string(R"({"objects": [
            {"id": "fx", "components": [{"type": "FxService"}]},
            {"id": "cam", "rotation": )") +
                          cameraRotation + R"(, "components": [{"type": "CameraBrain"}]},
            {"id": "player", "components": [{"type": "PlayerInput"}, {"type": "JoystickInput"}]},
            {"id": "ui", "components": [{"type": "Canvas"}], "children": [
              {"id": "stick", "active": false, "components": [
                {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [300, 1500],
                 "sizeDelta": [400, 400]}, {"type": "Joystick"}]}]}]})");
        reader = engine.findFirst<JoystickInput>();
        // Set before the first frame so that the recording misses nothing. The lambda holds this
        // fixture, so it must not be called after the fixture is gone.
        engine.findFirst<game::PlayerInput>()->OnPlayerInput = [this](const eng::Vec3& v) { heard.push_back(v); };
        frames(1);
        roots[3]->transform().child(0)->gameObject().setActive(true); // found on the first frame although inactive
        frames(1);
    }
    void step(PlatformEvent e) {
        input.push(e);
        frames(1);
    }
};

TEST_F(Joystick, AnUnturnedCameraReadsTheAxesWhateverItsPitch) {
    start("[40, 0, 0]");
    ASSERT_NE(reader->joystick.get(), nullptr);
    step(PlatformEvent::mouseDown(1, 300, 1500));
    // The stick is 400 wide and centred at (300, 1500), so 200 pixels from the centre is full
    // deflection.
    step(PlatformEvent::mouseMove(500, 1500)); // full right
    EXPECT_NEAR(reader->currentInput.x, 1.0f, 1e-5f);
    EXPECT_NEAR(reader->currentInput.z, 0.0f, 1e-5f);
    EXPECT_NEAR(reader->GetJoyStickMagnitude(), 1.0f, 1e-5f);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), reader->currentInput); // handed on every frame
    // Full up: the plain reading, not the camera's pitched forward (which would be cos 40 long).
    step(PlatformEvent::mouseMove(300, 1300));
    EXPECT_NEAR(reader->currentInput.z, 1.0f, 1e-5f);
    EXPECT_NEAR(reader->currentInput.x, 0.0f, 1e-5f);
    // Chosen once: turning the camera later keeps the plain reading.
    engine.find("cam")->transform().setEulerAngles(eng::Vec3(30, 45, 0));
    // The finger stays where it was, so only the camera's new rotation could change the reading.
    step(PlatformEvent::mouseMove(300, 1300));
    EXPECT_EQ(reader->currentInput, eng::Vec3(0, 0, 1));
    step(PlatformEvent::mouseUp(1, 300, 1300));
    EXPECT_EQ(reader->currentInput, eng::Vec3(0));
}

TEST_F(Joystick, ATurnedCameraGivesAFlattenedCameraRelativeDirection) {
    start("[30, 45, 0]");
    step(PlatformEvent::mouseDown(1, 300, 1500));
    step(PlatformEvent::mouseMove(300, 1300)); // full up
    EXPECT_NEAR(reader->GetJoyStickMagnitude(), std::cos(30.0f * eng::kDeg2Rad), 1e-4f);
    // A yaw of 45 degrees splits the flattened forward equally between x and z.
    EXPECT_NEAR(reader->currentInput.x, reader->currentInput.z, 1e-4f);
    // The choice was made once: turned back (pitched, not turned) it stays camera-relative, so full
    // up is the flattened forward, cos 40 long, where the plain reading would give 1.
    engine.find("cam")->transform().setEulerAngles(eng::Vec3(40, 0, 0));
    step(PlatformEvent::mouseMove(300, 1300));
    EXPECT_NEAR(reader->currentInput.z, std::cos(40.0f * eng::kDeg2Rad), 1e-4f);
    EXPECT_NEAR(reader->currentInput.x, 0.0f, 1e-4f);
    // The count is taken before the listener is removed, so an unchanged size shows that no more
    // vectors were delivered.
    size_t n = heard.size();
    engine.findFirst<game::PlayerInput>()->OnPlayerInput = nullptr; // nobody listening: still read
    step(PlatformEvent::mouseMove(500, 1500));
    EXPECT_EQ(heard.size(), n);
    // The camera is no longer turned, so its right vector is the world's x axis and full right
    // reads 1 despite the pitch.
    EXPECT_NEAR(reader->currentInput.x, 1.0f, 1e-4f);
}

} // namespace
