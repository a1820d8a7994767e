// Hammers, movers, rotators and timed triggers.
#include "support/TestEngine.h"

#include "eng/core/Random.h"
#include "eng/nav/NavObstacle.h"
#include "game/obstacles/HammerObstacle.h"
#include "game/obstacles/MoverObstacle.h"
#include "game/obstacles/ObstacleRotator.h"
#include "game/obstacles/RandomEnabler.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Loads small JSON scenes holding one or more obstacle components, steps the engine a counted
// number of frames and compares angles, positions and active or enabled flags. A frame lasts 1/60
// s here, so the frame counts are the scenes' durations times 60, with some slack around moments
// where rounding could shift a step. The tests share nothing but the engine fixture, and timing
// runs on from one check to the next within a test.
struct Obstacles : test::EngineFixture, ::testing::Test {};

TEST_F(Obstacles, HammerSwingsOutWithAPunchAndRestsAtItsStartAngle) {
    auto roots = load(R"({"objects": [{"rotation": [10, 0, 0], "components": [
        {"type": "HammerObstacle", "_targetZ": 80, "_duration": 0.5}]}]})");
    auto* h = roots[0]->getComponent<game::HammerObstacle>();
    frames(1);
    EXPECT_FLOAT_EQ(h->_startRotateX, 10.0f);
    float peak = 10;
    // Thirty frames cover the 0.5 s swing. Sampling after each one finds the peak without assuming
    // which frame it falls on.
    for (int i = 0; i < 30; ++i) {
        frames(1);
        peak = std::max(peak, roots[0]->transform().eulerAngles().x);
    }
    EXPECT_GT(peak, 50.0f); // the first swing goes most of the way to the target
    EXPECT_NEAR(roots[0]->transform().eulerAngles().x, 10.0f, 0.01f);
    // The rest phase holds the start angle, then the cycle repeats.
    frames(15);
    EXPECT_NEAR(roots[0]->transform().eulerAngles().x, 10.0f, 0.01f);
    float later = 10;
    // Distance from the rest angle is measured, so movement in either direction shows that a new
    // cycle began.
    for (int i = 0; i < 20; ++i) {
        frames(1);
        later = std::max(later, std::fabs(roots[0]->transform().eulerAngles().x - 10.0f));
    }
    EXPECT_GT(later, 5.0f);
}

TEST_F(Obstacles, MoverSlidesAtConstantSpeedBetweenItsEndsWithPauses) {
    auto roots = load(R"({"objects": [
        {"id": "target", "position": [4, 0, 0]},
        {"components": [{"type": "MoverObstacle", "_target": "@target", "_ratio": 0.5, "_wait": 0.25}]}
    ]})");
    eng::GameObject* m = roots[1];
    frames(1);
    // The first position is read back, not assumed, because only its range is known. The first leg
    // is then worked out from it: from 1.0, 3 units at 0.5 s each take 90 frames.
    float start = m->transform().position().x;
    EXPECT_GE(start, 0.0f);
    EXPECT_LE(start, 4.0f);
    // First leg: 0.5 s per unit for the remaining distance, then a pause, then the full way back.
    int toTarget = static_cast<int>(std::ceil((4.0f - start) * 0.5f * 60.0f));
    frames(toTarget + 1);
    EXPECT_NEAR(m->transform().position().x, 4.0f, 1e-4f) << "start " << start << " frames " << toTarget;
    // 12 frames are 0.2 s, inside the 0.25 s wait.
    frames(12); // pausing
    EXPECT_NEAR(m->transform().position().x, 4.0f, 1e-4f);
    // The rest of the pause uses up a few of these frames. The return covers 4 units in 2 s, or
    // 1/30 unit per frame, so the tolerance of 0.1 allows about three frames of drift.
    frames(63); // about one second of the 2 s return: half way
    EXPECT_NEAR(m->transform().position().x, 2.0f, 0.1f);
    // About 60 frames finish the way back and the others fall inside the 15-frame pause at the
    // start, before the mover leaves again.
    frames(70);
    EXPECT_NEAR(m->transform().position().x, 0.0f, 1e-4f);
}

TEST_F(Obstacles, MoverWithZeroRatioSpendsItsCycleInPauses) {
    auto roots = load(R"({"objects": [
        {"id": "target", "position": [3, 0, 0]},
        {"components": [{"type": "MoverObstacle", "_target": "@target", "_ratio": 0, "_wait": 0.5}]}
    ]})");
    frames(2);
    EXPECT_FLOAT_EQ(roots[1]->transform().position().x, 3.0f);
    // With no travel time the mover jumps between its ends. The 0.5 s wait is 30 frames, so 31
    // more take it past one pause and into the next.
    frames(31);
    EXPECT_FLOAT_EQ(roots[1]->transform().position().x, 0.0f);
}

TEST_F(Obstacles, RotatorTurnsAtItsSpeedInScaledTime) {
    auto roots = load(R"({"objects": [{"components": [{"type": "ObstacleRotator", "_speedY": 90}]}]})");
    engine.setTimeScale(2.0f);
    frames(30); // 0.5 s real, 1 s scaled
    // One frame turns it by 90 * 2 / 60 = 3 degrees, so a tolerance of 0.5 would expose a single
    // missing or extra frame.
    EXPECT_NEAR(roots[0]->transform().eulerAngles().y, 90.0f, 0.5f);
}

TEST_F(Obstacles, RandomEnablerRunsItsActionsOnceWithinItsDuration) {
    auto roots = load(R"({"objects": [
        {"id": "hidden", "active": false},
        {"components": [{"type": "RandomEnabler", "Duration": 0.5,
            "OnRandomTimeFinished": [{"target": "@hidden", "call": "GameObject.SetActive", "arg": true}]}]}
    ]})");
    frames(1);
    EXPECT_FALSE(roots[0]->activeSelf());
    // 33 frames in total are 0.55 s, past the longest delay that can be drawn.
    frames(32);
    EXPECT_TRUE(roots[0]->activeSelf());
    // Duration 0: the actions run right after the first frame.
    auto more = load(R"({"objects": [{"id": "h2", "active": false},
        {"components": [{"type": "RandomEnabler", "Duration": 0,
            "OnRandomTimeFinished": [{"target": "@h2", "call": "GameObject.SetActive", "arg": true}]}]}]})");
    frames(2);
    EXPECT_TRUE(more[0]->activeSelf());
}

} // namespace

namespace {

TEST_F(Obstacles, NavigationObstacleSwitchesOffOnceThePlayerIsLevel) {
    auto roots = load(R"({"objects": [
        {"id": "flow", "components": [{"type": "GameFlowService", "PlayerStateMachine": "@player"}]},
        {"id": "player", "position": [0, 0, 0], "components": [{"type": "PlayerStateMachine"}]},
        {"id": "ahead", "position": [0, 0, 5], "components": [{"type": "NavObstacle"}, {"type": "ObstacleController", "navigationObstacle": "@ahead"}]},
        {"id": "behind", "position": [0, 0, -1], "components": [{"type": "NavObstacle"}, {"type": "ObstacleController", "navigationObstacle": "@behind"}]}
    ]})");
    frames(1);
    EXPECT_TRUE(roots[2]->getComponent<eng::NavObstacle>()->enabled());
    EXPECT_FALSE(roots[3]->getComponent<eng::NavObstacle>()->enabled()); // behind the start: off at once
    // The player stands at exactly the obstacle's z, so being level is enough; it need not have
    // passed.
    roots[1]->transform().setPosition(eng::Vec3(0, 0, 5));
    frames(1);
    EXPECT_FALSE(roots[2]->getComponent<eng::NavObstacle>()->enabled());
}

} // namespace
