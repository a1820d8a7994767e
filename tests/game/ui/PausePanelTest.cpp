// The pause of a run (Escape, a phone's Back, or the HUD's button) and the store's quit question.
#include "OverlayScene.h"

#include "eng/core/Time.h"
#include "eng/platform/PlatformEvent.h"
#include "game/core/GameEvents.h"
#include "game/ui/PausePanel.h"

#include <functional>

namespace {

using eng::PlatformEvent;

struct Pause : uitest::OverlayScene {
    game::PausePanel* pause() const { return engine.findFirst<game::PausePanel>(); }
    void press(const char* key) {
        // Down and up go into separate frames, so the press is handled before the release arrives.
        // One press therefore takes two frames.
        input.push(PlatformEvent::keyDown(key));
        frames(1);
        input.push(PlatformEvent::keyUp(key));
        frames(1);
    }
    void pad(const char* button) {
        input.push(PlatformEvent::padButtonDown(0, button));
        frames(1);
        input.push(PlatformEvent::padButtonUp(0, button));
        frames(1);
    }
    void startRun() {
        // Loads the scene afresh, so each case in a loop starts from the store with no pause left
        // over from the case before.
        start();
        click("playButton");
        frames(1);
        ASSERT_TRUE(pause()->RunActive());
    }
};

TEST_F(Pause, EscapeBackOrTheButtonStopGameTimeUntilResumed) {
    struct Case {
        const char* name;
        std::function<void(Pause&)> open, close;
    };
    const Case cases[] = {
        {"Escape", [](Pause& p) { p.press("Escape"); }, [](Pause& p) { p.press("Escape"); }},
        {"Back", [](Pause& p) { p.press("AC Back"); }, [](Pause& p) { p.click("resumeButton"); }},
        {"button", [](Pause& p) { p.click("pauseButton"); }, [](Pause& p) { p.click("resumeButton"); }},
        {"Pause key", [](Pause& p) { p.press("Pause"); }, [](Pause& p) { p.press("Pause"); }},
        // A gamepad: B opens the panel and A presses Resume, the button its focus goes to first.
        {"pad B, A", [](Pause& p) { p.pad("b"); }, [](Pause& p) { p.pad("a"); }},
        {"pad Start", [](Pause& p) { p.pad("start"); }, [](Pause& p) { p.pad("start"); }},
    };
    for (const Case& c : cases) {
        startRun();
        EXPECT_TRUE(shown("pauseButton")) << c.name;
        frames(5);
        const double before = engine.time();
        c.open(*this);
        EXPECT_TRUE(shown("pause")) << c.name;
        EXPECT_FALSE(shown("pauseButton")) << c.name;
        EXPECT_TRUE(engine.paused(eng::PauseReason::Game)) << c.name;
        const double stopped = engine.time();
        frames(30);
        EXPECT_EQ(engine.time(), stopped) << c.name << ": game time stands while the panel is open";
        // Opening takes at most the two frames of a press, so no more than 2/60 of a second may
        // pass before the clock stops. A click runs no frame at all. The 1e-9 absorbs rounding.
        EXPECT_LE(stopped - before, 2.0 / 60.0 + 1e-9) << c.name;
        c.close(*this);
        EXPECT_FALSE(shown("pause")) << c.name;
        // Asked without a reason, so nothing else may be holding the engine either. After a click
        // on Resume no frame has run yet, so resuming has to act at once.
        EXPECT_FALSE(engine.paused()) << c.name;
        frames(6);
        EXPECT_GT(engine.time(), stopped) << c.name;
        EXPECT_TRUE(shown("pauseButton")) << c.name;
    }
}

TEST_F(Pause, TheStoreAsksBeforeQuittingAndTheEndedRoundHasNoPause) {
    start();
    EXPECT_FALSE(shown("pauseButton")); // not in the store
    press("Escape");
    EXPECT_TRUE(shown("quitQuestion"));
    EXPECT_FALSE(shown("pause"));
    EXPECT_FALSE(engine.paused());
    press("Escape"); // Back again keeps playing
    EXPECT_FALSE(shown("quitQuestion"));
    press("Escape");
    click("stayButton");
    EXPECT_FALSE(shown("quitQuestion"));
    EXPECT_FALSE(engine.quitRequested());

    click("playButton");
    frames(1);
    // Once the round has ended, Escape must open neither the run's panel nor the store's question,
    // although the same scene is still loaded.
    engine.findFirst<game::GameEvents>()->EndRound(false);
    frames(1);
    EXPECT_FALSE(shown("pauseButton"));
    press("Escape");
    EXPECT_FALSE(shown("pause"));
    EXPECT_FALSE(shown("quitQuestion"));
}

// Quit from the pause panel or the store's question: the application is asked to end and the
// file holds what was saved, the setting switched just before included.
void quitKeepsWhatWasSaved(Pause& p, bool fromPause) {
    const std::string file = p.dir + "/progress.db";
    // Opened before the scene loads, so the game reads its progress from this file and saves to
    // it. The file lies in the fixture's scratch folder.
    ASSERT_TRUE(p.store.open(file));
    p.store.set("Level", 2);
    p.store.set("Coin", 340);
    // The two panels have their own sound controls, soundSwitch and soundToggle, and both must end
    // up in the same SoundState key.
    if (fromPause) {
        p.startRun();
        p.click("pauseButton");
        p.click("soundSwitch");
        EXPECT_EQ(p.stateOf("soundSwitch"), "OFF");
        p.click("pauseQuitButton");
    } else {
        p.start();
        p.click("soundToggle");
        p.press("Escape");
        p.click("confirmQuitButton");
    }
    EXPECT_TRUE(p.engine.quitRequested());
    // Quitting from the panel must also lift the pause that opening it set.
    EXPECT_FALSE(p.engine.paused());
    // What the next run reads from the file.
    p.store.close();
    // The store was closed first, so the values below come from the file and not from what was
    // held in memory.
    ASSERT_TRUE(p.store.open(file));
    EXPECT_EQ(p.store.get("Level"), 2);
    EXPECT_EQ(p.store.get("Coin"), 340);
    EXPECT_EQ(p.store.get("SoundState"), 0);
    // Lets go of the file before the fixture's destructor deletes the folder, and leaves the
    // shared store in memory for the next test.
    p.store.openInMemory();
}

TEST_F(Pause, QuitFromThePanelKeepsWhatWasSaved) { quitKeepsWhatWasSaved(*this, true); }
TEST_F(Pause, QuitFromTheStoresQuestionKeepsWhatWasSaved) { quitKeepsWhatWasSaved(*this, false); }

} // namespace
