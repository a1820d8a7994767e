// The crowd parent's arrival over the lever, and the unused side-limit component.
#include "support/TestEngine.h"

#include "game/core/LevelManager.h"
#include "game/crowd/CheckDistanceFromWood.h"
#include "game/crowd/Friend.h"
#include "eng/core/Log.h"

#include <gtest/gtest.h>

namespace {

struct Arrival : test::EngineFixture, ::testing::Test {
    int arrivals = 0;
    // The engine empties the scene channels when it starts and stops.
    Arrival() {
        game::CheckDistanceFromWood::OnCrowdParentReachedTarget.subscribe([this] { ++arrivals; });
    }
};

TEST_F(Arrival, IsRaisedOnceOnTheFirstFrameUnderHalfAUnit) {
    auto roots = load(R"({"objects": [{"id": "target", "position": [0, 2, 50]},
        {"id": "crowd", "position": [0, 2, 49], "components": [{"type": "CheckDistanceFromWood", "_target": "@target"}]}]})");
    eng::GameObject* crowd = roots[1];
    frames(2);
    EXPECT_EQ(arrivals, 0);
    crowd->transform().setPosition(eng::Vec3(0, 2, 49.5f)); // exactly 0.5 is not yet there
    frames(1);
    EXPECT_EQ(arrivals, 0);
    crowd->transform().setPosition(eng::Vec3(0.3f, 2, 49.7f));
    frames(1);
    EXPECT_EQ(arrivals, 1);
    // Away and back again: never a second time in the level.
    crowd->transform().setPosition(eng::Vec3(0, 2, 40));
    frames(1);
    crowd->transform().setPosition(eng::Vec3(0, 2, 50));
    frames(3);
    EXPECT_EQ(arrivals, 1);
}

TEST_F(Arrival, WithoutATargetItSaysSoAndStops) {
    eng::LogCapture log;
    auto roots = load(R"({"objects": [{"components": [{"type": "CheckDistanceFromWood"}]}]})");
    frames(3);
    EXPECT_EQ(arrivals, 0);
    EXPECT_EQ(log.count(eng::LogLevel::Error), 1);
    EXPECT_TRUE(log.contains("_target"));
}

TEST_F(Arrival, TheSideLimitHoldsItsObjectAtTheOriginWithItsLimitsUnset) {
    auto roots = load(R"({"objects": [{"position": [3, 1, 7], "components": [{"type": "Friend"}]}]})");
    frames(1);
    EXPECT_EQ(roots[0]->transform().position(), eng::Vec3(0, 0, 0));
    auto* f = roots[0]->getComponent<game::Friend>();
    f->PossibleMin = -1;
    f->PossibleMax = 2;
    roots[0]->transform().setPosition(eng::Vec3(3, 1, 7));
    frames(1);
    EXPECT_EQ(roots[0]->transform().position(), eng::Vec3(2, 0, 0));
    EXPECT_FLOAT_EQ(f->moveX, 2.0f);
}

} // namespace
