// Tweens: easings, loops, callbacks and cancelling.
#include "support/TestEngine.h"

#include "eng/core/Tween.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(Easing, ValuesAtKnownPoints) {
    struct Case {
        eng::Ease e;
        float t;
        float v;
    };
    // The out easings mirror a power of the time left: at 0.5, OutQuad gives 1 - 0.5 * 0.5 = 0.75
    // and OutCubic gives 1 - 0.125 = 0.875. Punch begins and ends at 0.
    for (Case c : {Case{eng::Ease::Linear, 0.25f, 0.25f}, Case{eng::Ease::OutQuad, 0.5f, 0.75f},
                   Case{eng::Ease::OutCubic, 0.5f, 0.875f}, Case{eng::Ease::OutCubic, 1.0f, 1.0f},
                   Case{eng::Ease::Punch, 0.0f, 0.0f}, Case{eng::Ease::Punch, 1.0f, 0.0f}}) {
        EXPECT_NEAR(eng::applyEase(c.e, c.t), c.v, 1e-6f) << static_cast<int>(c.e) << " at " << c.t;
    }
    // Punch: the first swing goes towards the target and the swings die out.
    float firstPeak = eng::applyEase(eng::Ease::Punch, 1.0f / 18.0f);
    float laterPeak = std::fabs(eng::applyEase(eng::Ease::Punch, 15.0f / 18.0f));
    EXPECT_GT(firstPeak, 0.8f);
    EXPECT_LT(laterPeak, firstPeak * 0.3f);
}

// The engine lives in the fixture base, which is constructed before this member, so the object can
// be created in the initialiser.
struct Tweens : test::EngineFixture, ::testing::Test {
    eng::GameObject* obj = engine.createObject("T");
};

TEST_F(Tweens, MovesLinearlyAndCompletesOnceAtTheEndValue) {
    int completions = 0;
    float atCompletion = -1;
    // The position is read inside the callback, which shows that the end value is applied before
    // completion is reported.
    eng::Tweens::moveX(*obj, 6.0f, 0.5f).onComplete([&] {
        ++completions;
        atCompletion = obj->transform().position().x;
    });
    // 15 frames are 0.25 s, half the duration, hence x = 3. The 20 after that run past the end,
    // where a second completion would show up.
    frames(15);
    EXPECT_NEAR(obj->transform().position().x, 3.0f, 1e-4f);
    frames(20);
    EXPECT_EQ(completions, 1);
    EXPECT_FLOAT_EQ(atCompletion, 6.0f);
}

TEST_F(Tweens, ZeroDurationAppliesTheEndAtTheFirstUpdate) {
    bool done = false;
    eng::Tweens::moveLocalY(*obj, 2.0f, 0.0f).onComplete([&] { done = true; });
    EXPECT_EQ(obj->transform().localPosition().y, 0.0f);
    frames(1);
    EXPECT_TRUE(done);
    EXPECT_EQ(obj->transform().localPosition().y, 2.0f);
}

TEST_F(Tweens, CancelledTweenNeverCompletes) {
    bool done = false;
    eng::Tweens::scaleTo(*obj, eng::Vec3(2), 0.1f).onComplete([&] { done = true; });
    frames(2);
    EXPECT_EQ(eng::Tweens::cancelAll(*obj), 1);
    frames(20);
    EXPECT_FALSE(done);
    EXPECT_FALSE(eng::Tweens::isTweening(*obj));
}

TEST_F(Tweens, CancelFromItsOwnUpdateStopsWithoutCompletion) {
    bool done = false;
    int updates = 0;
    // Ten units in 60 frames is 1/6 per update: the 11th gives 1.83 and the 12th 2.0, which
    // cancels. The limit sits a little below 2 so that rounding cannot delay it by a frame.
    eng::Tweens::moveLocalY(*obj, 10.0f, 1.0f)
        .onUpdate([&](float v) {
            ++updates;
            if (v >= 1.95f) eng::Tweens::cancelAll(*obj);
        })
        .onComplete([&] { done = true; });
    frames(120);
    EXPECT_FALSE(done);
    EXPECT_EQ(updates, 12);
}

TEST_F(Tweens, ValueTweenIsNotReachedByAnObjectCancel) {
    float last = 0;
    bool done = false;
    // This tween belongs to no object and reports only through its callback, so cancelling
    // everything on obj leaves it running.
    eng::Tweens::value(0.0f, 1.0f, 0.1f, [&](float v) { last = v; }).onComplete([&] { done = true; });
    eng::Tweens::cancelAll(*obj);
    frames(10);
    EXPECT_TRUE(done);
    EXPECT_FLOAT_EQ(last, 1.0f);
}

TEST_F(Tweens, YoyoLoopsReverseEachStrokeAndEndlessNeverCompletes) {
    bool done = false;
    // A loop count of -1 means endless. Each stroke lasts 30 frames, so x is 1 after 30, 0.5 on
    // the way back after 45 and 0 after 60. The wider tolerance covers one frame of movement,
    // 1/30.
    eng::Tweens::moveX(*obj, 1.0f, 0.5f).setLoops(-1, eng::LoopType::Yoyo).onComplete([&] { done = true; });
    frames(30);
    EXPECT_NEAR(obj->transform().position().x, 1.0f, 1e-4f);
    frames(15);
    EXPECT_NEAR(obj->transform().position().x, 0.5f, 0.04f);
    frames(15);
    EXPECT_NEAR(obj->transform().position().x, 0.0f, 0.04f);
    frames(300);
    EXPECT_FALSE(done);
    // Counted loops complete after the last stroke.
    auto* other = engine.createObject("U");
    int completions = 0;
    // No loop type is given, and the second stroke still runs back, so two loops leave the object
    // where it began.
    eng::Tweens::moveX(*other, 1.0f, 0.1f).setLoops(2).onComplete([&] { ++completions; });
    frames(30);
    EXPECT_EQ(completions, 1);
    EXPECT_NEAR(other->transform().position().x, 0.0f, 1e-4f);
}

TEST_F(Tweens, PunchEndsExactlyAtTheStart) {
    obj->transform().setLocalScale(eng::Vec3(1.5f));
    eng::Tweens::scaleTo(*obj, eng::Vec3(1.6f), 0.2f).setEase(eng::Ease::Punch);
    frames(1);
    EXPECT_GT(obj->transform().localScale().x, 1.5f);
    frames(20);
    // Compared without a tolerance: the last update has to restore the start scale itself, or
    // repeated punches would slowly change an object's size.
    EXPECT_EQ(obj->transform().localScale(), eng::Vec3(1.5f));
}

TEST_F(Tweens, RotationsTakeTheShorterWayRound) {
    obj->transform().setEulerAngles(eng::Vec3(0, 170, 0));
    // From 170 to -170 is 20 degrees by way of 180 but 340 by way of 0. The absolute value is
    // taken below because 180 and -180 are the same heading.
    eng::Tweens::rotateWorldAxis(*obj, 1, -170.0f, 0.2f);
    frames(6); // half way: 180, not 0
    EXPECT_NEAR(std::fabs(eng::wrapAngle(obj->transform().eulerAngles().y)), 180.0f, 0.5f);
    frames(10);
    EXPECT_NEAR(eng::wrapAngle(obj->transform().eulerAngles().y), -170.0f, 1e-3f);
}

TEST_F(Tweens, DroppedWhenTheTargetDies) {
    bool done = false;
    eng::Tweens::moveX(*obj, 1.0f, 0.1f).onComplete([&] { done = true; });
    // The tween's target is gone before the first update, so the tween is removed without calling
    // its completion.
    engine.destroy(obj);
    frames(10);
    EXPECT_FALSE(done);
    EXPECT_EQ(eng::Tweens::activeCount(), 0u);
}

} // namespace
