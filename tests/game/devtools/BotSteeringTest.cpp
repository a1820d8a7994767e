// How the bot gets past obstacles, on small layouts of boxes (x across the road, z along it).
#include "game/devtools/BotSteering.h"

#include <gtest/gtest.h>

namespace {

constexpr float kLeft = -1.35f, kRight = 1.35f, kSpeed = 7.0f, kLook = 10.0f;
int ids[8];

// A block standing still: seen once at its place.
void block(game::BotSteering& s, int id, float x, float z, float half) { s.observe(&ids[id], x, z, half); }

TEST(BotSteering, AFreeLaneNeedsNoSteeringAndAFarObstacleIsNotNoticed) {
    game::BotSteering s;
    block(s, 0, 1.2f, 20, 0.5f); // at the side, the runner in the middle
    block(s, 1, 0.0f, 30, 0.5f); // in the lane but beyond the look
    EXPECT_FALSE(s.dodgeYaw(0, 0, 10, kSpeed, kLook, kLeft, kRight));
    // Drifting to the right at 2.5 units a second, the runner reaches the side block: it steers.
    EXPECT_TRUE(s.dodgeYaw(0, 2.5f, 10, kSpeed, kLook, kLeft, kRight));
}

TEST(BotSteering, ABlockInTheMiddleIsPassedOnTheNearerSideAndTheSideIsKept) {
    struct Case {
        float x;
        bool right;
    };
    for (Case c : {Case{0.1f, true}, Case{-0.1f, false}, Case{0.6f, true}}) {
        game::BotSteering s;
        block(s, 0, 0.0f, 20, 0.5f);
        auto r = s.dodgeYaw(c.x, 0, 12, kSpeed, kLook, kLeft, kRight);
        ASSERT_TRUE(r) << c.x;
        EXPECT_EQ(r->lo > 0, c.right) << c.x;
        EXPECT_EQ(r->lo, r->hi) << "short of the free point it steers one way only";
    }
    // Once beside it on the right, anything but back to the left until it is behind.
    game::BotSteering s;
    block(s, 0, 0.0f, 20, 0.5f);
    ASSERT_TRUE(s.dodgeYaw(0.1f, 0, 12, kSpeed, kLook, kLeft, kRight));
    auto held = s.dodgeYaw(1.2f, 0, 18, kSpeed, kLook, kLeft, kRight);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->lo, 0.0f);
    EXPECT_GT(held->hi, 0.0f);
    EXPECT_FALSE(s.dodgeYaw(1.2f, 0, 21, kSpeed, kLook, kLeft, kRight)) << "behind it the lane is free";
}

TEST(BotSteering, AGateIsPassedOnTheSideWithoutAHazardBehindTheBlock) {
    // A block in the middle and, 4 further, a spinner on the left: the way is right of both,
    // even for a runner that starts left of the middle.
    for (float x : {-0.2f, 0.2f}) {
        game::BotSteering s;
        block(s, 0, 0.0f, 20, 0.5f);
        block(s, 1, -1.3f, 24, 0.85f);
        auto r = s.dodgeYaw(x, 0, 12, kSpeed, kLook, kLeft, kRight);
        ASSERT_TRUE(r) << x;
        EXPECT_GT(r->lo, 0.0f) << "from x " << x << " it steers left, into the spinner";
    }
}

TEST(BotSteering, TheSweepOfAMovingObstacleIsLearnedFromWhereItWasSeen) {
    game::BotSteering s;
    for (int i = 0; i <= 15; ++i)
        s.observe(&ids[0], 0.9f - 0.1f * static_cast<float>(i), 20, 0.4f); // a slider crossing
    const game::BotSteering::Box* b = s.seen(&ids[0]);
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(b->minX, -1.0f, 1e-4f);
    EXPECT_NEAR(b->maxX, 1.3f, 1e-4f);
    // The runner at x 0.5 now stands in its sweep, though the slider was last seen at -0.6.
    auto r = s.dodgeYaw(0.5f, 0, 12, kSpeed, kLook, kLeft, kRight);
    ASSERT_TRUE(r);
    EXPECT_LT(r->hi, 0.0f) << "the only room is left of the sweep";
    s.clear();
    EXPECT_EQ(s.seen(&ids[0]), nullptr);
}

} // namespace
