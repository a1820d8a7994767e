// The round's start and end, and the registries of the gameplay scene.
#include "eng/platform/Paths.h"
#include "eng/prefs/PrefStore.h"
#include "engine/prefs/Scratch.h"
#include "game/analytics/ProgressionEventReporter.h"
#include "game/core/GameEvents.h"
#include "game/core/GameFlowService.h"
#include "game/core/SaveData.h"
#include "support/ProgressionLines.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

namespace {

struct Round : ::testing::Test {
    test::ScratchDir dir;
    Round() {
        eng::Paths::setOverride(dir.path());
        eng::PrefStore::get().openInMemory();
    }
    ~Round() override { eng::Paths::setOverride(""); }
    test::EngineFixture fx;
    game::GameEvents* events = nullptr;
    int won = 0, lost = 0;

    void SetUp() override {
        fx.load(R"({"objects": [{"id": "services", "components": [
            {"type": "SaveData", "_levelsCount": 12}, {"type": "ProgressionAnalyticsInitializer"},
            {"type": "ProgressionEventReporter"}]},
            {"id": "events", "components": [{"type": "GameEvents"}]}]})");
        events = fx.engine.findFirst<game::GameEvents>();
        events->OnPlayerWon.subscribe([this] { ++won; });
        events->OnPlayerLost.subscribe([this] { ++lost; });
        game::SaveData::Instance->SaveValue("Level", 7);
    }
    std::string log() { return test::readFile(dir / "progression.jsonl"); }
    std::vector<std::string> lines() { return test::progressionLines(dir / "progression.jsonl"); }
    using Lines = std::vector<std::string>;
};

TEST_F(Round, EndsOnceWhateverComesAfter) {
    events->EndRound(false);
    events->EndRound(false);
    events->EndRound(true);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(won, 0);
    // A start after the end reports again but does not reopen the round.
    events->StartRound();
    events->EndRound(true);
    EXPECT_EQ(won, 0);
    // One complete line for the three ends, one start line for the late start.
    EXPECT_EQ(lines(), (Lines{"Completed Level: 7|Lost", "Started Level: 7|"}));
}

TEST_F(Round, AWinIsReportedUnderTheLevelThatStartedEvenAfterTheCounterMoved) {
    events->StartRound();
    game::SaveData::Instance->SaveLevelFinished(); // the finish stores level 8 before the finale ends the round
    events->EndRound(true);
    events->EndRound(false);
    EXPECT_EQ(won, 1);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(lines(), (Lines{"Started Level: 7|", "Completed Level: 7|Won"}));
}

TEST_F(Round, TheLevelIsTakenAtTheFirstFrameSoAnEndBeforeAnyStartReportsTheLevelPlayed) {
    fx.frames(1);
    game::SaveData::Instance->SaveLevelFinished(); // the counter moves to 8 before the round is reported
    events->EndRound(true);
    EXPECT_EQ(lines(), (Lines{"Completed Level: 7|Won"}));
}

TEST(Registry, ASecondInstanceDestroysItsOwnObjectAndAReloadPublishesTheNewOne) {
    test::EngineFixture fx;
    auto roots = fx.load(R"({"objects": [{"id": "a", "components": [{"type": "GameFlowService"}]},
                                        {"id": "b", "components": [{"type": "GameFlowService"}]}]})");
    EXPECT_EQ(game::GameFlowService::Instance.get(), roots[0]->getComponent<game::GameFlowService>());
    EXPECT_FALSE(roots[1]->alive());
    fx.engine.destroy(roots[0]); // the old scene goes away
    fx.frames(1);
    EXPECT_FALSE(game::GameFlowService::Instance);
    auto again = fx.load(R"({"objects": [{"id": "c", "components": [{"type": "GameFlowService"}]}]})");
    EXPECT_EQ(game::GameFlowService::Instance.get(), again[0]->getComponent<game::GameFlowService>());
}

} // namespace
