// The rage bar: fill per recruit, drain, rage on at full and off at empty, the heart's pulse.
#include "support/TestEngine.h"

#include "game/core/LevelManager.h"
#include "eng/ui/Image.h"
#include "game/gun/Gun.h"
#include "game/gun/GunBooster.h"
#include "game/track/PathController.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Booster : test::EngineFixture, ::testing::Test {
    game::GunBooster* bar = nullptr;
    eng::GameObject* heart = nullptr;
    eng::Image* image = nullptr;
    std::vector<bool> rage; // every OnRageMode raise, in order

    void SetUp() override {
        // The bar image starts part full, as a scene may show it.
        load(R"({"objects": [{"id": "heart", "scale": 2, "children": [
            {"id": "bar", "components": [{"type": "GunBooster", "_barImage": "@fill", "AmountToIncrease": 0.4,
                "_normalModeDecreaseingSpeed": 0.5, "_rageModeDecreaseingSpeed": 1.5}]},
            {"id": "fill", "components": [{"type": "Image", "fillAmount": 0.3}]}]}]})");
        heart = engine.find("heart");
        image = engine.find("fill")->getComponent<eng::Image>();
        bar = engine.findFirst<game::GunBooster>();
        game::GunBooster::OnRageMode.subscribe([this](bool on) { rage.push_back(on); });
        frames(1);
    }
    void recruit(int n = 1) {
        for (int i = 0; i < n; ++i) game::Gun::OnFriendTriggered.raise(nullptr);
    }
    int raisesOf(bool value) const { return static_cast<int>(std::count(rage.begin(), rage.end(), value)); }
};

TEST_F(Booster, TheBarStartsEmptyWhateverItShowsAndAnEmptyBarReportsNoRageOnEveryFrame) {
    EXPECT_FLOAT_EQ(image->fillAmount(), 0.0f); // the first drain step set it from x
    EXPECT_TRUE(rage.empty());
    rage.clear();
    frames(3);
    EXPECT_EQ(rage, std::vector<bool>({false, false, false}));
    EXPECT_NEAR(bar->x, -0.5f / 60.0f, 1e-7f); // x may end a little below 0
    EXPECT_EQ(bar->_startScale, eng::Vec3(2.0f));
}

TEST_F(Booster, ARecruitFillsOverATenthOfASecondAndTheBarDrainsAfterwards) {
    const float start = bar->x; // a little below 0 after the first drain step
    recruit();
    EXPECT_FLOAT_EQ(bar->x, start + 0.4f);
    EXPECT_TRUE(bar->_isIncreasing);
    frames(6); // the 0.1 s fill runs out; no drain meanwhile
    EXPECT_FALSE(bar->_isIncreasing);
    EXPECT_NEAR(bar->x, start + 0.4f, 1e-5f);
    EXPECT_NEAR(image->fillAmount(), start + 0.4f, 1e-5f);
    frames(30); // half a second at 0.5 per second
    EXPECT_NEAR(bar->x, start + 0.4f - 0.25f, 1e-4f);
    EXPECT_NEAR(image->fillAmount(), bar->x, 1e-6f);
    EXPECT_FALSE(bar->_rageMode);
    // Drained: x may end a little below 0; the next fill starts from there.
    frames(30);
    EXPECT_LE(bar->x, 0.0f);
    EXPECT_GT(bar->x, -0.5f / 60.0f - 1e-5f);
    float below = bar->x;
    recruit();
    EXPECT_NEAR(bar->x, below + 0.4f, 1e-6f);
}

TEST_F(Booster, RageStartsAtTheRecruitThatFillsTheBarAndEndsWhenItIsEmpty) {
    rage.clear();
    // One landing fills the empty bar: 0.4, 0.8, 1.2 -> 1 and rage; the fourth adds nothing. The
    // rage lasts although the bar image still reads empty in the next frame.
    recruit(4);
    EXPECT_TRUE(bar->_rageMode);
    frames(1);
    EXPECT_TRUE(bar->_rageMode);
    EXPECT_FLOAT_EQ(bar->x, 1.0f);
    EXPECT_EQ(rage, std::vector<bool>({true}));
    frames(7);
    // The heart pulses between its size and 1.4 times it.
    float biggest = 0;
    for (int i = 0; i < 12; ++i) {
        frames(1);
        biggest = std::max(biggest, heart->transform().localScale().x);
    }
    EXPECT_GT(biggest, 2.3f);
    recruit(); // rage takes no friends
    EXPECT_FALSE(bar->_isIncreasing);
    EXPECT_LT(bar->x, 1.0f);

    rage.clear();
    int frame = 0;
    while (raisesOf(false) == 0 && frame < 120) {
        frames(1);
        ++frame;
    }
    // From the recruits: the 0.1 s fill (about 7 frames), then the full bar drains at 1.5 per
    // second (40 frames).
    EXPECT_NEAR(8 + 12 + frame, 47, 3);
    EXPECT_FALSE(bar->_rageMode);
    frames(8); // the heart shrinks back to its first-frame size
    EXPECT_NEAR(heart->transform().localScale().x, 2.0f, 1e-4f);
}

TEST_F(Booster, EachEnablingSubscribesOnceMore) {
    const float start = bar->x;
    bar->setEnabled(false);
    bar->setEnabled(true);
    recruit();
    EXPECT_FLOAT_EQ(bar->x, start + 0.8f);
}

TEST_F(Booster, CheckRageBarEndsRageOnAnEmptyBarAndTheFinishHidesTheHeart) {
    bar->_rageMode = true;
    bar->setEnabled(false);
    rage.clear();
    bar->CheckRageBar();
    EXPECT_FALSE(bar->_rageMode);
    EXPECT_TRUE(bar->enabled());
    EXPECT_EQ(rage, std::vector<bool>({false}));

    game::PathController::OnFinish.raise();
    EXPECT_FALSE(heart->activeSelf());
    EXPECT_FALSE(bar->isActiveAndEnabled());
}

} // namespace
