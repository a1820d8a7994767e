// The finale: the lever, the rise and the decision, the multipliers and the prize, the jump-target
// shift, the boss shot, the shared friend count and the finale's trigger volumes.
#include "support/TestEngine.h"

#include "eng/anim/Animator.h"
#include "eng/camera/VirtualCamera.h"
#include "eng/core/DevCommands.h"
#include "eng/core/Log.h"
#include "eng/core/Tween.h"
#include "eng/motion/ParabolaFollower.h"
#include "eng/physics/RigidBody.h"
#include "eng/prefs/PrefStore.h"
#include "game/core/GameEvents.h"
#include "game/core/LevelManager.h"
#include "game/core/SaveData.h"
#include "game/crowd/CheckDistanceFromWood.h"
#include "game/crowd/FriendAi.h"
#include "game/core/GameFlowService.h"
#include "game/finale/PostLevel.h"
#include "game/finale/TriggerKing.h"
#include "game/finale/WoodTrigger.h"
#include "game/finale/triggerForPostLEvel.h"
#include "game/track/PathController.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

using game::PostLevel;

// The values a test may vary; the rest of the scene is fixed. There are five markers whatever the
// number of labels, so fewer labels give a mismatch on purpose.
struct FinaleScene {
    float friends = 5;
    float maxFriend = 10;
    float exchange = 10;
    int32_t coins = 100;
    int32_t labels = 5;
};

// A finale on a short track: the path's third point is at z 20, so with _offset 2 and
// highStrikerDistance_FinishNode 4 the finish node goes to z 18 and the finale's root to z 22.
// The column's module starts at local y 0 under a top marker at local y 10; the markers stand at
// local y 2, 4, 6, 8 and 10 beside it.
std::string finaleJson(const FinaleScene& s) {
    std::string labels;
    // Builds the list of references for the finale. The objects they point to are built apart,
    // because they go at the end of the scene, outside the finale's own children.
    for (int i = 0; i < s.labels; ++i) labels += std::string(i ? ", " : "") + "\"@label" + std::to_string(i) + "\"";
    std::string labelObjects;
    for (int i = 0; i < s.labels; ++i)
        labelObjects += std::string(", {\"id\": \"label") + std::to_string(i) + "\", \"position\": [0, -50, 0]}";
    // The column stands at y 1, so local and world heights differ by 1 and a mix-up of the two
    // would change the results. The finale is reached through the flow service, which must be in
    // the scene for the lever and the prize.
    return R"({"objects": [
        {"id": "services", "components": [
            {"type": "GameFlowService", "CameraController": "@cams", "gameEvents": "@events", "PostLevel": "@finale"},
            {"type": "SaveData", "_levelsCount": 5}]},
        {"id": "events", "components": [{"type": "GameEvents"}]},
        {"id": "cams", "components": [{"type": "CameraController", "virtualCameras": ["@c0", "@c1", "@c2", "@c3"]}],
         "children": [
            {"id": "c0", "components": [{"type": "VirtualCamera", "priority": 5}]},
            {"id": "c1", "components": [{"type": "VirtualCamera", "priority": 0}]},
            {"id": "c2", "components": [{"type": "VirtualCamera", "priority": 0}]},
            {"id": "c3", "components": [{"type": "VirtualCamera", "priority": 0}]}]},
        {"id": "brain", "components": [{"type": "CameraBrain", "defaultBlend": 0.5}]},
        {"id": "path", "name": "Path", "components": [{"type": "SplinePath", "points": [[0,0,0],[0,0,10],[0,0,20],[0,0,30]]}]},
        {"id": "node", "position": [3, 0, 50], "components": [{"type": "PathNode"}]},
        {"id": "jumptarget", "position": [0, 2, 25]},
        {"id": "poseX", "position": [7, 1, 0]},
        {"id": "lever", "components": [{"type": "WoodTrigger"}]},
        {"id": "finale", "position": [0, 0, 0], "components": [{"type": "PostLevel",
            "_timeToGoUp": 1.0, "_wood": "@wood", "MaxYOfINM": "@top", "_maxFriend": )" +
           std::to_string(s.maxFriend) + R"(, "FinishNode": "@node", "highStrikerDistance_FinishNode": 4, "_offset": 2,
            "CameraBrain": "@brain:CameraBrain", "_king": "@king", "parabolaRoot": "@rig",
            "_parabolaPoints": ["@p0", "@p1", "@p2"], "_target": "@kingTarget", "_parabolaFollower": "@king:ParabolaFollower",
            "_WaitToShowingWinPanel": 0.5, "MultipliersTransform": ["@m0", "@m1", "@m2", "@m3", "@m4"],
            "ExChangeRatio": )" +
           std::to_string(s.exchange) + R"(, "_textMultipliers": [)" + labels +
           R"(], "_poseX": "@poseX", "_offsetText": 1.5,
            "_jumptarget": "@jumptarget", "_friendCount": )" +
           std::to_string(s.friends) + R"(, "_module": "@module", "RotateTime": 0.5}],
         "children": [
            {"id": "wood"},
            {"id": "column", "position": [0, 1, 0], "children": [
                {"id": "module"}, {"id": "top", "position": [0, 10, 0]},
                {"id": "m0", "position": [1, 2, 0]}, {"id": "m1", "position": [1, 4, 0]}, {"id": "m2", "position": [1, 6, 0]},
                {"id": "m3", "position": [1, 8, 0]}, {"id": "m4", "position": [1, 10, 0]}]},
            {"id": "king", "position": [0, 12, 0], "components": [{"type": "ParabolaFollower", "speed": 20},
                {"type": "Animator"}, {"type": "TriggerKing", "Target": "@kingTarget"}]},
            {"id": "kingTarget", "position": [0, 0, -8]},
            {"id": "rig", "children": [{"id": "p0"}, {"id": "p1"}, {"id": "p2"}]}]})" +
           labelObjects + R"(
    ]})";
}

// Holds the scene and counts how often the round is won or lost. The log capture is declared
// before the engine, so it is already listening when the engine starts and still there when it
// ends.
struct Finale : ::testing::Test {
    eng::LogCapture logs;
    test::EngineFixture fx;
    PostLevel* finale = nullptr;
    game::GameEvents* events = nullptr;
    int won = 0, lost = 0;

    // Coins and level are kept in memory, so a test neither reads nor changes preferences on disk.
    Finale() { eng::PrefStore::get().openInMemory(); }

    // Loads the scene and makes it ready for a test. The order matters: the events and the save
    // data exist only after the load, and the coins must be set before a prize is added to them.
    void build(const FinaleScene& s = {}) {
        fx.load(finaleJson(s));
        finale = fx.engine.findFirst<PostLevel>();
        events = fx.engine.findFirst<game::GameEvents>();
        events->OnPlayerWon.subscribe([this] { ++won; });
        events->OnPlayerLost.subscribe([this] { ++lost; });
        game::SaveData::Instance->SaveCoin(s.coins);
        // This frame runs the finale's own set-up, which places the finish node and the labels and
        // fills the multiplier table.
        fx.frames(1); // the finale's first frame
    }
    // Counts on the search returning the cameras in scene order, c0 to c3.
    eng::VirtualCamera* cam(int i) const {
        std::vector<eng::VirtualCamera*> all;
        fx.engine.findAll(all);
        return all[i];
    }
    int32_t priorities() const { // digits c0 c1 c2 c3, each 0 or 1 (c0 starts at 5)
        int32_t v = 0;
        // Packs the four priorities into one number. At the start this is 5000; camera 2 alone
        // reads 10 and camera 1 alone 100, as leading zeros are lost.
        for (int i = 0; i < 4; ++i) v = v * 10 + cam(i)->priority;
        return v;
    }
    eng::GameObject* module() const { return finale->_module.get(); }
    float seconds(float s) {
        // Rounded to whole frames at 60 a second, so a product that falls just short of a whole
        // number does not lose a frame.
        int n = static_cast<int>(std::lround(s * 60.0f));
        fx.frames(n);
        return s;
    }
    int32_t savedCoins() const { return game::SaveData::Instance->GetCoin(); }
};

// The lever waits for one friend fewer than the crowd, at least one and at most a full crowd less
// one. For 5 friends that is the fourth entry, for 300 it is the nineteenth.
TEST(FinaleLever, FiresOnTheKthFriendEntryAndOnlyOnce) {
    struct Case {
        float friends;
        int firesOnEntry; // 0: friend entries never fire
    };
    // Above the full crowd (_maxFriend, 20 by default) the lever waits for a full crowd less one.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {5, 4}, {10, 9}, {20, 19}, {21, 19}, {300, 19}};
    for (const Case& c : cases) {
        eng::LogCapture logs;
        // A new engine for each case, so that no earlier lever is left in the scene.
        test::EngineFixture fx;
        fx.load(R"({"objects": [
            {"components": [{"type": "GameFlowService", "PostLevel": "@finale"}]},
            {"id": "finale", "components": [{"type": "PostLevel", "_friendCount": )" +
                std::to_string(c.friends) + R"(}]},
            {"id": "lever", "components": [{"type": "WoodTrigger"}]}]})");
        auto* lever = fx.engine.findFirst<game::WoodTrigger>();
        int raised = 0;
        game::WoodTrigger::OnWoodTriggered.subscribe([&] { ++raised; });

        lever->Entered("Obstacle"); // other tags never count
        // With friends in the crowd this tag does nothing. With none it is what fires the lever,
        // as no friend can ever arrive.
        lever->Entered("Crowd");
        EXPECT_EQ(lever->j, 0) << "friends " << c.friends;
        if (c.friends == 0) {
            EXPECT_EQ(raised, 1) << "an empty crowd fires on its \"Crowd\" collider";
        } else {
            // Goes past 19, the highest count in the table, so a second firing would be noticed
            // too.
            for (int entry = 1; entry <= 24; ++entry) {
                lever->Entered("Friend");
                EXPECT_EQ(raised, entry >= c.firesOnEntry ? 1 : 0) << "friends " << c.friends << " entry " << entry;
            }
            // The counter stops at the firing entry, although the loop went on to 24.
            EXPECT_EQ(lever->j, c.firesOnEntry) << "entries after the firing are not counted";
        }
        // Once fired, neither tag raises the event again, whatever the size of the crowd.
        lever->Entered("Friend");
        lever->Entered("Crowd");
        EXPECT_EQ(raised, 1);
        EXPECT_TRUE(lever->fired());
    }
}

TEST_F(Finale, ASmallCrowdRisesToItsShareThenCameraOneWinPanelPrizeAndWin) {
    build({.friends = 5, .maxFriend = 10, .exchange = 10, .coins = 100});
    EXPECT_EQ(priorities(), 5000);
    // Raised directly in place of the lever's contacts, so that the clock starts here.
    game::WoodTrigger::OnWoodTriggered.raise();

    // One frame more than the swing, so that it has surely ended.
    seconds(0.5f + 1.0f / 60.0f); // the lever's swing
    EXPECT_NEAR(finale->_wood->transform().localEulerAngles().x, -104.0f, 0.01f);
    EXPECT_EQ(priorities(), 5000) << "the camera changes 0.05 s after the swing";
    seconds(0.1f);
    EXPECT_EQ(priorities(), 10) << "camera 2 during the rise";
    EXPECT_FLOAT_EQ(module()->transform().localPosition().y, 0.0f) << "the rise waits for the blend";
    // About 1.12 s have passed since the start, just beyond the 1.05 s at which the rise begins.
    seconds(0.5f);
    EXPECT_GT(module()->transform().localPosition().y, 0.0f);
    EXPECT_FALSE(finale->decided());

    seconds(1.1f);
    ASSERT_TRUE(finale->decided());
    // 5 friends of a full 10. The same share of the top marker's height of 10 gives the 5 checked
    // next.
    EXPECT_FLOAT_EQ(finale->_rate, 0.5f);
    EXPECT_FLOAT_EQ(module()->transform().localPosition().y, 5.0f);
    EXPECT_EQ(priorities(), 100) << "camera 1 for the decision";
    EXPECT_TRUE(finale->winPanelShown());
    // Module at 5: the first marker at or above it is marker 2 (y 6), multiplier 1.2.
    EXPECT_FLOAT_EQ(finale->_choosedMultiplier, finale->_multiplier[2]);
    // 5 friends at 10 coins each, times 1.2. The 60 are added to the 100 saved by build, which
    // gives 160.
    EXPECT_EQ(finale->Coin(), 60);
    EXPECT_EQ(savedCoins(), 160);
    EXPECT_EQ(won, 1);
    EXPECT_TRUE(events->roundIsOver());
}

// Twelve friends exceed the full crowd of ten, so the rise is capped at the top while the prize
// still counts all twelve.
TEST_F(Finale, AFullCrowdStopsExactlyAtTheTopMarkerAndShootsTheBoss) {
    build({.friends = 12, .maxFriend = 10, .exchange = 10, .coins = 0});
    game::WoodTrigger::OnWoodTriggered.raise();
    // 1.25 s, which is 0.2 s into the rise.
    seconds(0.5f + 0.05f + 0.5f + 0.2f);
    ASSERT_GT(module()->transform().localPosition().y, 0.0f);
    seconds(1.0f);
    ASSERT_TRUE(finale->decided());
    EXPECT_FLOAT_EQ(finale->_rate, 1.0f);
    // Exact on purpose: a module even slightly above the top marker has passed every marker and
    // would get no multiplier.
    EXPECT_EQ(module()->transform().localPosition().y, 10.0f) << "exactly the top marker's local y";
    EXPECT_FALSE(eng::Tweens::isTweening(*module()));
    EXPECT_EQ(cam(1)->priority, 0) << "no camera 1 for a full crowd";
    EXPECT_EQ(cam(3)->priority, 1) << "the boss shot's camera";
    // Level with the top marker: the top multiplier (1.4) for 12 friends at 10 coins each.
    EXPECT_FLOAT_EQ(finale->_choosedMultiplier, finale->_multiplier[4]);
    // The product is made the same way in single precision and then checked against the plain
    // number: 1.4 times 12 times 10 is 168.
    EXPECT_EQ(finale->Coin(), PostLevel::RoundPrize(finale->_multiplier[4] * 12.0f * 10.0f));
    EXPECT_EQ(finale->Coin(), 168);
    // The prize is already fixed at the decision, but the panel and the win wait until the boss
    // has been shot.
    EXPECT_FALSE(finale->winPanelShown()) << "the boss shot shows the panel";
    EXPECT_EQ(won, 0);

    // Leaves time for the flight, the landing and the pause before the panel.
    seconds(3.0f);
    EXPECT_TRUE(finale->winPanelShown());
    EXPECT_EQ(won, 1);
}

TEST_F(Finale, NoFriendsNeedNoRiseAndWinNothingHalfASecondLater) {
    build({.friends = 0, .coins = 40});
    // Called directly, which skips the lever and the camera change and leaves the half second
    // before the decision to be measured.
    finale->MoveUpInteractable();
    seconds(0.45f);
    EXPECT_FALSE(finale->decided());
    // Crosses the half second: 0.45 s before, 0.55 s now.
    seconds(0.1f);
    ASSERT_TRUE(finale->decided());
    EXPECT_TRUE(finale->winPanelShown());
    EXPECT_EQ(finale->Coin(), 0);
    EXPECT_EQ(savedCoins(), 40);
    // An empty crowd still wins the round; it just earns no coins.
    EXPECT_EQ(won, 1);
}

TEST_F(Finale, ALostRoundGetsNoWinPanelAndNoPrize) {
    build({.friends = 5, .coins = 100});
    // The round is lost before the lever fires. The finale still runs on to its decision, which
    // must then leave out the prize, the panel and the win.
    events->EndRound(false);
    game::WoodTrigger::OnWoodTriggered.raise();
    seconds(3.0f);
    EXPECT_TRUE(finale->decided());
    EXPECT_FALSE(finale->winPanelShown());
    EXPECT_EQ(finale->Coin(), 0);
    EXPECT_EQ(savedCoins(), 100);
    EXPECT_EQ(won, 0);
    EXPECT_EQ(lost, 1);
}

TEST_F(Finale, TheLeverFiresByItselfThreeSecondsAfterTheCrowdArrives) {
    build({.friends = 6});
    auto* lever = fx.engine.findFirst<game::WoodTrigger>();
    // Leaves the count at 1 of 5, so the lever can fire here by its timer and not by its count.
    lever->Entered("Friend"); // one of the five entries it waits for
    // The crowd's arrival starts the three seconds. The checks that follow are made at 2.9 s and
    // 3.05 s.
    game::CheckDistanceFromWood::OnCrowdParentReachedTarget.raise();
    seconds(2.9f);
    EXPECT_FALSE(lever->fired());
    EXPECT_FALSE(eng::Tweens::isTweening(*finale->_wood));
    seconds(0.15f);
    EXPECT_TRUE(lever->fired());
    EXPECT_TRUE(eng::Tweens::isTweening(*finale->_wood)) << "the swing started";
    EXPECT_TRUE(logs.contains(eng::LogLevel::Warning, "lever has not fired"));
    // A later friend entry changes nothing, and the finale runs on to its decision.
    lever->Entered("Friend");
    EXPECT_EQ(lever->j, 1);
    // The swing, the camera change, the blend and the rise take about 2.05 s, so the decision has
    // been made by then.
    seconds(2.5f);
    EXPECT_TRUE(finale->decided());
}

TEST_F(Finale, SetUpLinesUpTheFinishNodeAndTheStrikerBehindThePathsThirdPoint) {
    build();
    eng::GameObject* node = finale->FinishNode.get();
    // The third point at z 20 less the offset of 2. The node came from z 50, and its x of 3 is
    // kept because the set-up moves it along z.
    EXPECT_FLOAT_EQ(node->transform().position().z, 18.0f);
    EXPECT_FLOAT_EQ(node->transform().position().x, 3.0f);
    // The striker stands 4 behind the node: 18 plus 4.
    EXPECT_FLOAT_EQ(finale->transform().position().z, 22.0f);
    // The labels stand on the anchor, 1.5 apart.
    for (int i = 0; i < 5; ++i) {
        // The anchor is at x 7 and y 1, so the labels run from y 1 up to y 7 for the fifth.
        eng::Vec3 p = finale->_textMultipliers[i]->transform().position();
        EXPECT_FLOAT_EQ(p.x, 7.0f);
        EXPECT_FLOAT_EQ(p.y, 1.0f + 1.5f * static_cast<float>(i));
    }
}

TEST_F(Finale, MultiplierTableIsBuiltByRepeatedSinglePrecisionAddition) {
    build();
    ASSERT_EQ(finale->_multiplier.size(), 5u);
    // Volatile makes each sum a stored single-precision value, so the same rounding builds up as
    // in the table and the comparison can be exact.
    volatile float v = 1.0f;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(finale->_multiplier[i], v) << i;
        v = v + 0.1f;
    }
    EXPECT_NEAR(finale->_multiplier[4], 1.4f, 1e-6f);
    // The table follows the markers when they change.
    finale->MultipliersTransform.pop_back();
    // The table is refreshed during a frame, not at the moment the list of markers changes.
    fx.frames(1);
    EXPECT_EQ(finale->_multiplier.size(), 4u);
}

TEST_F(Finale, FewerLabelsThanMarkersAreReportedOnceAndSkipped) {
    build({.labels = 3});
    // With the frame in build the finale has now run four frames, so an error written on each of
    // them would be counted four times.
    fx.frames(3);
    int errors = 0;
    for (auto& l : logs.lines())
        errors += l.level == eng::LogLevel::Error && l.text.find("labels") != std::string::npos;
    EXPECT_EQ(errors, 1);
    // The table follows the five markers, so the missing labels do not cost any multiplier.
    EXPECT_EQ(finale->_multiplier.size(), 5u);
}

TEST_F(Finale, PrizeUsesTheLowestMarkerTheModuleHasNotPassed) {
    // One friend at 10 coins, so the prize is ten times the multiplier: a module at 2.5 has passed
    // the marker at 2 and gets 1.1, which pays 11.
    build({.friends = 1, .exchange = 10, .coins = 0});
    struct Case {
        float moduleLocalY;
        int marker; // -1: above every marker
    };
    // Markers at local y 2, 4, 6, 8, 10.
    const Case cases[] = {{-3, 0}, {2, 0}, {2.5f, 1}, {6, 2}, {7.9f, 3}, {10, 4}, {10.5f, -1}};
    for (const Case& c : cases) {
        PostLevel* p = finale;
        // Cleared so that the last case, above every marker, has to yield 0 and cannot pass on the
        // 1.4 chosen just before it.
        p->_choosedMultiplier = 0; // a fresh level
        eng::Vec3 pos = module()->transform().localPosition();
        pos.y = c.moduleLocalY;
        module()->transform().setLocalPosition(pos);
        p->CalculatePrize();
        // A marker level with the module counts as not passed: at exactly 2 the module still gets
        // the marker at 2.
        float expected = c.marker < 0 ? 0.0f : p->_multiplier[c.marker];
        EXPECT_EQ(p->_choosedMultiplier, expected) << "module at " << c.moduleLocalY;
        EXPECT_EQ(p->Coin(), PostLevel::RoundPrize(expected * 10.0f)) << "module at " << c.moduleLocalY;
    }
}

TEST_F(Finale, PrizeRoundsHalvesToEvenAndTheBalanceSaturates) {
    build({.friends = 1, .exchange = 2.5f, .coins = 7});
    eng::Vec3 below(0, -5, 0);
    // Below every marker the first multiplier applies, so the prize before rounding is the
    // exchange ratio itself.
    module()->transform().setLocalPosition(below); // multiplier 1.0
    finale->CalculatePrize();
    // 2.5 lies halfway and goes to the even 2, so 7 coins become 9.
    EXPECT_EQ(finale->Coin(), 2);
    EXPECT_EQ(savedCoins(), 9);

    finale->ExChangeRatio = 3.5f;
    finale->CalculatePrize();
    // 3.5 also goes to the even number, here 4, and 9 becomes 13.
    EXPECT_EQ(finale->Coin(), 4);
    EXPECT_EQ(savedCoins(), 13);

    // One below the largest balance, so adding the prize of 4 would overflow a 32-bit number.
    game::SaveData::Instance->SaveCoin(INT32_MAX - 1);
    finale->CalculatePrize();
    EXPECT_EQ(savedCoins(), INT32_MAX);

    // Now the prize itself is too large for 32 bits and must be held at the maximum before it is
    // added.
    finale->ExChangeRatio = 1e12f;
    finale->CalculatePrize();
    EXPECT_EQ(finale->Coin(), INT32_MAX);
    EXPECT_EQ(savedCoins(), INT32_MAX);

    // The exchange ratio is still huge here, so the zero comes from the empty crowd.
    finale->_friendCount = 0; // an empty crowd wins nothing whatever the multiplier
    game::SaveData::Instance->SaveCoin(50);
    finale->CalculatePrize();
    EXPECT_EQ(finale->Coin(), 0);
    EXPECT_EQ(savedCoins(), 50);

    EXPECT_EQ(PostLevel::RoundPrize(0.5f), 0);
    EXPECT_EQ(PostLevel::RoundPrize(1.5f), 2);
    EXPECT_EQ(PostLevel::RoundPrize(2.4f), 2);
    // A negative amount becomes 0, so a prize cannot take coins away.
    EXPECT_EQ(PostLevel::RoundPrize(-3.0f), 0);
    EXPECT_EQ(PostLevel::SaturatingAdd(INT32_MAX, INT32_MAX), INT32_MAX);
}

// Below 4 friends the target moves back by 1, from 4 to 9 it stays, at 10 and 11 it moves on by 1
// and from 12 by 1.25. The cases sit on both sides of each limit.
TEST(FinaleShift, JumpTargetMovesByCrowdSizeOncePerLevel) {
    struct Case {
        float friends, shift;
    };
    const Case cases[] = {{0, -1}, {3, -1}, {4, 0}, {9, 0}, {10, 1}, {11, 1}, {12, 1.25f}, {30, 1.25f}};
    eng::LogCapture logs;
    test::EngineFixture fx;
    for (const Case& c : cases) {
        auto roots = fx.load(R"({"objects": [{"id": "t", "position": [1, 2, 30]},
            {"components": [{"type": "PostLevel", "_jumptarget": "@t", "_friendCount": )" +
                             std::to_string(c.friends) + R"(}]}]})");
        auto* p = roots[1]->getComponent<PostLevel>();
        p->TargetPositionController();
        // A second shift would double the result: 10 friends would end at z 32 instead of 31.
        p->TargetPositionController(); // the crowd's jump and the finish channel both call it
        eng::Vec3 pos = roots[0]->transform().position();
        EXPECT_FLOAT_EQ(pos.z, 30.0f + c.shift) << "friends " << c.friends;
        // The shift is along z, so the target's x and y stay as loaded.
        EXPECT_FLOAT_EQ(pos.x, 1.0f);
        EXPECT_FLOAT_EQ(pos.y, 2.0f);
    }
}

TEST_F(Finale, TheFinishShiftsTheJumpTargetAndSavesTheLevelAsFinished) {
    build({.friends = 11});
    game::SaveData::Instance->SaveValue("Level", 2);
    // The crowd's jump has already run the shift: the finish channel's call changes nothing.
    finale->TargetPositionController();
    // Stands for the crowd reaching the end of the path. The finale listens to it for both the
    // shift and the saving of the level.
    game::PathController::OnFinish.raise();
    // 11 friends move the target from z 25 to 26. A repeated shift would give 27.
    EXPECT_FLOAT_EQ(finale->_jumptarget->transform().position().z, 26.0f);
    EXPECT_EQ(game::SaveData::Instance->GetLevel(), 3);
}

TEST_F(Finale, BossShotWaitsForTheFallTheLandingAndThePause) {
    build({.friends = 12});
    // Started directly, without a rise, so the times below count from the launch.
    finale->ShootBOSS();
    eng::GameObject* king = finale->_king.get();
    auto* anim = king->getComponent<eng::Animator>();
    auto* flight = king->getComponent<eng::ParabolaFollower>();
    ASSERT_TRUE(flight->flying());
    EXPECT_EQ(cam(3)->priority, 1);
    // The rig: start on the king, end on the target, apex 5 above the start and d/2 towards -z.
    eng::Vec3 start = flight->flightPoints()[0], apex = flight->flightPoints()[1], end = flight->flightPoints()[2];
    eng::Vec3 target = finale->_target->transform().position();
    EXPECT_NEAR(glm::distance(end, target), 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(apex.y, start.y + 5.0f);
    EXPECT_NEAR(apex.z, start.z - glm::distance(start, end) * 0.5f, 1e-4f);

    // Fall is set about 0.1 s after the launch: five frames are 0.083 s and seven are 0.117 s.
    fx.frames(5);
    EXPECT_FALSE(anim->getBool("Fall"));
    fx.frames(2);
    EXPECT_TRUE(anim->getBool("Fall"));
    EXPECT_FALSE(anim->getBool("Pain"));
    // Pain comes in the first frame the king is within 3 of the target.
    int guard = 0;
    // The guard ends the wait after 600 frames, ten seconds, so a flight that never gets near the
    // target fails the test instead of hanging it.
    while (!anim->getBool("Pain") && guard++ < 600) {
        // Allows a thousandth for rounding. A frame that is closer than that without Pain would
        // mean the landing was noticed late.
        EXPECT_GE(glm::distance(king->transform().position(), target), 3.0f - 1e-3f);
        fx.frames(1);
    }
    ASSERT_TRUE(anim->getBool("Pain"));
    EXPECT_LT(glm::distance(king->transform().position(), target), 3.0f);
    // The scene's pause before the panel is 0.5 s, checked at 0.45 s and again at 0.55 s.
    seconds(0.45f);
    EXPECT_FALSE(finale->winPanelShown());
    EXPECT_EQ(won, 0);
    seconds(0.1f);
    EXPECT_TRUE(finale->winPanelShown());
    EXPECT_EQ(won, 1);
    // A second start does nothing: the panel and the round's end come once.
    finale->ShootBOSS();
    // Long enough for another flight and pause to end, had one been started.
    seconds(2.0f);
    EXPECT_EQ(won, 1);
}

TEST_F(Finale, BossShotGoesOnThreeSecondsAfterTheFlightShouldHaveEnded) {
    build({.friends = 12});
    finale->ShootBOSS();
    eng::GameObject* king = finale->_king.get();
    auto* anim = king->getComponent<eng::Animator>();
    // Read after the launch, since the duration belongs to the flight just worked out.
    float duration = king->getComponent<eng::ParabolaFollower>()->duration();
    ASSERT_GT(duration, 0.1f);
    // The target moves away after the launch: the flight ends where it was aimed.
    eng::Vec3 t = finale->_target->transform().position();
    // 40 units away, the king cannot come within 3 of the target, so the landing check cannot
    // succeed and the time limit has to end the wait.
    finale->_target->transform().setPosition(t + eng::Vec3(0, 0, -40));

    // Stops 0.1 s before the limit of the flight's duration plus three seconds; the next wait
    // crosses it.
    seconds(duration + 3.0f - 0.1f);
    EXPECT_FALSE(anim->getBool("Pain"));
    seconds(0.15f);
    EXPECT_TRUE(anim->getBool("Pain"));
    EXPECT_TRUE(logs.contains(eng::LogLevel::Warning, "the finale goes on"));
    // Covers the usual pause of 0.5 s, which still follows when the landing was given up.
    seconds(0.6f);
    EXPECT_TRUE(finale->winPanelShown());
    EXPECT_EQ(won, 1);
}

TEST_F(Finale, DeveloperCommandsRunTheirSteps) {
    build({.friends = 12});
    // The commands are called by their labels, as the panel does, and the effects below show that
    // each one reached this finale.
    EXPECT_TRUE(eng::DevCommands::run("TargetPosef"));
    EXPECT_TRUE(finale->shiftDone());
    EXPECT_TRUE(eng::DevCommands::run("ShootBoss"));
    EXPECT_EQ(cam(3)->priority, 1);
}

TEST(FinaleFriends, CountFollowsAddsAndSubtractsAndNeverGoesBelowZero) {
    eng::LogCapture logs;
    test::EngineFixture fx;
    auto roots = fx.load(R"({"objects": [{"components": [{"type": "PostLevel"}]}]})");
    auto* p = roots[0]->getComponent<PostLevel>();
    EXPECT_EQ(p->Coin(), 0);
    // Subtracting from an empty crowd leaves 0. Had it gone to -1, the sums after it would come
    // out one too low.
    p->SubtractFriend();
    EXPECT_EQ(p->FriendCount(), 0.0f);
    p->AddFriend();
    p->AddFriend();
    p->AddFriend();
    p->SubtractFriend();
    // Three added and one taken away.
    EXPECT_EQ(p->FriendCount(), 2.0f);
    p->SubtractFriend();
    p->SubtractFriend();
    p->SubtractFriend();
    // Three are taken from two, and the count stops at 0.
    EXPECT_EQ(p->FriendCount(), 0.0f);
}

TEST(FinaleTriggers, TheKingLandsOnGroundAndSlidesOntoHisTarget) {
    eng::LogCapture logs;
    test::EngineFixture fx;
    auto roots = fx.load(R"({"objects": [
        {"id": "target", "position": [4, 0, -2]},
        {"id": "king", "position": [0, 1, 0], "components": [{"type": "ParabolaFollower"}, {"type": "TriggerKing", "Target": "@target"}]}]})");
    eng::GameObject* king = roots[1];
    auto* trig = king->getComponent<game::TriggerKing>();
    // A contact with another tag must neither stop the flight nor start the slide.
    trig->Entered("Friend");
    EXPECT_TRUE(king->getComponent<eng::ParabolaFollower>()->enabled());
    fx.frames(15);
    EXPECT_FLOAT_EQ(king->transform().position().x, 0.0f);
    trig->Entered("Ground");
    // The follower is switched off as the slide begins, so that the two do not both move the king.
    EXPECT_FALSE(king->getComponent<eng::ParabolaFollower>()->enabled());
    // Caught part of the way, which shows a slide over time and not a jump to the target.
    fx.frames(6);
    EXPECT_GT(king->transform().position().x, 0.5f);
    EXPECT_LT(king->transform().position().x, 4.0f);
    // After fourteen frames, about 0.23 s, the slide has ended on the target in all three axes.
    fx.frames(8);
    EXPECT_NEAR(glm::distance(king->transform().position(), eng::Vec3(4, 0, -2)), 0.0f, 1e-4f);
}

TEST(FinaleTriggers, AFrendEntryStopsTheTweensOfItsFriendObject) {
    eng::LogCapture logs;
    test::EngineFixture fx;
    auto roots = fx.load(R"({"objects": [{"id": "f"},
        {"components": [{"type": "triggerForPostLEvel", "Friend": "@f"}]}]})");
    auto* trig = roots[1]->getComponent<game::triggerForPostLEvel>();
    // A move of one second, so it is still running at both checks unless something stops it.
    eng::Tweens::moveX(*roots[0], 10.0f, 1.0f);
    trig->Entered("Friend"); // only the lower-case "frend" counts
    fx.frames(10);
    EXPECT_TRUE(eng::Tweens::isTweening(*roots[0]));
    trig->Entered("frend");
    // The position at the moment of the stop: the object stays where the tween left it and is not
    // sent to its end or back to its start.
    float x = roots[0]->transform().position().x;
    fx.frames(10);
    EXPECT_FALSE(eng::Tweens::isTweening(*roots[0]));
    EXPECT_FLOAT_EQ(roots[0]->transform().position().x, x);
}

// Here the contacts come from the physics world, where the tests above call Entered by hand. With
// 3 friends the lever fires on the second friend.
TEST(FinaleContacts, TriggerVolumesReactToTheOtherCollidersTag) {
    eng::LogCapture logs;
    test::EngineFixture fx;
    auto roots = fx.load(R"({"objects": [
        {"components": [{"type": "GameFlowService", "PostLevel": "@finale"}]},
        {"id": "finale", "components": [{"type": "PostLevel", "_friendCount": 3}]},
        {"id": "lever", "position": [0, 0, 0], "components": [{"type": "WoodTrigger"},
            {"type": "BoxCollider", "isTrigger": true, "size": [4, 1, 4]}]},
        {"id": "ground", "tag": "Ground", "position": [50, 0, 0], "components": [{"type": "BoxCollider", "size": [10, 1, 10]}]},
        {"id": "slideTo", "position": [55, 0, 3]},
        {"id": "king", "position": [50, 10, 0], "components": [{"type": "ParabolaFollower"},
            {"type": "TriggerKing", "Target": "@slideTo"}, {"type": "SphereCollider", "isTrigger": true, "radius": 0.5}]},
        {"id": "a", "tag": "Friend", "position": [-30, 0, 0], "components": [{"type": "BoxCollider", "isTrigger": true}]},
        {"id": "b", "tag": "Obstacle", "position": [-30, 0, 5], "components": [{"type": "BoxCollider", "isTrigger": true}]},
        {"id": "c", "tag": "Friend", "position": [-30, 0, 10], "components": [{"type": "BoxCollider", "isTrigger": true}]}]})");
    auto* lever = roots[2]->getComponent<game::WoodTrigger>();
    int raised = 0;
    game::WoodTrigger::OnWoodTriggered.subscribe([&] { ++raised; });
    // All the bodies are apart at first, so the moves below cause real entries.
    fx.frames(2);

    roots[6]->transform().setPosition(eng::Vec3(0, 0, 0)); // a friend lands
    // It enters in the same frame as the friend, so the count of 1 shows that the tags are told
    // apart.
    roots[7]->transform().setPosition(eng::Vec3(1, 0, 0)); // an obstacle is not counted
    fx.frames(2);
    EXPECT_EQ(lever->j, 1);
    EXPECT_EQ(raised, 0);
    roots[8]->transform().setPosition(eng::Vec3(-1, 0, 0)); // the second of three fires
    fx.frames(2);
    EXPECT_EQ(lever->j, 2);
    EXPECT_EQ(raised, 1);

    eng::GameObject* king = roots[5];
    EXPECT_TRUE(king->getComponent<eng::ParabolaFollower>()->enabled());
    // The ground's top is at 0.5 and the king's sphere has a radius of 0.5, so at 0.8 it reaches
    // 0.2 into the ground.
    king->transform().setPosition(eng::Vec3(50, 0.8f, 0));
    fx.frames(20);
    EXPECT_FALSE(king->getComponent<eng::ParabolaFollower>()->enabled());
    EXPECT_NEAR(glm::distance(king->transform().position(), eng::Vec3(55, 0, 3)), 0.0f, 1e-4f);
}

TEST_F(Finale, TheSwingDropsTheCrowdsBodies) {
    build({.friends = 2});
    // The crowd registry's list of bodies, as the crowd fills it at the finish.
    auto* crowd = fx.engine.createObject("crowd")->addComponent<game::FriendAi>();
    // Objects made by hand are not started by the scene load, so the test starts them itself.
    fx.engine.startObjects({&crowd->gameObject()});
    for (int i = 0; i < 2; ++i) {
        eng::GameObject* f = fx.engine.createObject("friend");
        // Placed 3 apart, so the two bodies do not touch as they fall.
        f->transform().setPosition(eng::Vec3(static_cast<float>(i) * 3, 5, 0));
        auto* rb = f->addComponent<eng::RigidBody>();
        // Kinematic bodies hang in the air until the swing releases them, so any fall is due to
        // the release.
        rb->isKinematic = true;
        fx.engine.startObjects({f});
        crowd->_allOfFriends.push_back(rb);
    }
    // The finale finds the crowd through the flow service, so it is registered before the lever
    // fires.
    game::GameFlowService::Instance->FriendAi = crowd;
    fx.frames(1);
    game::WoodTrigger::OnWoodTriggered.raise();
    // Half a second, the length of the swing, which is enough for the bodies to be released and
    // drop by more than half a unit.
    fx.frames(30);
    for (auto& body : crowd->_allOfFriends) {
        EXPECT_FALSE(body->isKinematic);
        EXPECT_LT(body->transform().position().y, 4.5f) << "it falls";
    }
}

} // namespace
