// Whole levels played headless on the real content, by the bot, at a fixed frame time and seed.
#include "scenario/ScenarioFixture.h"

namespace {

using test::Scenario;

TEST_F(Scenario, TheFirstLevelIsPlayedFromTheStoreToTheCrowdsLanding) {
    start();
    playLevel();
    ASSERT_EQ(bot->results().size(), 1u) << "the level never ended";
    EXPECT_TRUE(w.storeClosed);
    EXPECT_GT(w.shots, 10);
    EXPECT_GT(w.landings, 5);
    EXPECT_GT(w.recruits, 0);
    EXPECT_GT(w.friendsAtFinish, 0);
    EXPECT_EQ(w.hudAtFinish, static_cast<int>(w.friendsAtFinish));
    EXPECT_GE(w.registryAtFinish, static_cast<size_t>(w.friendsAtFinish));
    EXPECT_EQ(w.finishes, 1);
    EXPECT_EQ(w.arrivals, 1);
    EXPECT_TRUE(w.playerOnCrowdAtArrival);
    EXPECT_EQ(w.levers, 1);
    // The lever swings when the crowd has landed on the plank, not while it is still in the air.
    EXPECT_LT(w.arrivalStep, w.leverStep);
    EXPECT_EQ(w.won, 1);
    EXPECT_EQ(w.lost, 0);
    // The prize and the claimed bonus were paid, and the next level is the one saved.
    const game::LevelResult& r = bot->results()[0];
    EXPECT_TRUE(r.won);
    EXPECT_GT(r.prize, 0);
    EXPECT_GE(r.bonus, 1);
    EXPECT_EQ(r.coinsAfter, (1 + r.bonus) * r.prize);
    EXPECT_EQ(game::SaveData::Instance->GetLevel(), 2);
}

// A crowd of twenty and more lands over the whole plank: the lever swings on the landing, well
// before the fallback that fires it 3 s after the crowd's arrival.
TEST_F(Scenario, ALargeCrowdSwingsTheLeverOnItsLanding) {
    start();
    auto* flow = game::GameFlowService::Instance.get();
    eng::PrefStore::get().set("Level", 6);
    flow->LevelManager->Restart();
    for (int i = 0; i < 10 && loads == 1; ++i) engine->runFrame();
    ASSERT_EQ(loads, 2);
    playLevel();
    ASSERT_FALSE(bot->results().empty());
    ASSERT_TRUE(bot->results().back().won);
    ASSERT_GE(w.friendsAtFinish, 20) << "level 6 no longer brings a large crowd to the finale";
    ASSERT_GE(w.arrivalTime, 0);
    ASSERT_GE(w.leverTime, w.arrivalTime);
    EXPECT_LT(w.leverTime - w.arrivalTime, 1.5) << "the lever waited for its fallback";
}

TEST_F(Scenario, IdleFriendsTheRunnerReachesRunOffTheEdgeAndDive) {
    start(0, false, /*aim=*/false);
    playLevel();
    ASSERT_EQ(bot->results().size(), 1u) << "the level never ended";
    EXPECT_GT(w.panicked, 0) << "no idle friend ran off the track";
    EXPECT_GT(w.diving, 0);
    EXPECT_EQ(w.finishes, 1);
    EXPECT_EQ(w.won + w.lost, 1);
}

TEST_F(Scenario, TouchingAnObstacleLosesTheRoundOnceAndRetryPlaysTheSameLevel) {
    start(0, /*seekObstacles=*/true);
    playLevel();
    ASSERT_EQ(bot->results().size(), 1u) << "the level never ended";
    EXPECT_EQ(w.lost, 1);
    EXPECT_EQ(w.won, 0);
    EXPECT_TRUE(w.playerRootHiddenAtLoss);
    EXPECT_FALSE(bot->results()[0].won);
    EXPECT_EQ(game::SaveData::Instance->GetLevel(), 1); // retry plays the same level
    EXPECT_EQ(bot->results()[0].level, 1);
}

TEST_F(Scenario, CoinsBuyUpgradesAndTheWinPaysOnePlusTheBonusTimesThePrize) {
    start(5000);
    playLevel();
    ASSERT_EQ(bot->results().size(), 1u);
    const game::LevelResult& r = bot->results()[0];
    ASSERT_TRUE(r.won);
    int spent = 5000 + (1 + r.bonus) * r.prize - r.coinsAfter;
    EXPECT_GT(spent, 0) << "the bot bought nothing with 5000 coins";
    EXPECT_GT(eng::PrefStore::get().get("Upgrade0") + eng::PrefStore::get().get("Upgrade1"), 0);
}

} // namespace
