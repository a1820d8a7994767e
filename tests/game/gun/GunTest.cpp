// Aiming, the crosshair, the run switches and the shot through the pool.
#include "support/TestEngine.h"

#include "eng/core/Content.h"
#include "eng/core/Log.h"
#include "eng/motion/ObjectPool.h"
#include "eng/motion/ParabolaFollower.h"
#include "eng/motion/PathFollower.h"
#include "game/core/GameEvents.h"
#include "game/core/GameFlowService.h"
#include "game/core/LevelManager.h"
#include "game/gun/Gun.h"
#include "game/player/InputController.h"
#include "game/player/PlayerMoveState.h"
#include "game/player/PlayerStateMachine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// A projectile template and a small player: root at z 10, the gun 1 above it, a crosshair and a
// centre marker beside it, the shot's rig and damage-area marker at the world root.
struct GunScene : test::EngineFixture, ::testing::Test {
    // The process id keeps test processes that run side by side out of each other's files. Tests
    // within one process share the path, so each fixture writes the files afresh and removes them
    // at its end.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("rs-gun-" + std::to_string(::getpid()));
    game::Gun* gun = nullptr;
    game::GameFlowService* flow = nullptr;
    eng::GameObject *crosshair = nullptr, *sphere = nullptr, *input = nullptr;

    // The content files must exist before SetUp loads a scene that names the template.
    GunScene() {
        std::filesystem::create_directories(dir / "templates");
        std::ofstream(dir / "build.json") << R"({"scenes": []})";
        std::ofstream(dir / "templates/shot.json") << R"({"root": {"name": "Shot", "components": [
            {"type": "ProjectileController"}, {"type": "ParabolaFollower", "speed": 10}]}})";
        eng::Content::setRoot(dir.string());
        // A template parsed by an earlier test has the same relative path, so the cache is dropped
        // whenever the file behind it is written anew.
        eng::SceneLoader::clearCache();
    }
    ~GunScene() override { std::filesystem::remove_all(dir); }

    // No frame runs here: each test calls frames(1) itself, which leaves room to spoil the
    // template before the gun's first frame reads it. The numbers feed the expectations below: a
    // pitch of -20 over _forwardSense 4 puts the crosshair 5 ahead, and followSpeed 5, ratio 0.01
    // and shot speed 10 make the shot's lead half its distance.
    void SetUp() override {
        load(R"({"objects": [
            {"id": "flow", "components": [{"type": "GameFlowService", "gameEvents": "@events"}]},
            {"id": "events", "components": [{"type": "GameEvents"}]},
            {"id": "input"},
            {"id": "pools", "components": [{"type": "ObjectPool", "initialSize": 0}]},
            {"id": "player", "position": [0, 0, 10], "components": [{"type": "PathFollower", "followSpeed": 5}], "children": [
                {"id": "gun", "position": [0, 1, 0], "components": [{"type": "Gun", "_forwardSense": 4,
                    "_crosshair": "@cross", "Sphere": "@sphere", "Centre": "@centre", "_pathFollower": "@player",
                    "_projectileTemplate": "templates/shot.json", "_spawnpose": "@muzzle", "_parabola": "@rig",
                    "_parabolaPoints": ["@p0", "@p1", "@p2"], "_damageArea": "@area", "_yRatio": 0.5,
                    "IncreaseZOfTargetRatio": 0.01, "_normalModeScale": [2, 0.1, 3]}],
                 "children": [{"id": "muzzle", "position": [0, 0.2, 0.5]}]},
                {"id": "sphere"},
                {"id": "centre", "position": [0.3, 0, 0]},
                {"id": "cross", "rotation": [0, 30, 0], "scale": [1.5, 0.1, 2]}]},
            {"id": "rig", "children": [{"id": "p0"}, {"id": "p1"}, {"id": "p2"}]},
            {"id": "area"}
        ]})");
        flow = engine.findFirst<game::GameFlowService>();
        input = engine.find("input");
        // The controller sits on an object of its own, so a test can switch input off by
        // deactivating that object alone.
        flow->InputController = eng::Ref<game::InputController>(input->addComponent<game::InputController>());
        gun = engine.findFirst<game::Gun>();
        crosshair = engine.find("cross");
        sphere = engine.find("sphere");
    }
    // Local to the player, which stands at z 10: a z of 5 here is 15 in the world.
    eng::Vec3 crossLocal() const { return crosshair->transform().localPosition(); }
};

TEST_F(GunScene, AProjectileTemplateThatCannotBeCopiedEndsTheRunWithOneLine) {
    // JSON cut off after the key replaces the good template from the constructor. Without clearing
    // the cache as well, an earlier parse could still be used.
    std::ofstream(dir / "templates/shot.json") << "{\"root\": ";
    eng::SceneLoader::clearCache();
    // Capturing starts before the first frame, so the lines of both failed copies, that frame's
    // and the shot's, would be counted.
    eng::LogCapture logs;
    frames(1); // the first frame reads the shot's speed from a copy
    EXPECT_NE(engine.failure().find("cannot copy the projectile template"), std::string::npos) << engine.failure();
    EXPECT_TRUE(engine.quitRequested());
    game::PlayerMoveState::OnShoot.raise(); // a shot tries the copy again
    int lines = 0;
    for (auto& l : logs.lines()) lines += l.text.find("cannot copy the projectile template") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

TEST_F(GunScene, AnglesStayInTheirLimitsAndTheCrosshairDistanceFollowsThePitch) {
    frames(1);
    EXPECT_FLOAT_EQ(gun->AngleX(), -20.0f);
    EXPECT_FLOAT_EQ(crossLocal().z, 5.0f);
    // Each amount is a rate over a 60 Hz frame: 60 per second turns one degree.
    struct Step {
        float pitchRate, yawRate, pitch, yaw;
    };
    // The steps build on one another from pitch -20, yaw 0. In the second, -6000 / 60 = -100 would
    // give -130 and stops at -45, while yaw 10 + 100 stops at 25. The third then turns -5 from the
    // stored 25 to 20; a stored 110 would still read 25.
    const Step steps[] = {
        {-600, 600, -30, 10}, // within the limits
        {-6000, 6000, -45, 25}, // both clamp
        {0, -300, -45, 20}, // back from the limit at once, no overshoot stored
        {6000, -6000, -10, -25}, {-60, 60, -11, -24},
    };
    for (const Step& s : steps) {
        gun->UpdateOnFingerDown(s.pitchRate, s.yawRate);
        EXPECT_NEAR(gun->AngleX(), s.pitch, 1e-4f);
        EXPECT_NEAR(gun->AngleY(), s.yaw, 1e-4f);
        eng::Vec3 e = gun->transform().eulerAngles();
        EXPECT_NEAR(e.x, s.pitch, 1e-3f);
        EXPECT_NEAR(e.y, s.yaw, 1e-3f);
        // The sphere takes the yaw only, so its pitch stays 0 while the gun tilts.
        EXPECT_NEAR(sphere->transform().eulerAngles().y, s.yaw, 1e-3f);
        EXPECT_NEAR(sphere->transform().eulerAngles().x, 0.0f, 1e-3f);
        // Between 10 / sense and 45 / sense ahead, 0.35 below, at the centre's x.
        EXPECT_NEAR(crossLocal().z, -s.pitch / 4.0f, 1e-4f);
        EXPECT_FLOAT_EQ(crossLocal().x, 0.3f);
        EXPECT_FLOAT_EQ(crossLocal().y, -0.35f);
    }
}

TEST_F(GunScene, ASwipeTurnsTheSameAngleAtAnyFrameRate) {
    frames(1);
    // The long frame has to run to become the current one. The swipe still counts as a 60th of a
    // second: 120 / 60 = 2 degrees, where the real frame time would give 120 / 20 = 6.
    engine.setNextFrameTime(1.0f / 20.0f);
    frames(1);
    gun->UpdateOnFingerDown(0, 120);
    EXPECT_NEAR(gun->AngleY(), 2.0f, 1e-5f);
    // A broken amount changes nothing.
    gun->UpdateOnFingerDown(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity());
    // The infinite yaw is dropped, not clamped, or the angle would read 25.
    EXPECT_NEAR(gun->AngleY(), 2.0f, 1e-5f);
    EXPECT_NEAR(gun->AngleX(), -20.0f, 1e-5f);
}

TEST_F(GunScene, AZeroSwipePlacesTheCrosshairAgainAndInactiveInputChangesNothing) {
    frames(1);
    // A place the gun would never choose shows whether the next call moves the crosshair.
    crosshair->transform().setLocalPosition(eng::Vec3(9, 9, 9));
    gun->UpdateOnFingerDown(0, 0);
    EXPECT_EQ(crossLocal(), eng::Vec3(0.3f, -0.35f, 5.0f));

    input->setActive(false);
    crosshair->transform().setLocalPosition(eng::Vec3(9, 9, 9));
    gun->UpdateOnFingerDown(-600, 600);
    EXPECT_FLOAT_EQ(gun->AngleX(), -20.0f);
    EXPECT_FLOAT_EQ(gun->AngleY(), 0.0f);
    EXPECT_EQ(crossLocal(), eng::Vec3(9, 9, 9));
}

// After re-enabling, the stored pitch and the crosshair are back at the start while the gun still
// points at -35, so the angles and the transform disagree until the next swipe writes the
// rotation.
TEST_F(GunScene, ReEnablingResetsThePitchButKeepsTheYawAndTheGunsRotation) {
    frames(1);
    gun->UpdateOnFingerDown(-900, 600); // pitch -35, yaw 10
    gun->setEnabled(false);
    gun->setEnabled(true);
    EXPECT_FLOAT_EQ(gun->AngleX(), -20.0f);
    EXPECT_FLOAT_EQ(gun->AngleY(), 10.0f);
    EXPECT_FLOAT_EQ(crossLocal().z, 5.0f);
    EXPECT_NEAR(gun->transform().eulerAngles().x, -35.0f, 1e-3f);
    EXPECT_NEAR(gun->transform().eulerAngles().y, 10.0f, 1e-3f);
}

TEST_F(GunScene, TheRoundsEndHidesTheCrosshairOnce) {
    frames(1);
    auto* events = engine.findFirst<game::GameEvents>();
    events->OnPlayerWon.raise();
    EXPECT_FALSE(crosshair->activeSelf());
    // The other outcome finds the crosshair already hidden and must leave it so.
    events->OnPlayerLost.raise();
    EXPECT_FALSE(crosshair->activeSelf());
}

TEST_F(GunScene, TheCrosshairScaleAndTheRunSwitches) {
    frames(1);
    gun->SetCrosshairScale();
    EXPECT_EQ(crosshair->transform().localScale(), eng::Vec3(2, 0.1f, 3));

    auto* player = engine.find("player");
    auto* follower = player->getComponent<eng::PathFollower>();
    auto* state = player->addComponent<game::PlayerStateMachine>();
    // The state machine joins the flow service after the gun's first frame, and the switches below
    // still have to reach it.
    flow->PlayerStateMachine = eng::Ref<game::PlayerStateMachine>(state);
    // The routine leaves the follower on for one frame, then switches off both it and the state
    // machine. ActivateFollow brings back the follower alone, ActivateSpline both.
    gun->startRoutine(gun->RunOneFrameFollowing());
    EXPECT_TRUE(follower->enabled());
    frames(1);
    EXPECT_FALSE(follower->enabled());
    EXPECT_FALSE(state->enabled());
    gun->ActivateFollow();
    EXPECT_TRUE(follower->enabled());
    EXPECT_FALSE(state->enabled());
    // Switched off by hand, so that the check after ActivateSpline cannot pass on what
    // ActivateFollow left behind.
    follower->setEnabled(false);
    gun->ActivateSpline();
    EXPECT_TRUE(follower->enabled());
    EXPECT_TRUE(state->enabled());
}

TEST_F(GunScene, TheRigLeadsAlongWorldZAndTheApexIsAWorldHeight) {
    frames(1);
    EXPECT_FLOAT_EQ(gun->_parabolaSpeed, 10.0f); // read from the template's follower
    gun->UpdateOnFingerDown(-600, 900); // pitch -30, yaw 15: the crosshair sits off the centre line
    game::PlayerMoveState::OnShoot.raise();

    // Read after the swipe, because the muzzle is a child of the gun and swings with it. No frame
    // runs after the shot, so the player has not moved and these are the positions the shot used.
    eng::Vec3 p0 = engine.find("muzzle")->transform().position();
    eng::Vec3 aim = crosshair->transform().position();
    float d = glm::length(aim - p0);
    // Distance times ratio times follow speed times shot speed: a target 8 away is led by 8 * 0.01
    // * 5 * 10 = 4. The lead is added to world z only, so x and y stay on the crosshair.
    float lead = d * 0.01f * 5.0f * 10.0f;
    eng::Vec3 p1 = engine.find("p1")->transform().position();
    eng::Vec3 p2 = engine.find("p2")->transform().position();
    EXPECT_EQ(engine.find("p0")->transform().position(), p0);
    EXPECT_NEAR(p2.x, aim.x, 1e-5f);
    EXPECT_NEAR(p2.y, aim.y, 1e-5f);
    EXPECT_NEAR(p2.z, aim.z + lead, 1e-4f);
    EXPECT_NEAR(p1.x, (p2.x + p0.x) * 0.5f, 1e-5f);
    EXPECT_NEAR(p1.y, d * 0.5f, 1e-5f); // absolute, not above the muzzle
    EXPECT_NEAR(p1.z, p0.z + d * 0.5f, 1e-4f); // half the unpushed distance

    // The marker copies the crosshair's placement.
    eng::GameObject* area = engine.find("area");
    EXPECT_NEAR(glm::length(area->transform().position() - (aim + eng::Vec3(0, 0.02f, 0))), 0.0f, 1e-5f);
    // The 30 degrees are the crosshair's own from the scene; the gun's yaw of 15 does not enter.
    EXPECT_NEAR(area->transform().eulerAngles().y, 30.0f, 1e-3f);
    EXPECT_EQ(area->transform().localScale(), crosshair->transform().localScale());
}

TEST_F(GunScene, AShotFliesFromTheMuzzleOnACopyFromThePool) {
    frames(1);
    eng::ObjectPool& pool = eng::ObjectPool::get();
    eng::AssetRef shot{"templates/shot.json"};
    // The pool starts with initialSize 0, so this one copy can only come from the gun's first
    // frame.
    EXPECT_EQ(pool.copyCount(shot), 1); // the copy that told the projectile's speed waits free
    EXPECT_EQ(pool.freeCount(shot), 1);

    game::PlayerMoveState::OnShoot.raise();
    EXPECT_EQ(pool.copyCount(shot), 1);
    EXPECT_EQ(pool.freeCount(shot), 0);
    std::vector<eng::ParabolaFollower*> flying;
    engine.findAll(flying);
    ASSERT_EQ(flying.size(), 1u);
    EXPECT_TRUE(flying[0]->flying());
    EXPECT_EQ(flying[0]->rigRoot.get(), engine.find("rig"));
    // No frame has passed since the shot, so the copy is still at its starting point.
    EXPECT_EQ(flying[0]->transform().position(), engine.find("muzzle")->transform().position());

    // A second shot while the first is in the air needs a new copy; a returned one is reused.
    game::PlayerMoveState::OnShoot.raise();
    EXPECT_EQ(pool.copyCount(shot), 2);
    // The returned copy is the only free one, so the third shot takes it: the count stays at 2 and
    // the same object is active again.
    pool.returnToPool(&flying[0]->gameObject());
    game::PlayerMoveState::OnShoot.raise();
    EXPECT_EQ(pool.copyCount(shot), 2);
    EXPECT_TRUE(flying[0]->gameObject().activeInHierarchy());
}

} // namespace
