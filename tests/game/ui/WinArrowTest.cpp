// The win panel's multiplier arrow.
#include "support/TestEngine.h"

#include "game/ui/UiWinMenuArrow.h"

#include <gtest/gtest.h>

namespace {

using game::UiWinMenuArrow;

TEST(WinArrow, ZonesAreOpenIntervalsAndBoundariesPayOne) {
    struct Case {
        float z;
        int m;
    };
    for (Case c : {Case{-80, 2}, Case{-70, 2}, Case{-63, 1}, Case{-50, 3}, Case{-37.59f, 1}, Case{-20, 4},
                   Case{-12.5f, 1}, Case{0, 5}, Case{13.9f, 5}, Case{14, 1}, Case{20, 4}, Case{38.9f, 1}, Case{50, 3},
                   Case{63.75f, 1}, Case{70, 2}, Case{80, 2}, Case{85, 1}, Case{-85, 1}}) {
        EXPECT_EQ(UiWinMenuArrow::GetMultValue(c.z), c.m) << "z = " << c.z;
    }
}

struct Arrow : test::EngineFixture, ::testing::Test {};

TEST_F(Arrow, SwingsBetweenItsEndsInUnscaledTime) {
    auto roots = load(R"({"objects": [{"components": [{"type": "UiWinMenuArrow"}]}]})");
    auto* a = roots[0]->getComponent<UiWinMenuArrow>();
    engine.setTimeScale(0.0f); // the swing ignores the time scale
    frames(1);
    float z0 = a->tempEuler.z;
    EXPECT_GE(z0, -80.0f);
    EXPECT_LE(z0, 80.0f);
    EXPECT_EQ(a->goingRight, z0 < 0);
    frames(60);
    float moved = std::fabs(a->tempEuler.z - z0);
    EXPECT_GT(moved, 0.0f);
    float minZ = 0, maxZ = 0;
    for (int i = 0; i < 60 * 20; ++i) {
        frames(1);
        minZ = std::min(minZ, a->tempEuler.z);
        maxZ = std::max(maxZ, a->tempEuler.z);
    }
    EXPECT_FLOAT_EQ(minZ, -80.0f);
    EXPECT_FLOAT_EQ(maxZ, 80.0f);
    EXPECT_FLOAT_EQ(roots[0]->transform().localEulerAngles().z, a->tempEuler.z);
}

TEST_F(Arrow, StartAtZeroGoesLeftAndEndsTurnBack) {
    auto* o = engine.createObject("arrow");
    auto* a = o->addComponent<UiWinMenuArrow>();
    a->setEnabled(false); // its routine ends at its next step; drive it by hand
    // At 0 the start rule (right only from a negative angle) sends it left, towards +80.
    a->tempEuler = eng::Vec3(0, 0, 0);
    a->goingRight = a->tempEuler.z < 0;
    a->Step(0.1f);
    EXPECT_FLOAT_EQ(a->tempEuler.z, a->Speed * 0.1f);
    EXPECT_FALSE(a->goingRight);
    // Up to the left end: it stops there and turns back.
    for (int i = 0; i < 1000 && !a->goingRight; ++i) a->Step(0.1f);
    EXPECT_FLOAT_EQ(a->tempEuler.z, 80.0f);
    EXPECT_TRUE(a->goingRight);
    a->Step(0.1f);
    EXPECT_FLOAT_EQ(a->tempEuler.z, 80.0f - a->Speed * 0.1f);
    EXPECT_FLOAT_EQ(o->transform().localEulerAngles().z, a->tempEuler.z);
}

} // namespace
