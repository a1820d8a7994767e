// The text pop: up to its scale, then shrunk away half a second later.
#include "support/TestEngine.h"

#include "game/ui/TextAnimation.h"

#include <gtest/gtest.h>

namespace {

struct TextPop : test::EngineFixture, ::testing::Test {};

TEST_F(TextPop, PopsThenShrinksAwayAndKeepsShrinking) {
    auto* owner = engine.createObject("pop")->addComponent<game::TextAnimation>();
    eng::GameObject* text = engine.createObject("text");
    auto scale = [&] { return text->transform().localScale().x; };
    owner->Scale(text, eng::Vec3(2.0f), 0.5f);
    frames(15);
    EXPECT_GT(scale(), 1.0f);
    EXPECT_LT(scale(), 2.0f);
    frames(16);
    EXPECT_FLOAT_EQ(scale(), 2.0f);
    frames(25); // the 0.5 s wait
    EXPECT_FLOAT_EQ(scale(), 2.0f);
    frames(36);
    EXPECT_LT(scale(), 2.0f);
    frames(60);
    EXPECT_FLOAT_EQ(scale(), 0.0f);
    frames(200); // the invisible shrink repeats without trouble
    EXPECT_FLOAT_EQ(scale(), 0.0f);

    owner->Scale(text, eng::Vec3(3.0f), 0.2f); // a new pop cancels the running shrink
    frames(14);
    EXPECT_FLOAT_EQ(scale(), 3.0f);
}

} // namespace
