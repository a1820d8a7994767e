// Spline paths and the path follower: start placement, constant speed, the end, disabling.
#include "support/TestEngine.h"

#include "eng/core/Log.h"
#include "eng/motion/PathFollower.h"
#include "eng/motion/PathNode.h"
#include "eng/motion/SplinePath.h"

#include <gtest/gtest.h>

namespace {

// Moves objects along spline paths and checks where they start, how fast they go and what happens
// at the end. In its first enabled frame a follower is only placed on the path's start; each later
// frame adds speed times the frame time to its distance, and the path turns that distance into a
// position. Distance is kept while the follower is disabled, and a finished follower stops writing
// to its object. Paths with too few control points are reported when they load.
constexpr float kDt = 1.0f / 60.0f;

struct PathFollowing : test::EngineFixture, ::testing::Test {
    eng::SplinePath* path = nullptr;
    eng::PathFollower* follower = nullptr;
    eng::GameObject* runner = nullptr;

    // A straight run along +Z with very uneven spacing: a follower that walked the curve's
    // parameter instead of its length would visibly change speed between the points.
    void loadStraight(bool followerEnabled = true) {
        // The path object stands at x 2, so its points are offset from world positions. The runner
        // starts at (5, 5, 5), off the path, which makes the placement visible.
        auto roots = load(std::string(R"({"objects": [
            {"id": "path", "name": "Path", "position": [2, 0, 0],
             "components": [{"type": "SplinePath", "points": [[0, 0, 0], [0, 0, 1], [0, 0, 10], [0, 0, 12]]}],
             "children": [{"id": "finish", "position": [0, 0, 11], "components": [{"type": "PathNode"}]}]},
            {"id": "runner", "position": [5, 5, 5],
             "components": [{"type": "PathFollower", "spline": "@path", "followSpeed": 6, "enabled": )") +
                          (followerEnabled ? "true" : "false") + "}]}]}");
        path = roots[0]->getComponent<eng::SplinePath>();
        runner = roots[1];
        follower = runner->getComponent<eng::PathFollower>();
    }
    float z() const { return runner->transform().position().z; }
};

TEST_F(PathFollowing, FirstStepPlacesAtTheStartThenMovesAtFollowSpeed) {
    loadStraight();
    // Points are counted from 0, so index 2 is the local point (0, 0, 10) shifted by the path's x
    // of 2.
    EXPECT_EQ(path->worldPoint(2), eng::Vec3(2, 0, 10));
    EXPECT_NEAR(path->length(), 12.0f, 1e-3f);
    frames(1);
    EXPECT_EQ(runner->transform().position(), eng::Vec3(2, 0, 0));
    for (int n = 1; n <= 100; ++n) {
        frames(1);
        // Each step is 6 / 60 = 0.1 units. The control point at z 1 is passed after 10 steps and
        // the one at z 10 after 100, with no change of speed at either.
        ASSERT_NEAR(z(), 6.0f * kDt * static_cast<float>(n), 1e-4f) << "after " << n << " steps";
        ASSERT_NEAR(runner->transform().position().x, 2.0f, 1e-4f);
    }
}

TEST_F(PathFollowing, SpeedIsConstantAlongACurveInWorldUnits) {
    // A bend, on a rotated and scaled path object: speed is measured in world units.
    auto roots = load(R"({"objects": [
        {"id": "path", "rotation": [0, 90, 0], "scale": 2,
         "components": [{"type": "SplinePath", "points": [[0, 0, 0], [0, 0, 4], [3, 0, 6], [8, 0, 6], [9, 0, 12]]}]},
        {"components": [{"type": "PathFollower", "spline": "@path", "followSpeed": 9}]}
    ]})");
    auto* f = roots[1]->getComponent<eng::PathFollower>();
    auto* s = roots[0]->getComponent<eng::SplinePath>();
    // The local point (0, 0, 4) is turned 90 degrees about y onto the x axis and doubled by the
    // scale, which gives x 8.
    EXPECT_NEAR(s->worldPoint(1).x, 8.0f, 1e-4f);
    // This frame only places the object, so measuring starts from the position it leaves.
    frames(1);
    eng::Vec3 prev = roots[1]->transform().position();
    float travelled = 0;
    while (!f->finished()) {
        frames(1);
        eng::Vec3 p = roots[1]->transform().position();
        float step = glm::length(p - prev);
        // The step that finishes the path may be shorter than 9 / 60 = 0.15 units, so it is left
        // out of the speed check but still added to the total.
        if (!f->finished()) {
            ASSERT_NEAR(step, 9.0f * kDt, 9.0f * kDt * 0.005f) << "at " << f->distance();
        }
        travelled += step;
        prev = p;
    }
    // The curve passes through its control points and ends on the last one.
    EXPECT_NEAR(glm::length(prev - s->worldPoint(4)), 0.0f, 1e-4f);
    // The steps are straight chords, which cut the bends slightly short, hence the 1 percent.
    EXPECT_NEAR(travelled, s->length(), s->length() * 0.01f);
}

TEST_F(PathFollowing, StopsAtTheEndAndLeavesTheObjectAlone) {
    loadStraight();
    // One frame for placement and 120 for the run would do; the others show that the follower
    // stays put at the end.
    frames(200); // 12 units at 6 per second take 2 s
    EXPECT_TRUE(follower->finished());
    EXPECT_FLOAT_EQ(follower->progress(), 1.0f);
    EXPECT_EQ(runner->transform().position(), eng::Vec3(2, 0, 12));
    runner->transform().setPosition(eng::Vec3(0, 0, 50)); // the game takes over at the finish
    frames(5);
    // Still where the game put it: a finished follower does not pull its object back to the end
    // point.
    EXPECT_EQ(runner->transform().position(), eng::Vec3(0, 0, 50));
}

TEST_F(PathFollowing, PlacedAtTheStartOnlyInTheFirstEnabledFrameAndProgressSurvivesDisabling) {
    loadStraight(false);
    // Disabled frames must not use up the placement, which has to wait for the first enabled one.
    frames(3);
    EXPECT_EQ(runner->transform().position(), eng::Vec3(5, 5, 5)); // disabled: untouched
    follower->setEnabled(true);
    frames(1);
    EXPECT_EQ(runner->transform().position(), eng::Vec3(2, 0, 0));
    frames(30);
    float before = follower->distance();
    // The frame after enabling only placed the runner, so 30 moving frames of 0.1 units make 3.
    EXPECT_NEAR(before, 3.0f, 1e-3f);
    follower->setEnabled(false);
    frames(30);
    EXPECT_FLOAT_EQ(follower->distance(), before);
    follower->setEnabled(true);
    frames(1);
    // Enabling a second time goes on from the kept distance, 3 + 0.1, instead of placing the
    // runner at the start again.
    EXPECT_NEAR(follower->distance(), before + 6.0f * kDt, 1e-4f);
    EXPECT_NEAR(z(), before + 6.0f * kDt, 1e-4f);
}

TEST_F(PathFollowing, FollowSpeedSetFromCodeAndAShortPathIsReported) {
    loadStraight();
    follower->followSpeed = 12;
    // One frame for placement and 30 steps of 12 / 60 = 0.2 units make 6.
    frames(31);
    EXPECT_NEAR(z(), 6.0f, 1e-4f);

    // Capturing begins before the load, because the error is logged while the scene loads, with no
    // frame run.
    eng::LogCapture log;
    load(R"({"objects": [{"name": "Bad", "components": [{"type": "SplinePath", "points": [[0, 0, 0], [0, 0, 1]]}]}]})");
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "\"Bad\": a path needs at least 3 control points, it has 2"));
}

} // namespace
