// The progression file of whole levels played by the bot: every start line has its complete line,
// naming the same level, in its names and in its level field.
#include "scenario/ScenarioFixture.h"

namespace {

using test::Scenario;
using Lines = std::vector<std::string>;

TEST_F(Scenario, TwoWonLevelsWriteMatchingStartAndCompleteLines) {
    start();
    playLevel();
    playLevel();
    ASSERT_EQ(bot->results().size(), 2u);
    ASSERT_TRUE(bot->results()[0].won && bot->results()[1].won) << "the bot lost a level it wins with seed 1";
    EXPECT_EQ(progression(),
              (Lines{"Started Level: 1|", "Completed Level: 1|Won", "Started Level: 2|", "Completed Level: 2|Won"}));
    EXPECT_EQ(progression("status"), (Lines{"start", "complete", "start", "complete"}));
    EXPECT_EQ(progression("level"), (Lines{"1", "1", "2", "2"}));
}

TEST_F(Scenario, ALostLevelIsCompletedAsLostUnderItsOwnNumber) {
    start(0, /*seekObstacles=*/true);
    playLevel();
    ASSERT_EQ(bot->results().size(), 1u);
    ASSERT_FALSE(bot->results()[0].won);
    EXPECT_EQ(progression(), (Lines{"Started Level: 1|", "Completed Level: 1|Lost"}));
    EXPECT_EQ(progression("level"), (Lines{"1", "1"}));
}

TEST_F(Scenario, ASavedLevelBeyondTheStagesPlaysAndReportsTheRepairedOne) {
    start();
    auto* flow = game::GameFlowService::Instance.get();
    const int stages = static_cast<int>(flow->LevelManager->_stage.size());
    ASSERT_GT(stages, 2);
    // A saved level three past the last stage plays stage 3, as level 3, and stores it.
    eng::PrefStore::get().set("Level", stages + 3);
    flow->LevelManager->Restart();
    for (int i = 0; i < 10 && loads == 1; ++i) engine->runFrame();
    ASSERT_EQ(loads, 2);
    EXPECT_EQ(eng::PrefStore::get().get("Level"), 3);
    engine->runFrame(); // first frames: the HUD writes its label
    auto* ui = game::GameFlowService::Instance->UiManager.get();
    ASSERT_NE(ui->_textLvl.get(), nullptr);
    EXPECT_EQ(ui->_textLvl->text, "Level 3");
    const size_t before = bot->results().size(); // the bot notes the level it was sent away from
    playLevel();
    ASSERT_EQ(bot->results().size(), before + 1);
    ASSERT_TRUE(bot->results().back().won);
    EXPECT_EQ(bot->results().back().level, 3);
    EXPECT_EQ(eng::PrefStore::get().get("Level"), 4);
    EXPECT_EQ(progression(), (Lines{"Started Level: 3|", "Completed Level: 3|Won"}));
    EXPECT_EQ(progression("level"), (Lines{"3", "3"}));
}

} // namespace
