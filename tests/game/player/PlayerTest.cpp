// The player: shot timer, side movement, rage, the finish, the finale's physics and the loss.
#include "support/TestEngine.h"

#include "eng/anim/Animator.h"
#include "eng/fx/ParticleEffect.h"
#include "eng/physics/Collider.h"
#include "eng/physics/RigidBody.h"
#include "game/core/GameEvents.h"
#include "game/core/GameFlowService.h"
#include "game/crowd/FriendAi.h"
#include "game/finale/PostLevel.h"
#include "game/finale/WoodTrigger.h"
#include "game/gun/Gun.h"
#include "game/gun/GunBooster.h"
#include "game/player/InputController.h"
#include "game/player/PlayerMoveState.h"
#include "game/player/PlayerStateMachine.h"
#include "game/player/triggerPlayer.h"
#include "game/track/PathController.h"

#include <gtest/gtest.h>

namespace {

// Builds a complete player scene, then raises the game's event channels, sets the gun's yaw or
// calls the player's methods, and checks shots, positions, flags and parents after a counted
// number of frames. The channels are static and outlive a test, so they are emptied before and
// after each one; otherwise handlers that capture a finished fixture would still be called.
// start() has to come first: it loads the scene, adds the gun, crowd and finale components from
// code, and subscribes the shot counter. Frames last 1/60 s unless a test sets the next one
// itself.
void clearChannels() {
    game::PlayerMoveState::OnShoot.clear();
    game::GunBooster::OnRageMode.clear();
    game::PathController::OnFinish.clear();
    game::PathController::OnBeforeFinish.clear();
    game::WoodTrigger::OnWoodTriggered.clear();
}

// The player root with the player (character, gun with sphere and crosshair) and the crowd
// parent under the track's follower; the registry with the round events.
struct Player : test::EngineFixture, ::testing::Test {
    // These pointers are null until start() fills them in. They point at objects in the loaded
    // scene, so they are valid only while those objects exist.
    game::PlayerStateMachine* psm = nullptr;
    game::Gun* gun = nullptr;
    game::GameEvents* events = nullptr;
    game::PostLevel* post = nullptr;
    eng::GameObject *root = nullptr, *player = nullptr, *character = nullptr, *crosshair = nullptr,
                    *crowdParent = nullptr, *track = nullptr;
    int shots = 0;

    Player() { clearChannels(); }
    ~Player() override { clearChannels(); }

    // The extra fields are pasted in after the last default, so the text must begin with a comma.
    // A key given twice takes the later value: passing "ShootTime": 0.04 replaces the 0.6 written
    // above it.
    void start(const std::string& playerFields = "") {
        auto roots = load(R"({"objects": [
            {"id": "flow", "components": [{"type": "GameFlowService", "gameEvents": "@flow", "PlayerStateMachine": "@player",
                                           "InputController": "@input"},
                                          {"type": "GameEvents"}]},
            {"id": "root", "name": "PlayerRoot", "children": [
              {"id": "player", "name": "Player", "position": [1.2, 0, 0], "components": [
                {"type": "PlayerStateMachine", "_character": "@character", "_animator": "@player",
                 "_Rb": "@player", "collider": "@player", "StaticShootTime": 0.6, "ShootTime": 0.6,
                 "_angleToPoseRatio": 10, "_leftLimit": -1.5, "_rightLimit": 1.5)" +
                          playerFields + R"(},
                {"type": "Animator"}, {"type": "RigidBody", "isKinematic": true, "useGravity": true},
                {"type": "BoxCollider", "isTrigger": true}, {"type": "triggerPlayer"},
                {"type": "VfXContoller", "_bloodSplatParticle": "@splat", "_bloodGrowParticle": "@grow"}],
               "children": [
                {"id": "character", "name": "Character", "position": [0, 0.5, 0]},
                {"id": "gun", "name": "Gun", "rotation": [0, 20, 0], "children": [
                  {"id": "sphere", "name": "Sphere", "rotation": [-20, 20, 0]},
                  {"id": "crosshair", "name": "Crosshair", "scale": [1, 0.1, 1]}]},
                {"id": "splat", "components": [{"type": "ParticleEffect", "lifetime": 100, "bursts": [{"time": 0, "count": 1}]}]},
                {"id": "grow", "components": [{"type": "ParticleEffect", "lifetime": 100, "bursts": [{"time": 0, "count": 1}]}]}]}]},
            {"id": "track", "name": "Track", "position": [0, 0, 10], "children": [{"id": "crowdParent", "name": "CrowdParent"}]},
            {"id": "crowd", "name": "Crowd"},
            {"id": "input", "name": "Input", "components": [{"type": "InputController"}]}
        ]})");
        root = roots[1];
        track = roots[2];
        player = engine.find("Player");
        character = engine.find("Character");
        crosshair = engine.find("Crosshair");
        crowdParent = engine.find("CrowdParent");
        psm = player->getComponent<game::PlayerStateMachine>();
        events = roots[0]->getComponent<game::GameEvents>();

        // Pieces of other groups, wired from code.
        eng::GameObject* gunObject = engine.find("Gun");
        gun = gunObject->addComponent<game::Gun>();
        gun->setCrosshair(crosshair);
        gun->Sphere = eng::Ref<eng::GameObject>(engine.find("Sphere"));
        psm->Gun = eng::Ref<game::Gun>(gun);
        auto* flow = game::GameFlowService::Instance.get();
        auto* crowd = roots[3]->addComponent<game::FriendAi>();
        crowd->_parent = eng::Ref<eng::GameObject>(crowdParent);
        flow->FriendAi = eng::Ref<game::FriendAi>(crowd);
        post = roots[3]->addComponent<game::PostLevel>();
        // Short enough for the finale test to wait out in about 30 frames.
        post->RotateTime = 0.5f;
        flow->PostLevel = eng::Ref<game::PostLevel>(post);
        // The handler writes to this fixture, which is why the destructor has to clear the
        // channel.
        game::PlayerMoveState::OnShoot.subscribe([this] { ++shots; });
    }
    // The cast is unchecked, so this is valid only while the player is in its move state.
    game::PlayerMoveState& move() { return *static_cast<game::PlayerMoveState*>(psm->PlayerCurrentState); }
    // The world position of the character, not of the player object, which the scene places at x
    // 1.2.
    float x() { return character->transform().position().x; }
};

TEST_F(Player, ALongFrameFiresOnceAndDropsTheTimeBelowZero) {
    start(R"(, "ShootTime": 0.04)");
    EXPECT_FLOAT_EQ(move().timer(), 0.04f); // entered at creation with the editor value
    engine.setNextFrameTime(0.1f); // 2.5 intervals in one frame
    frames(1);
    EXPECT_EQ(shots, 1);
    EXPECT_FLOAT_EQ(move().timer(), 0.04f);
    // Two frames are 0.033 s, short of 0.04; the third brings it to 0.05 and fires.
    frames(2); // 0.033 s: not yet, the overshoot was not carried over
    EXPECT_EQ(shots, 1);
    frames(1);
    EXPECT_EQ(shots, 2);
    // At a steady rate: one shot per interval.
    psm->ShootTime = 0.5f;
    shots = 0;
    // The short timer already running fires first, and the later shots are about 30 frames apart,
    // for instance on frames 3, 33, 63 and 93. A fifth would come after frame 120, and the lower
    // bound leaves room for rounding.
    frames(120);
    EXPECT_GE(shots, 3);
    EXPECT_LE(shots, 4);
    // Disabled, it neither fires nor moves.
    psm->setEnabled(false);
    shots = 0;
    frames(60);
    EXPECT_EQ(shots, 0);
}

TEST_F(Player, YawSteersTheCharacterFromTheCentreUpToTheLimits) {
    start();
    // The yaw is divided by _angleToPoseRatio: 20 / 10 = 2 units per second, or 1/30 unit per
    // frame.
    gun->angleY = 20; // 2 units per second to the right
    frames(1);
    EXPECT_NEAR(x(), 2.0f / 60.0f, 1e-5f); // from 0, wherever the scene put it
    EXPECT_FLOAT_EQ(character->transform().position().y, 0.5f);
    EXPECT_FLOAT_EQ(character->transform().position().z, 0.0f);
    frames(30);
    EXPECT_NEAR(x(), 31 * 2.0f / 60.0f, 1e-4f);
    // 61 frames would carry it to 2.03, so the right limit of 1.5 has to stop it.
    frames(30);
    EXPECT_FLOAT_EQ(x(), 1.5f);
    gun->angleY = 0;
    frames(10);
    EXPECT_FLOAT_EQ(x(), 1.5f);
    // -2.5 units per second crosses the 3 units between the limits in 1.2 s, or 72 frames, so 120
    // leave it resting on the left one.
    gun->angleY = -25;
    frames(120);
    EXPECT_FLOAT_EQ(x(), -1.5f);
    // The state's own position must stop at the limit as well. If it ran on past it, steering back
    // would be delayed.
    EXPECT_FLOAT_EQ(move().MoveX(), -1.5f);
}

TEST_F(Player, ReversedLimitsPutTheCharacterOnOneOrTheOther) {
    start(R"(, "_leftLimit": 1, "_rightLimit": -1)");
    // A yaw of 5 moves it only about 0.008 units per frame, so the jumps seen below come from the
    // limits and not from the steering.
    gun->angleY = 5;
    std::vector<float> seen;
    for (int i = 0; i < 4; ++i) {
        frames(1);
        seen.push_back(x());
    }
    // Below the left limit it goes to the left limit; from there it is above the right limit.
    EXPECT_EQ(seen, (std::vector<float>{1, -1, 1, -1}));
}

TEST_F(Player, ZeroRatioKeepsTheCharacterStillInsteadOfBreakingIt) {
    start(R"(, "_angleToPoseRatio": 0)");
    // Dividing a yaw of 0 by a ratio of 0 gives NaN, and comparisons with NaN are false, so the
    // limits alone could not bring the position back.
    gun->angleY = 0;
    frames(2);
    EXPECT_FLOAT_EQ(x(), 0.0f);
}

TEST_F(Player, RageHalvesTheIntervalOnceAndTweensTheCrosshair) {
    start();
    frames(1);
    float timer = move().timer();
    game::GunBooster::OnRageMode.raise(true);
    EXPECT_FLOAT_EQ(psm->ShootTime, 0.3f);
    EXPECT_FLOAT_EQ(move().timer(), timer); // the running timer is not touched
    // Halfway through the tween from 1 to 1.5. The bounds are wide so that they do not depend on
    // its exact curve.
    frames(30);
    float mid = crosshair->transform().localScale().x;
    EXPECT_GT(mid, 1.1f);
    EXPECT_LT(mid, 1.4f);
    game::GunBooster::OnRageMode.raise(true); // already in rage: nothing
    // 61 frames since the first raise, just over 1 s. Had the second raise restarted the tween, it
    // would be only about half done.
    frames(31);
    EXPECT_NEAR(crosshair->transform().localScale().x, 1.5f, 1e-4f);
    game::GunBooster::OnRageMode.raise(false);
    EXPECT_FLOAT_EQ(psm->ShootTime, 0.6f);
    frames(61);
    EXPECT_NEAR(crosshair->transform().localScale().x, 1.0f, 1e-4f);
    game::GunBooster::OnRageMode.raise(false); // not in rage: nothing
    EXPECT_FLOAT_EQ(psm->ShootTime, 0.6f);
    psm->StaticShootTime = 0.45f;
    // Copies the base interval into the current one, so changing StaticShootTime alone has no
    // effect until this call.
    psm->SetShootTime();
    EXPECT_FLOAT_EQ(psm->ShootTime, 0.45f);
}

TEST_F(Player, RageWithABaseOfTheRageIntervalTweensInButNotOut) {
    // Leaving rage is recognised by the interval differing from its base. With both at 0.3 there
    // is no difference, so the crosshair keeps its size of 1.5.
    start(R"(, "StaticShootTime": 0.3, "ShootTime": 0.3)");
    game::GunBooster::OnRageMode.raise(true);
    frames(61);
    EXPECT_NEAR(crosshair->transform().localScale().x, 1.5f, 1e-4f);
    game::GunBooster::OnRageMode.raise(false); // the interval already equals the base
    frames(61);
    EXPECT_NEAR(crosshair->transform().localScale().x, 1.5f, 1e-4f);
    EXPECT_FLOAT_EQ(psm->ShootTime, 0.3f);
}

TEST_F(Player, TheFinishHandsThePlayerToTheCrowdAndCentresIt) {
    start();
    // Only the player's creation-time handlers are on the channel before the first frame.
    game::PathController::OnFinish.raise();
    EXPECT_EQ(player->transform().parent(), &crowdParent->transform());
    EXPECT_EQ(crowdParent->transform().parent(), nullptr); // now a root: off the track's follower
    EXPECT_FLOAT_EQ(player->transform().position().x, 1.2f); // keeps its place, then glides
    EXPECT_FALSE(crosshair->activeSelf());
    EXPECT_FALSE(psm->enabled());
    EXPECT_FALSE(engine.findFirst<game::InputController>(true)->gameObject().activeSelf()); // swiping is off
    EXPECT_TRUE(player->getComponent<eng::Animator>()->getBool("Jump"));
    eng::Vec3 f = gun->transform().forward();
    // The scene turned the gun by 20 degrees and also tilted the sphere, so facing straight along
    // z shows that both were levelled.
    EXPECT_NEAR(f.x, 0.0f, 1e-5f);
    EXPECT_NEAR(f.z, 1.0f, 1e-5f);
    eng::Vec3 s = engine.find("Sphere")->transform().forward();
    EXPECT_NEAR(s.x, 0.0f, 1e-5f);
    EXPECT_NEAR(s.y, 0.0f, 1e-5f);

    // Half of the 0.5 s glide, so half of the 1.2 units are left. One frame covers about 0.04,
    // more than the tolerance.
    frames(15);
    EXPECT_NEAR(player->transform().position().x, 0.6f, 0.03f);
    frames(16);
    EXPECT_NEAR(player->transform().position().x, 0.0f, 1e-5f);
    // The track's follower no longer carries the crowd.
    track->transform().setPosition(eng::Vec3(0, 0, 30));
    // It keeps the z of 10 it had from the track when it was detached, although the track is now
    // at 30.
    EXPECT_FLOAT_EQ(crowdParent->transform().position().z, 10.0f);
    shots = 0;
    // A full second is longer than the 0.6 s shot interval, so a player still firing would be
    // caught.
    frames(60);
    EXPECT_EQ(shots, 0);
}

TEST_F(Player, BeforeFinishCentresAndStops) {
    start();
    game::PathController::OnBeforeFinish.raise();
    EXPECT_FALSE(psm->enabled());
    EXPECT_FALSE(engine.findFirst<game::InputController>(true)->gameObject().activeSelf());
    frames(31);
    EXPECT_NEAR(player->transform().position().x, 0.0f, 1e-5f);
    // Unlike the finish, this event leaves the player under its own root.
    EXPECT_EQ(player->transform().parent(), &root->transform());
}

TEST_F(Player, TheFinaleDropsThePlayerAndFreezesItAfterTheLeverTimeReadAtTheStart) {
    start();
    auto* rb = player->getComponent<eng::RigidBody>();
    auto* box = player->getComponent<eng::BoxCollider>();
    // Makes the body fall under physics and its collider solid. It comes before the wood event,
    // which starts the wait that freezes the body again.
    psm->ActivateRigidBody();
    EXPECT_FALSE(rb->isKinematic);
    EXPECT_FALSE(box->isTrigger);
    game::WoodTrigger::OnWoodTriggered.raise(); // MakeKinematik, then VictoryDance
    EXPECT_TRUE(player->getComponent<eng::Animator>()->getBool("Dance"));
    post->RotateTime = 5.0f; // too late: the wait is already 0.5 s
    // 27 frames are 0.45 s, just short of the 0.5 s wait; the 5 after them pass it.
    frames(27);
    EXPECT_FALSE(rb->isKinematic);
    EXPECT_LT(player->transform().position().y, -0.1f); // falling with physics
    frames(5);
    EXPECT_TRUE(rb->isKinematic);
    float y = player->transform().position().y;
    // More frames after the freeze show that gravity no longer moves the body.
    frames(10);
    EXPECT_FLOAT_EQ(player->transform().position().y, y);
}

TEST_F(Player, OnlyAnObstacleTagEndsTheRoundAndOnlyOnce) {
    start();
    int lost = 0;
    events->OnPlayerLost.subscribe([&] { ++lost; });
    frames(1);
    auto* contact = player->getComponent<game::triggerPlayer>();
    // The tag must match exactly: case, a trailing space and an empty tag are all tried, and none
    // may end the round.
    for (const char* tag : {"obstacle", "OBSTACLE", "Obstacle ", "Friend", ""}) contact->OnContact(tag);
    EXPECT_EQ(lost, 0);
    EXPECT_TRUE(root->activeSelf());

    contact->OnContact("Obstacle");
    // A second contact arrives after the round is lost. It must not report another loss, though it
    // does play the blood again.
    contact->OnContact("Obstacle");
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(root->activeSelf());
    // The blood played at each contact and stays in the world.
    auto* splat = engine.find("splat")->getComponent<eng::ParticleEffect>();
    EXPECT_EQ(splat->transform().parent(), nullptr);
    EXPECT_TRUE(splat->gameObject().activeInHierarchy());
    frames(1);
    EXPECT_EQ(splat->particleCount(), 1); // the second play restarts the same cycle
}

TEST_F(Player, AnObstacleColliderEnteringTheTriggerEndsTheRound) {
    start();
    int lost = 0;
    events->OnPlayerLost.subscribe([&] { ++lost; });
    auto roots = load(R"({"objects": [{"id": "hammer", "tag": "Obstacle", "position": [5, 0, 0],
                                       "components": [{"type": "BoxCollider"}]}]})");
    // Parked at x 5, clear of the player at 1.2, so that merely loading an obstacle is shown not
    // to end the round.
    frames(2);
    EXPECT_EQ(lost, 0);
    // Moved straight onto the player, so the physics step has to report the overlap through the
    // player's trigger collider.
    roots[0]->transform().setPosition(eng::Vec3(1.2f, 0, 0));
    frames(2);
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(root->activeSelf());
}

TEST_F(Player, ALossAfterTheFinishHidesThePlayerButNotTheCrowd) {
    start();
    frames(1);
    // Puts the player under the crowd's parent, so hiding the root no longer hides it. The loss
    // has to switch the player off separately, without touching the parent that the crowd shares.
    psm->SetParent();
    events->EndRound(false);
    EXPECT_FALSE(root->activeSelf());
    EXPECT_FALSE(player->activeSelf());
    EXPECT_TRUE(crowdParent->activeInHierarchy());
}

} // namespace
