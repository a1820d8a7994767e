// Animator: ranked poses from parameters that are never cleared, unknown names, reset, pose time.
#include "support/TestEngine.h"

#include "eng/anim/Animator.h"
#include "eng/core/Log.h"

#include <gtest/gtest.h>

namespace {

struct Animators : test::EngineFixture, ::testing::Test {
    eng::Animator* anim = nullptr;
    Animators() {
        // The scene lists only some of the parameters. Others that the tests set, such as Jump and
        // Dance, are known to the Animator without it.
        auto roots = load(R"({"objects": [{"name": "Friend", "components": [{"type": "Animator",
            "parameters": [{"name": "Idle1"}, {"name": "Sit"}, {"name": "Wave"}, {"name": "Cheer", "rank": 200}]}]}]})");
        anim = roots[0]->getComponent<eng::Animator>();
    }
};

TEST_F(Animators, TheHighestRankedTrueParameterIsThePose) {
    struct Case {
        std::vector<const char*> set;
        std::vector<const char*> cleared;
        const char* pose;
    };
    // The same names are set in both orders where order could matter: Dance beats Jump either way,
    // while Sit and Wave share a rank and the later one wins.
    for (const Case& c : {
             Case{{}, {}, "Idle"}, Case{{"Jump", "Dance"}, {}, "Dance"}, Case{{"Dance", "Jump"}, {}, "Dance"},
             Case{{"PanicRun", "Dive"}, {}, "Dive"}, Case{{"Pain", "Fall"}, {}, "Pain"},
             Case{{"Run", "Jump"}, {}, "Jump"}, Case{{"Idle1", "Run"}, {}, "Run"},
             Case{{"Run", "PanicRun"}, {}, "PanicRun"},
             Case{{"Sit", "Wave"}, {}, "Wave"}, // equal ranks: the one set last
             Case{{"Wave", "Sit"}, {}, "Sit"}, Case{{"Jump", "Dance"}, {"Dance"}, "Jump"},
             Case{{"Run", "Idle1"}, {"Run"}, "Idle1"},
             Case{{"Dance", "Cheer"}, {}, "Cheer"}, // ranks come from the scene
         }) {
        // All cases share one animator. Without the reset, Dance from the second case would still
        // be true and would beat Jump in the sixth.
        anim->reset();
        for (const char* n : c.set) anim->setBool(n, true);
        // Clearing comes after all the setting, so the pose must fall back to a parameter that is
        // still true: Jump once Dance is cleared.
        for (const char* n : c.cleared) anim->setBool(n, false);
        EXPECT_EQ(anim->state(), c.pose) << "set " << c.set.size() << " first " << (c.set.empty() ? "-" : c.set[0]);
    }
}

TEST_F(Animators, UnknownNamesAreIgnoredAndLoggedOnce) {
    eng::LogCapture log;
    anim->setBool("Jump", true);
    anim->setBool("Dnace", true);
    // The repeat is what the count of 1 below tests: the same unknown name warns once, not on
    // every call.
    anim->setBool("Dnace", true);
    EXPECT_FALSE(anim->getBool("Dnace"));
    EXPECT_EQ(anim->state(), "Jump");
    EXPECT_EQ(log.count(eng::LogLevel::Warning), 1);
    EXPECT_TRUE(log.contains("Animator on \"Friend\" has no parameter \"Dnace\""));
}

TEST_F(Animators, PoseTimeRestartsWhenThePoseChangesAndResetClearsEverything) {
    anim->setBool("Run", true);
    // Frames last 1/60 s, so 30 of them make 0.5 s.
    frames(30);
    EXPECT_NEAR(anim->stateTime(), 0.5f, 1e-4f);
    anim->setBool("Idle1", true); // ranked below Run: the pose and its time go on
    frames(30);
    EXPECT_NEAR(anim->stateTime(), 1.0f, 1e-4f);
    anim->setBool("Jump", true);
    EXPECT_EQ(anim->state(), "Jump");
    // No frame has run since Jump was set, so the time restarts in setBool itself and not at the
    // next update.
    EXPECT_NEAR(anim->stateTime(), 0.0f, 1e-6f);
    // Compared with a count taken just before, so resets made earlier don't matter.
    uint32_t resets = anim->resetCount();
    anim->reset();
    EXPECT_EQ(anim->state(), "Idle");
    EXPECT_FALSE(anim->getBool("Run"));
    EXPECT_FALSE(anim->getBool("Jump"));
    EXPECT_EQ(anim->resetCount(), resets + 1);
}

} // namespace
