// The particle effects of friends, the player, projectiles and the finale.
#include "support/TestEngine.h"

#include "eng/fx/ParticleEffect.h"
#include "game/fx/VfXContoller.h"
#include "game/gun/Gun.h"

#include <gtest/gtest.h>

namespace {

// An effect that spawns one long-lived particle each time it is played: its particle count is
// the number of plays.
const char* kCountingEffect = R"({"type": "ParticleEffect", "lifetime": 100, "duration": 10,
                                  "bursts": [{"time": 0, "count": 1}]})";

struct Vfx : test::EngineFixture, ::testing::Test {
    void SetUp() override { game::Gun::OnFriendTriggered.clear(); }
    void TearDown() override { game::Gun::OnFriendTriggered.clear(); }

    // A controller at (x, 0, 0) whose recruit burst is a child object.
    static std::string owner(const std::string& id, float x, bool withBurst) {
        std::string burst = withBurst ? R"(, "_friendTriggereParticle": "@)" + id + R"(b")" : "";
        std::string child = withBurst ? R"(, "children": [{"id": ")" + id + R"(b", "components": [)" +
                                            std::string(kCountingEffect) + "]}]"
                                      : "";
        return R"({"id": ")" + id + R"(", "position": [)" + std::to_string(x) +
               R"(, 0, 0], "components": [{"type": "VfXContoller")" + burst + "}]" + child + "}";
    }
};

TEST_F(Vfx, RecruitBurstPlaysOnlyWithinTwoUnitsAboveTheOwnerAndStaysDetached) {
    auto roots = load(R"({"objects": [{"id": "recruit", "position": [0, 0, 0]}, )" + owner("near", 1.99f, true) + ", " +
                      owner("edge", 2.0f, true) + ", " + owner("bare", 0.5f, false) + "]}");
    frames(1); // first frames subscribe
    eng::GameObject* recruit = roots[0];
    auto* nearBurst = roots[1]->getComponent<game::VfXContoller>()->_friendTriggereParticle.get();
    auto* edgeBurst = roots[2]->getComponent<game::VfXContoller>()->_friendTriggereParticle.get();
    ASSERT_TRUE(nearBurst && edgeBurst);

    game::Gun::OnFriendTriggered.raise(recruit);
    frames(1);
    EXPECT_EQ(nearBurst->particleCount(), 1);
    EXPECT_EQ(edgeBurst->particleCount(), 0); // exactly 2 units away: no burst
    EXPECT_EQ(nearBurst->transform().parent(), nullptr);
    eng::Vec3 p = nearBurst->transform().position();
    EXPECT_NEAR(p.x, 1.99f, 1e-5f);
    EXPECT_NEAR(p.y, 0.5f, 1e-5f);

    // Detached, it stays where it played when its owner moves on, and moves again on the next recruit.
    roots[1]->transform().setPosition(eng::Vec3(1, 0, 3));
    EXPECT_NEAR(nearBurst->transform().position().z, 0.0f, 1e-5f);
    recruit->transform().setPosition(eng::Vec3(0, 0, 3));
    game::Gun::OnFriendTriggered.raise(recruit);
    frames(1);
    EXPECT_EQ(nearBurst->particleCount(), 2);
    EXPECT_NEAR(nearBurst->transform().position().z, 3.0f, 1e-5f);
    EXPECT_EQ(edgeBurst->particleCount(), 0);
}

TEST_F(Vfx, BloodPlaysAndIsTakenOffTheOwnerKeepingItsPlace) {
    auto roots = load(R"({"objects": [{"id": "friend", "position": [3, 0, 5], "components": [
        {"type": "VfXContoller", "_bloodSplatParticle": "@splat", "_bloodGrowParticle": "@grow"}],
        "children": [{"id": "splat", "position": [0, 1, 0], "components": [)" +
                      std::string(kCountingEffect) + R"(]},
                     {"id": "grow", "components": [)" +
                      std::string(kCountingEffect) + R"(]}]}]})");
    auto* vfx = roots[0]->getComponent<game::VfXContoller>();
    frames(1);
    vfx->PlayParticle();
    vfx->SetParticleParentNull();
    roots[0]->setActive(false); // the friend is knocked out right after
    frames(1);
    auto* splat = vfx->_bloodSplatParticle.get();
    auto* grow = vfx->_bloodGrowParticle.get();
    EXPECT_EQ(splat->transform().parent(), nullptr);
    EXPECT_EQ(grow->transform().parent(), nullptr);
    EXPECT_TRUE(splat->gameObject().activeInHierarchy());
    EXPECT_EQ(splat->particleCount(), 1);
    EXPECT_EQ(grow->particleCount(), 1);
    eng::Vec3 p = splat->transform().position();
    EXPECT_FLOAT_EQ(p.x, 3.0f);
    EXPECT_FLOAT_EQ(p.y, 1.0f);
    EXPECT_FLOAT_EQ(p.z, 5.0f);
}

TEST_F(Vfx, ConfettiReplaysEveryOneAndAHalfSecondsAndTwoStartsInterleave) {
    auto roots = load(R"({"objects": [{"id": "finale", "components": [
        {"type": "VfXContoller", "_conffetiParticle": "@confetti", "_groundTriggered": null}],
        "children": [{"id": "confetti", "components": [)" +
                      std::string(kCountingEffect) + "]}]}]}");
    auto* vfx = roots[0]->getComponent<game::VfXContoller>();
    auto* confetti = vfx->_conffetiParticle.get();
    frames(1);
    vfx->StartConfetti();
    frames(1);
    EXPECT_EQ(confetti->particleCount(), 1);
    frames(86); // 1.45 s after the start
    EXPECT_EQ(confetti->particleCount(), 1);
    frames(9); // 1.6 s
    EXPECT_EQ(confetti->particleCount(), 2);
    frames(90); // 3.1 s
    EXPECT_EQ(confetti->particleCount(), 3);

    // A second start half way through a cycle adds its own 1.5 s cycle.
    frames(36); // 3.7 s
    vfx->StartConfetti();
    frames(1);
    EXPECT_EQ(confetti->particleCount(), 4);
    frames(95); // 5.28 s: the first cycle played at 4.5, the second at 5.2
    EXPECT_EQ(confetti->particleCount(), 6);

    // Without a landing burst, PlayGroundTriggered does nothing.
    vfx->PlayGroundTriggered();
    // Deactivating the owner ends the cycles.
    roots[0]->setActive(false);
    roots[0]->setActive(true);
    int before = confetti->particleCount();
    frames(200);
    EXPECT_EQ(confetti->particleCount(), before);
}

} // namespace
