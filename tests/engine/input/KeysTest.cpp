// Keys, window events and the pause they cause.
#include "support/TestEngine.h"

#include "eng/input/Input.h"

#include <gtest/gtest.h>

namespace {

using eng::Key;
using eng::PlatformEvent;
using eng::PlatformEventType;

// Feeds key, window and scripted events to the input system and checks what it reports frame by
// frame. Events passed to one call of the helper are all pushed before a single frame runs, so
// they count as simultaneous, while separate calls fall in successive frames. The went-down and
// went-up answers last for one frame, whereas held lasts from press to release. Window events also
// reach the engine, which pauses or is asked to quit.
struct Keys : test::EngineFixture, ::testing::Test {
    eng::Input& input = eng::Input::get();
    void next(std::initializer_list<PlatformEvent> events) {
        for (const auto& e : events) input.push(e);
        engine.runFrame();
    }
};

TEST(KeyNames, WindowNamesAndAliasesFindTheirKey) {
    // Lookup ignores case and treats a space and an underscore alike, and some keys have a second
    // name, such as Return and Enter. Keypad keys stay apart from their main-row twins. A name
    // that matches nothing gives Unknown instead of failing.
    struct Case {
        const char* name;
        Key key;
    } cases[] = {{"Escape", Key::Escape},
                 {"esc", Key::Escape},
                 {"K", Key::K},
                 {"k", Key::K},
                 {"Up", Key::Up},
                 {"UpArrow", Key::Up},
                 {"Down", Key::Down},
                 {"Left Shift", Key::LeftShift},
                 {"left_shift", Key::LeftShift},
                 {"Return", Key::Return},
                 {"Enter", Key::Return},
                 {"-", Key::Minus},
                 {"Keypad -", Key::KeypadMinus},
                 {"F12", Key::F12},
                 {"7", Key::Num7},
                 {"Keypad 7", Key::Keypad7},
                 {"Frobnicate", Key::Unknown},
                 {"", Key::Unknown}};
    for (const Case& c : cases) EXPECT_EQ(eng::keyFromName(c.name), c.key) << c.name;
    // Round trip from key to name and back for the values from 1 up to, but not including, Count.
    // Two keys sharing a name would fail here, because the name can lead back to just one of them.
    for (int i = 1; i < static_cast<int>(Key::Count); ++i)
        EXPECT_EQ(eng::keyFromName(eng::keyName(static_cast<Key>(i))), static_cast<Key>(i))
            << eng::keyName(static_cast<Key>(i));
}

TEST_F(Keys, WentDownHeldAndWentUpEachInTheirFrame) {
    next({PlatformEvent::keyDown("K")});
    EXPECT_TRUE(input.keyWentDown(Key::K));
    EXPECT_TRUE(input.keyWentDown("k"));
    EXPECT_TRUE(input.keyHeld(Key::K));
    EXPECT_FALSE(input.keyWentUp(Key::K));
    EXPECT_TRUE(input.anyKeyWentDown());

    next({PlatformEvent::keyDown("K")}); // a repeat is not a new press
    EXPECT_FALSE(input.keyWentDown(Key::K));
    EXPECT_TRUE(input.keyHeld(Key::K));
    EXPECT_FALSE(input.anyKeyWentDown());

    next({PlatformEvent::keyUp("K")});
    EXPECT_FALSE(input.keyHeld(Key::K));
    EXPECT_TRUE(input.keyWentUp("K"));

    // A frame without events clears the went-up answer, which belongs to the frame of the release
    // alone.
    next({});
    EXPECT_FALSE(input.keyWentUp(Key::K));
    EXPECT_FALSE(input.keyHeld(Key::K));
}

TEST_F(Keys, PressAndReleaseInOneFrameReadsAsBothAndNotHeld) {
    // Both events arrive before the frame runs. A quick tap must still be seen as a press even
    // though the key is already up when the state is read.
    next({PlatformEvent::keyDown("Escape"), PlatformEvent::keyUp("Escape")});
    EXPECT_TRUE(input.keyWentDown(Key::Escape));
    EXPECT_TRUE(input.keyWentUp(Key::Escape));
    EXPECT_FALSE(input.keyHeld(Key::Escape));
}

TEST_F(Keys, KeysWithoutAKeyValueWorkByName) {
    // The key has no value in the Key enum, so it can be asked for only by name. Case and spaces
    // are ignored here too: "ApplicationMenu" finds "Application Menu".
    next({PlatformEvent::keyDown("Application Menu")});
    EXPECT_TRUE(input.keyWentDown("application menu"));
    EXPECT_TRUE(input.keyHeld("ApplicationMenu"));
    EXPECT_FALSE(input.keyHeld("Escape"));
    next({PlatformEvent::keyUp("Application Menu")});
    EXPECT_TRUE(input.keyWentUp("Application Menu"));
}

class PauseProbe : public eng::Component {
public:
    std::vector<bool> calls;
    void onApplicationPause(bool paused) override { calls.push_back(paused); }
};

TEST_F(Keys, LosingFocusReleasesEverythingAndPausesUntilBothComeBack) {
    auto* probe = engine.createObject("p")->addComponent<PauseProbe>();
    // Holds a key and a mouse button together, so that the loss of focus has both kinds of input
    // to release.
    next({PlatformEvent::keyDown("Space"), PlatformEvent::mouseDown(1, 10, 10)});
    ASSERT_TRUE(input.keyHeld(Key::Space));
    ASSERT_TRUE(input.pointerHeld());

    next({PlatformEvent::of(PlatformEventType::FocusLost)});
    EXPECT_TRUE(input.keyWentUp(Key::Space));
    EXPECT_FALSE(input.keyHeld(Key::Space));
    EXPECT_FALSE(input.pointerHeld());
    // The held pointer ends with a Cancel action, so listeners can tell an interrupted press from
    // a real release.
    ASSERT_EQ(input.pointerActions().size(), 1u);
    EXPECT_EQ(input.pointerActions()[0].type, eng::PointerAction::Cancel);
    EXPECT_TRUE(engine.paused());

    // Focus and minimising are separate reasons to pause. Getting focus back removes one of them,
    // and the engine runs again only once the window is restored as well.
    next({PlatformEvent::of(PlatformEventType::Minimised), PlatformEvent::of(PlatformEventType::FocusGained)});
    EXPECT_TRUE(engine.paused()); // still minimised
    next({PlatformEvent::of(PlatformEventType::Restored)});
    EXPECT_FALSE(engine.paused());
    // Components hear only the changes: one pause and one resume, although three window events
    // arrived in between and after.
    EXPECT_EQ(probe->calls, (std::vector<bool>{true, false}));
}

TEST_F(Keys, ResizeSetsTheScreenSizeAndQuitAsksTheEngineToQuit) {
    next({PlatformEvent::resize(1080, 1920)});
    EXPECT_EQ(input.screenWidth(), 1080);
    EXPECT_EQ(input.screenHeight(), 1920);
    next({PlatformEvent::resize(0, 0)}); // minimised windows report nothing
    EXPECT_EQ(input.screenSize(), eng::Vec2(0));
    EXPECT_FALSE(engine.quitRequested());
    next({PlatformEvent::of(PlatformEventType::Quit)});
    EXPECT_TRUE(engine.quitRequested());
}

TEST_F(Keys, ScriptedEventsApplyInTheirFrame) {
    // The press is due in the third frame from now and the length is 2, so the key goes down in
    // frame f, is held in f + 1 and goes up in f + 2.
    uint64_t f = engine.frameCount() + 3;
    input.script().key(f, "Up", 2);
    frames(2);
    EXPECT_FALSE(input.keyHeld(Key::Up));
    frames(1);
    EXPECT_TRUE(input.keyWentDown(Key::Up));
    frames(1);
    EXPECT_TRUE(input.keyHeld(Key::Up));
    frames(1);
    EXPECT_TRUE(input.keyWentUp(Key::Up));
}

} // namespace
