// Parabola flights: through the three rig points at constant speed, points read once, disabling.
#include "support/TestEngine.h"

#include "eng/core/Log.h"
#include "eng/motion/ParabolaFollower.h"
#include "eng/motion/ParabolaRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Flies an object along a parabola through three rig points and checks its path, speed, timing and
// end. The fixture loads a rig with three child points and a follower at 7 units per second, and
// the tests start the flight by hand and step frames. Starting reads the points once, and from
// then on each frame moves the object by speed times the frame time along the curve. Bad rigs and
// speeds make the start return false and log an error.
constexpr float kDt = 1.0f / 60.0f;
const eng::Vec3 kP0(0, 0, 0), kP1(3, 4, 5), kP2(10, -1, 2); // the apex is off-centre on purpose

struct Flights : test::EngineFixture, ::testing::Test {
    eng::GameObject* rig = nullptr;
    eng::GameObject* shot = nullptr;
    eng::ParabolaFollower* flight = nullptr;

    Flights() {
        auto roots = load(R"({"objects": [
            {"id": "rig", "name": "Rig", "position": [100, 0, 0], "children": [{"name": "A"}, {"name": "B"}, {"name": "C"}]},
            {"id": "shot", "position": [-7, 7, 7], "components": [{"type": "ParabolaFollower", "rigRoot": "@rig", "speed": 7}]}
        ]})");
        rig = roots[0];
        shot = roots[1];
        flight = shot->getComponent<eng::ParabolaFollower>();
        // The rig itself stands at x 100, yet flights begin exactly at kP0, so these points are
        // world positions and not offsets from the rig.
        eng::ParabolaRig(*rig).setPoints(kP0, kP1, kP2);
    }
    eng::Vec3 pos() const { return shot->transform().position(); }
    // Arc length by brute force, independent of the follower's table.
    static float arcLength(const eng::Vec3& a, const eng::Vec3& b, const eng::Vec3& c) {
        float len = 0;
        eng::Vec3 prev = a;
        for (int i = 1; i <= 20000; ++i) {
            eng::Vec3 p = eng::ParabolaFollower::curvePoint(a, b, c, static_cast<float>(i) / 20000.0f);
            len += glm::length(p - prev);
            prev = p;
        }
        return len;
    }
};

TEST_F(Flights, DoesNotStartByItself) {
    frames(5);
    // The shot was loaded away from the curve, so even a placement at the start point would show
    // here.
    EXPECT_EQ(pos(), eng::Vec3(-7, 7, 7));
    EXPECT_FALSE(flight->flying());
}

TEST_F(Flights, PassesThroughAllThreePointsAtConstantSpeedAndEndsOnTheEndPointOnTime) {
    ASSERT_TRUE(flight->startFlight());
    // The object is put on the start point by the call itself, before any frame runs.
    EXPECT_EQ(pos(), kP0);
    // The middle point lies at parameter 0.5 whatever its distance from the ends, so half the
    // parameter is not half the length.
    EXPECT_EQ(eng::ParabolaFollower::curvePoint(kP0, kP1, kP2, 0.5f), kP1);
    float expected = arcLength(kP0, kP1, kP2);
    EXPECT_NEAR(flight->length(), expected, expected * 1e-3f);
    EXPECT_NEAR(flight->duration(), expected / 7.0f, 1e-3f);

    // Rounded up, because the last frame covers whatever remains. The curve is about 17 units
    // long, which takes about 2.4 seconds or some 146 frames.
    int steps = static_cast<int>(std::ceil(flight->duration() / kDt));
    float nearestApex = 1e9f;
    eng::Vec3 prev = pos();
    // Leaves out the last frame, which may be shorter than a full step and would fail the speed
    // check.
    for (int i = 1; i < steps; ++i) {
        frames(1);
        ASSERT_TRUE(flight->flying()) << "ended early, after " << i << " of " << steps << " frames";
        // A full step is 7 / 60, about 0.117 units, and may be off by 1 percent.
        ASSERT_NEAR(glm::length(pos() - prev), 7.0f * kDt, 7.0f * kDt * 0.01f) << "frame " << i;
        nearestApex = std::min(nearestApex, glm::length(pos() - kP1));
        prev = pos();
    }
    // Positions are one step apart, so one of them must come within half a step of the apex. The
    // extra 0.01 is room for rounding.
    EXPECT_LE(nearestApex, 7.0f * kDt * 0.51f);
    frames(1);
    EXPECT_TRUE(flight->finished());
    EXPECT_FALSE(flight->flying());
    // Exact equality: the flight is set onto the end point instead of stopping just short of it or
    // past it.
    EXPECT_EQ(pos(), kP2);
    frames(10);
    EXPECT_EQ(pos(), kP2);
}

TEST_F(Flights, LaterPointMovesDoNotBendTheFlightButANewStartUsesThem) {
    flight->startFlight();
    frames(20);
    eng::ParabolaRig(*rig).setPoints(eng::Vec3(50, 0, 0), eng::Vec3(50, 50, 0), eng::Vec3(60, 0, 0));
    for (int i = 0; i < 20; ++i) {
        frames(1);
        // Still on the original curve: close to some point of it.
        float best = 1e9f;
        // Neighbouring samples are at most about 0.03 apart, so a position on the curve is within
        // about 0.015 of one of them, below the limit of 0.02.
        for (int k = 0; k <= 1000; ++k)
            best = std::min(best, glm::length(pos() - eng::ParabolaFollower::curvePoint(kP0, kP1, kP2, k / 1000.0f)));
        ASSERT_LT(best, 0.02f);
    }
    // More than enough to finish the old flight, which still ends at the old end point.
    frames(200);
    EXPECT_EQ(pos(), kP2);

    flight->startFlight(); // restarts with the points as they are now
    EXPECT_EQ(pos(), eng::Vec3(50, 0, 0));
    EXPECT_TRUE(flight->flying());
    // The cast rounds down, so one extra frame makes up the fraction and the other is a margin.
    frames(static_cast<int>(flight->duration() / kDt) + 2);
    EXPECT_EQ(pos(), eng::Vec3(60, 0, 0));
}

TEST_F(Flights, ADisabledFollowerDoesNotMoveItsObject) {
    flight->startFlight();
    frames(10);
    // Kept from before the restart, to prove below that the follower had really flown.
    float flown = flight->travelled();
    flight->setEnabled(false);
    shot->transform().setPosition(eng::Vec3(1, 2, 3));
    frames(30);
    EXPECT_EQ(pos(), eng::Vec3(1, 2, 3));
    flight->startFlight(); // a start while disabled takes the points but leaves the object
    EXPECT_EQ(pos(), eng::Vec3(1, 2, 3));
    flight->setEnabled(true);
    frames(1);
    // A single step of distance: the restart set the count back to zero, and the disabled frames
    // added nothing.
    EXPECT_NEAR(flight->travelled(), 7.0f * kDt, 1e-5f);
    EXPECT_GT(flown, 0.0f);
}

TEST_F(Flights, AutoStartAndBadRigsAreReported) {
    // The last object names itself as its rig and has a single child, so its rig is two points
    // short.
    auto roots = load(R"({"objects": [
        {"id": "rig2", "children": [{"position": [0, 0, 1]}, {"position": [0, 2, 2]}, {"position": [0, 0, 3]}]},
        {"id": "auto", "components": [{"type": "ParabolaFollower", "rigRoot": "@rig2", "autoStart": true}]},
        {"id": "lame", "name": "Lame", "children": [{}], "components": [{"type": "ParabolaFollower", "rigRoot": "@lame"}]}
    ]})");
    frames(1);
    auto* a = roots[1]->getComponent<eng::ParabolaFollower>();
    EXPECT_TRUE(a->flying());
    // The start point is at z 1, so a greater z means the flight has begun moving and not just
    // been placed.
    EXPECT_GT(roots[1]->transform().position().z, 1.0f);

    eng::LogCapture log;
    EXPECT_FALSE(roots[2]->getComponent<eng::ParabolaFollower>()->startFlight());
    EXPECT_TRUE(
        log.contains(eng::LogLevel::Error, "parabola rig \"Lame\" needs 3 child points (start, apex, end), it has 1"));
    // The fixture's rig is valid, so the speed is the only reason left for refusing to start.
    flight->speed = 0;
    EXPECT_FALSE(flight->startFlight());
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "speed must be above 0"));
}

} // namespace
