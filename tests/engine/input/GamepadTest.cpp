// Gamepads: buttons and axes from any pad, the stick as a finger that drags at the stick's speed,
// hot-plugging, the actions keys and pads share, and pads in recordings.
#include "support/TestEngine.h"

#include "eng/audio/VibrationService.h"
#include "eng/core/Json.h"
#include "eng/input/Input.h"
#include "eng/input/TouchGestures.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using eng::PadAxis;
using eng::PadButton;
using eng::PlatformEvent;

// Fixture for the pad tests that need a running engine. A test pushes events through step(), which
// runs one frame, and then reads either the input state directly or the fingers that the
// subscribed handler stored in heard. The screen is 540 by 960, so the expected pixel deltas
// follow from those two numbers.
struct Gamepad : test::EngineFixture, ::testing::Test {
    eng::Input& input = eng::Input::get();
    std::vector<std::vector<eng::Finger>> heard;
    Gamepad() {
        // Subscriptions are static and outlive a single test, so handlers left from earlier are
        // dropped before this one is added.
        eng::TouchGestures::clear();
        input.setScreenSize(540, 960);
        eng::TouchGestures::subscribe([this](const std::vector<eng::Finger>& f) { heard.push_back(f); });
    }
    // The handler captures this, so it has to go before the fixture and its heard vector do.
    ~Gamepad() override { eng::TouchGestures::clear(); }
    // Queues the events and runs exactly one frame, so all of them count for the same frame. An
    // empty list runs a frame in which whatever is held stays held.
    void step(std::initializer_list<PlatformEvent> events) {
        for (const auto& e : events) input.push(e);
        engine.runFrame();
    }
    // The stick's finger as the gesture handlers heard it in the last frame, or null.
    const eng::Finger* stickFinger() const {
        if (heard.empty()) return nullptr;
        // heard grows only when the handler is called, so back() is the newest report. The
        // returned pointer points into heard and must not be kept across heard.clear().
        for (const eng::Finger& f : heard.back())
            if (f.gamepad) return &f;
        return nullptr;
    }
};

// Follows one stick drag from rest through touch-down, movement and lift. At full push a frame
// moves the finger 0.75 * 540 / 60 = 6.75 pixels across, or 0.75 * 960 / 60 = 12 pixels up or
// down.
TEST_F(Gamepad, TheStickDragsAsAFingerMovingAtTheSticksSpeed) {
    // Inside the dead zone nothing moves and no finger is down.
    step({PlatformEvent::padAdded(4), PlatformEvent::padAxis(4, "leftx", 0.15f),
          PlatformEvent::padAxis(4, "lefty", -0.1f)});
    EXPECT_EQ(input.leftStick(), eng::Vec2(0));
    EXPECT_TRUE(heard.empty());
    // Pushed fully right: the finger touches down, then moves 0.75 screen widths a second.
    step({PlatformEvent::padAxis(4, "leftx", 1.0f), PlatformEvent::padAxis(4, "lefty", 0.0f)});
    ASSERT_NE(stickFinger(), nullptr);
    EXPECT_TRUE(stickFinger()->began);
    EXPECT_EQ(stickFinger()->id, eng::kPadFingerId);
    EXPECT_EQ(stickFinger()->startPosition, eng::Vec2(270.0f, 480.0f)); // in the middle of the screen
    float moved = 0;
    for (int i = 0; i < 60; ++i) {
        step({});
        ASSERT_NE(stickFinger(), nullptr);
        // The touch-down frame is already past, so each of these frames must carry the full step
        // of 6.75 pixels.
        EXPECT_FLOAT_EQ(stickFinger()->delta.x, eng::Input::kStickDragScreensPerSecond * 540.0f / 60.0f);
        EXPECT_FLOAT_EQ(stickFinger()->delta.y, 0.0f);
        moved += stickFinger()->delta.x;
    }
    // 60 frames of 6.75 pixels add up to 405. The speed is written out as 0.75 here, so a changed
    // constant fails this check even though the one in the loop would follow it.
    EXPECT_NEAR(moved, 0.75f * 540.0f, 0.01f);
    // Pushed up (the pad reports up as negative): the finger moves up, y up in the finger's delta.
    step({PlatformEvent::padAxis(4, "leftx", 0.0f), PlatformEvent::padAxis(4, "lefty", -1.0f)});
    EXPECT_FLOAT_EQ(stickFinger()->delta.y, 0.75f * 960.0f / 60.0f);
    EXPECT_FLOAT_EQ(stickFinger()->delta.x, 0.0f);
    // Let go: the finger lifts in that frame and is gone after it.
    step({PlatformEvent::padAxis(4, "lefty", 0.0f)});
    ASSERT_NE(stickFinger(), nullptr);
    EXPECT_TRUE(stickFinger()->ended);
    // A frame without fingers adds no report, and stickFinger() would still find the old one. Only
    // an unchanged count shows that the handler was not called.
    size_t frames = heard.size();
    step({});
    EXPECT_EQ(heard.size(), frames);
}

// The length of the push is rescaled and its direction kept: (length - 0.2) / (1 - 0.2). A length
// of 0.6 gives 0.4 / 0.8 = 0.5, and 0.2 itself still gives 0. The diagonal cases tell this from a
// dead zone per axis, which would turn (0.6, 0.8) into (0.5, 0.75) instead of leaving it alone.
TEST_F(Gamepad, TheDeadZoneIsRadialAndTheReadingGrowsFromItsEdge) {
    struct Case {
        eng::Vec2 raw, read;
    } cases[] = {
        {{0.2f, 0.0f}, {0.0f, 0.0f}},
        {{0.6f, 0.0f}, {0.5f, 0.0f}},
        {{1.0f, 0.0f}, {1.0f, 0.0f}},
        {{0.0f, -0.6f}, {0.0f, -0.5f}},
        {{0.6f, 0.8f}, {0.6f, 0.8f}}, // length 1: the rim
        {{0.3f, 0.4f}, {0.3f * 0.375f / 0.5f, 0.4f * 0.375f / 0.5f}}, // length 0.5 -> 0.375
    };
    for (const Case& c : cases) {
        eng::Vec2 r = eng::Input::applyDeadZone(c.raw, 0.2f);
        EXPECT_NEAR(r.x, c.read.x, 1e-6f) << c.raw.x << "," << c.raw.y;
        EXPECT_NEAR(r.y, c.read.y, 1e-6f) << c.raw.x << "," << c.raw.y;
    }
}

// Runs ten frames of stick drag, then repeats the same path with the mouse and compares frame by
// frame, so a gesture handler can treat both fingers alike.
TEST_F(Gamepad, AMouseDragOfTheSameSpeedGivesTheSameDeltas) {
    // Half a push to the right and down: the mouse drags the same number of pixels each frame.
    eng::Vec2 stick = eng::Input::applyDeadZone({0.5f, 0.5f}, eng::Input::kStickDeadZone);
    // The dead zone is applied first because the finger's speed follows the rescaled reading, not
    // the raw 0.5. Each axis scales with its own screen side, so equal pushes give more pixels
    // down than across.
    eng::Vec2 perFrame(stick.x * 0.75f * 540.0f / 60.0f, stick.y * 0.75f * 960.0f / 60.0f);
    // This frame only puts the finger down. The deltas are collected from the next frame on.
    step({PlatformEvent::padAxis(1, "leftx", 0.5f), PlatformEvent::padAxis(1, "lefty", 0.5f)});
    std::vector<eng::Vec2> pad;
    for (int i = 0; i < 10; ++i) {
        step({});
        pad.push_back(stickFinger()->delta);
    }
    // Lifts the stick's finger, so that the mouse is the only finger in the reports below and
    // heard.back()[0] is surely it.
    step({PlatformEvent::padAxis(1, "leftx", 0.0f), PlatformEvent::padAxis(1, "lefty", 0.0f)});
    heard.clear();
    eng::Vec2 p(100, 100);
    step({PlatformEvent::mouseDown(1, p.x, p.y)});
    // The mouse-down frame has a delta of zero and is left out, just as the stick's touch-down
    // was. The tolerance covers the rounding that builds up as p is summed in floats.
    for (size_t i = 0; i < pad.size(); ++i) {
        p += perFrame;
        step({PlatformEvent::mouseMove(p.x, p.y)});
        ASSERT_FALSE(heard.back().empty());
        EXPECT_NEAR(heard.back()[0].delta.x, pad[i].x, 1e-3f);
        EXPECT_NEAR(heard.back()[0].delta.y, pad[i].y, 1e-3f);
    }
    EXPECT_LT(pad[0].y, 0.0f); // pushed down drags down
}

// Walks through two pads being added, pushed and removed, then a third one losing focus. Each step
// builds on the state left by the one before, so the order of the blocks matters.
TEST_F(Gamepad, PadsComeAndGoAndTheirButtonsReadLikeKeys) {
    step({PlatformEvent::padAdded(1), PlatformEvent::padButtonDown(1, "a")});
    EXPECT_EQ(input.padCount(), 1);
    EXPECT_TRUE(input.padButtonWentDown(PadButton::A));
    EXPECT_TRUE(input.padButtonHeld(PadButton::A));
    // The two sticks pull in opposite directions: adding them would give -0.6, while picking the
    // larger push gives -0.9 with its sign kept.
    step({PlatformEvent::padAdded(2), PlatformEvent::padAxis(2, "leftx", -0.9f),
          PlatformEvent::padAxis(1, "leftx", 0.3f)});
    EXPECT_EQ(input.padCount(), 2);
    EXPECT_FALSE(input.padButtonWentDown(PadButton::A));
    EXPECT_TRUE(input.padButtonHeld(PadButton::A));
    // The stick pushed furthest wins; the pads' axes never add up.
    EXPECT_FLOAT_EQ(input.padAxis(PadAxis::LeftX), -0.9f);
    // leftStick() has the dead zone taken out, so it reads a little less than the raw 0.9, hence a
    // bound and not an exact value.
    EXPECT_LT(input.leftStick().x, -0.8f);
    // The second pad is pulled out mid-push: its stick lets go, the first pad's stays.
    step({PlatformEvent::padRemoved(2)});
    EXPECT_EQ(input.padCount(), 1);
    EXPECT_FLOAT_EQ(input.padAxis(PadAxis::LeftX), 0.3f);
    // The first is pulled out while A is held: A reads went-up in that frame, and no pad is left.
    step({PlatformEvent::padRemoved(1)});
    EXPECT_TRUE(input.padButtonWentUp(PadButton::A));
    EXPECT_FALSE(input.padButtonHeld(PadButton::A));
    // The first pad's stick was still at 0.3, so removing the pad also has to lift the finger that
    // stick was holding down.
    ASSERT_NE(stickFinger(), nullptr);
    EXPECT_TRUE(stickFinger()->ended);
    step({});
    EXPECT_EQ(input.padCount(), 0);
    EXPECT_FALSE(input.padButtonWentUp(PadButton::A));
    // A pad plugged in again works at once.
    step({PlatformEvent::padAdded(3), PlatformEvent::padButtonDown(3, "start")});
    EXPECT_TRUE(input.pauseWentDown());
    // Losing focus lets go of everything a pad holds.
    step({PlatformEvent::padAxis(3, "leftx", 1.0f), PlatformEvent::padButtonDown(3, "b")});
    // No button-up or axis event is pushed here; the release must come from the focus change
    // alone.
    step({PlatformEvent::of(eng::PlatformEventType::FocusLost)});
    EXPECT_FALSE(input.padButtonHeld(PadButton::B));
    EXPECT_EQ(input.leftStick(), eng::Vec2(0));
    step({PlatformEvent::of(eng::PlatformEventType::FocusGained)});
}

// Each row presses one key or button and says whether it counts as back, as pause or as neither.
// The keyboard's B is there to show that a key does not pass for the pad button of the same name.
TEST_F(Gamepad, BackIsEscapeTheSystemBackKeyOrB) {
    struct Case {
        PlatformEvent down;
        bool back, pause;
    } cases[] = {
        {PlatformEvent::keyDown("Escape"), true, false},     {PlatformEvent::keyDown("AC Back"), true, false},
        {PlatformEvent::padButtonDown(7, "b"), true, false}, {PlatformEvent::padButtonDown(7, "start"), false, true},
        {PlatformEvent::keyDown("Pause"), false, true},      {PlatformEvent::padButtonDown(7, "a"), false, false},
        {PlatformEvent::keyDown("B"), false, false},
    };
    for (const Case& c : cases) {
        step({c.down});
        EXPECT_EQ(input.backWentDown(), c.back) << eng::formatEvent(c.down);
        EXPECT_EQ(input.pauseWentDown(), c.pause) << eng::formatEvent(c.down);
        // The release is a copy of the press with only the type changed, so it names the same key,
        // or the same pad and button.
        PlatformEvent up = c.down;
        up.type = up.type == eng::PlatformEventType::KeyDown ? eng::PlatformEventType::KeyUp
                                                             : eng::PlatformEventType::PadButtonUp;
        // Releasing before the next row keeps presses from overlapping, and shows that back fires
        // on the press and not again on the release.
        step({up});
        EXPECT_FALSE(input.backWentDown());
    }
}

// Formatting an event and parsing the line must give back an equal event, or a replay would drift
// from its recording. parseEvent returns an empty string on success and otherwise a message saying
// what it expected.
TEST(GamepadRecording, PadEventsAreWrittenAndReadBackAndBrokenOnesNamed) {
    const PlatformEvent events[] = {PlatformEvent::padAdded(12), PlatformEvent::padButtonDown(12, "dpleft"),
                                    PlatformEvent::padButtonUp(12, "a"),
                                    PlatformEvent::padAxis(12, "lefty", -0.123456789f), PlatformEvent::padRemoved(12)};
    for (const PlatformEvent& e : events) {
        PlatformEvent back;
        std::string line = eng::formatEvent(e);
        EXPECT_EQ(eng::parseEvent(line, back), "") << line;
        EXPECT_EQ(back, e) << line;
    }
    // rfind with position 0 is a starts-with test. The float needs this many digits to read back
    // as the same value; fewer would break the equality checked above.
    EXPECT_EQ(eng::formatEvent(events[3]).rfind("padaxis 12 lefty -0.12345679", 0), 0u);
    // expected is only a fragment of the message. The rows cover a missing id, an unknown button,
    // an id that is no number, an unknown axis, a value out of range and trailing text.
    struct Case {
        const char* line;
        const char* expected;
    } broken[] = {
        {"padadded", "a pad id after padadded"},           {"padbuttondown 1 select", "a pad id and a button name"},
        {"padbuttonup x a", "a pad id and a button name"}, {"padaxis 1 leftz 0.5", "an axis name"},
        {"padaxis 1 leftx 1.5", "a value from -1 to 1"},   {"padaxis 1 leftx 0.5 9", "nothing more after padaxis"},
    };
    for (const Case& c : broken) {
        PlatformEvent out;
        std::string what = eng::parseEvent(c.line, out);
        EXPECT_NE(what.find(c.expected), std::string::npos) << c.line << ": " << what;
    }
}

TEST(GamepadRecording, ARecordedPadRunReplaysTheSameStickFinger) {
    // The process id in the name keeps test processes running at the same time off each other's
    // file.
    auto path = std::filesystem::temp_directory_path() / ("rs-pad-" + std::to_string(::getpid()) + ".txt");
    // Plays 25 frames, either scripting the pad and recording it or replaying the file, and
    // returns the finger's deltas and the frames in which A went down.
    auto run = [&](bool record) {
        eng::TouchGestures::clear();
        std::vector<eng::Vec2> deltas;
        std::vector<bool> a;
        {
            // The engine lives in an inner scope, so it is gone before the next run creates its
            // own.
            eng::Engine engine(test::EngineFixture::makeOptions());
            eng::Input& in = eng::Input::get();
            // The pad is the only input here, so the first finger is the stick's.
            eng::TouchGestures::subscribe([&](const std::vector<eng::Finger>& f) { deltas.push_back(f[0].delta); });
            if (record) {
                in.startRecording(path.string());
                // The stick is pushed from 3 to 18, which leaves well over ten reports. The button
                // press falls inside the drag, so both are recorded together.
                in.script().at(2, PlatformEvent::padAdded(0));
                in.script().at(3, PlatformEvent::padAxis(0, "leftx", -0.7f));
                in.script().at(9, PlatformEvent::padAxis(0, "lefty", 0.4f));
                in.script().at(14, PlatformEvent::padButtonDown(0, "a"));
                in.script().at(15, PlatformEvent::padButtonUp(0, "a"));
                in.script().at(18, PlatformEvent::padAxis(0, "leftx", 0.0f));
                in.script().at(18, PlatformEvent::padAxis(0, "lefty", 0.0f));
            } else {
                // Nothing is scripted in this branch, so whatever the replay does comes from the
                // file.
                in.startReplay(path.string());
            }
            for (int i = 0; i < 25; ++i) {
                engine.runFrame();
                a.push_back(in.padButtonWentDown(PadButton::A));
            }
            in.stopRecording();
        }
        // The handler refers to the local deltas, so it is removed before that vector goes out of
        // scope.
        eng::TouchGestures::clear();
        return std::pair(deltas, a);
    };
    auto recorded = run(true);
    // Must come second, since it reads the file the first run wrote.
    auto replayed = run(false);
    // Without this, two runs that heard nothing would compare equal and the test would pass.
    EXPECT_GT(recorded.first.size(), 10u);
    EXPECT_EQ(replayed, recorded);
    std::filesystem::remove(path);
}

} // namespace

namespace {

// The rumble callback stands in for the pads and notes each call. The count staying at 1 is what
// shows that a later vibrate() did not reach it.
TEST(GamepadRumble, AVibrationRumblesThePadsOnlyWhileVibrationIsOn) {
    eng::Engine engine(test::EngineFixture::makeOptions());
    eng::VibrationService& v = eng::VibrationService::get();
    std::vector<std::pair<float, float>> rumbles;
    v.setRumble([&](float strength, float seconds) { rumbles.emplace_back(strength, seconds); });
    v.vibrate();
    ASSERT_EQ(rumbles.size(), 1u);
    EXPECT_GT(rumbles[0].first, 0.0f);
    EXPECT_GT(rumbles[0].second, 0.0f);
    EXPECT_LE(rumbles[0].second, 0.25f); // brief
    EXPECT_EQ(v.shakeAmount(), 1.0f); // and the camera still shakes
    v.setEnabled(false);
    v.vibrate();
    EXPECT_EQ(rumbles.size(), 1u);
    v.setEnabled(true);
    // Vibration is switched on again first, so only the missing callback can keep the count at 1.
    // It also unhooks the lambda before the local rumbles it refers to is destroyed.
    v.setRumble(nullptr);
    v.vibrate();
    EXPECT_EQ(rumbles.size(), 1u);
}

} // namespace
