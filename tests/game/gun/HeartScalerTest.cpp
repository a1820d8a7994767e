// The heart over a friend: hidden until that friend is recruited, then pulsing for good.
#include "support/TestEngine.h"

#include "eng/render/MeshRenderer.h"
#include "game/core/LevelManager.h"
#include "game/gun/Gun.h"

#include <gtest/gtest.h>

namespace {

struct Heart : test::EngineFixture, ::testing::Test {};

TEST_F(Heart, ShowsAndPulsesOnlyForItsOwnFriend) {
    auto roots = load(R"({"objects": [
        {"id": "f", "children": [{"id": "heart", "components": [{"type": "MeshRenderer", "enabled": false},
            {"type": "HeartScaler", "_parent": "@f", "_targetScale": [2, 2, 2], "_durationTime": 0.25}]}]},
        {"id": "other"}]})");
    eng::GameObject* heart = roots[0]->transform().child(0)->gameObject().ref().get();
    auto* mesh = heart->getComponent<eng::MeshRenderer>();
    frames(1);
    game::Gun::OnFriendTriggered.raise(roots[1]);
    frames(5);
    EXPECT_FALSE(mesh->enabled());
    EXPECT_EQ(heart->transform().localScale(), eng::Vec3(1.0f));

    game::Gun::OnFriendTriggered.raise(roots[0]);
    EXPECT_TRUE(mesh->enabled());
    frames(15); // one stroke out
    EXPECT_NEAR(heart->transform().localScale().x, 2.0f, 1e-3f);
    frames(15); // and back
    EXPECT_NEAR(heart->transform().localScale().x, 1.0f, 1e-3f);
    frames(15); // and out again: the pulse does not stop
    EXPECT_NEAR(heart->transform().localScale().x, 2.0f, 1e-3f);
}

} // namespace
