// Friends joining and following, the crowd registry, the finish and the crowd's jump, the panic dodge.
#include "support/TestEngine.h"

#include "eng/anim/Animator.h"
#include "eng/core/Log.h"
#include "eng/core/Random.h"
#include "eng/motion/ParabolaFollower.h"
#include "eng/nav/NavAgent.h"
#include "eng/nav/NavObstacle.h"
#include "eng/physics/Collider.h"
#include "eng/physics/RigidBody.h"
#include "game/core/GameFlowService.h"
#include "game/core/LevelManager.h"
#include "game/crowd/CheckDistanceFromWood.h"
#include "game/crowd/FriendAi.h"
#include "game/crowd/FriendDistanceController.h"
#include "game/crowd/PlayerFollower.h"
#include "game/crowd/TrigerFriend.h"
#include "game/finale/PostLevel.h"
#include "game/finale/WoodTrigger.h"
#include "game/gun/Gun.h"
#include "game/player/PlayerStateMachine.h"
#include "game/track/PathController.h"
#include "game/ui/UiManager.h"
#include "eng/ui/Text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::string friendJson(const std::string& id, float x, float z) {
    return R"({"id": ")" + id + R"(", "name": ")" + id + R"(", "tag": "Friend", "position": [)" + std::to_string(x) +
           ", 0, " + std::to_string(z) + R"(], "components": [
        {"type": "RigidBody", "isKinematic": true, "useGravity": false},
        {"type": "BoxCollider", "isTrigger": true},
        {"type": "Animator", "parameters": [{"name": "Wave"}]},
        {"type": "NavAgent"}, {"type": "NavObstacle"},
        {"type": "PlayerFollower", "_parametrName": ["Wave"], "_rb": "@)" +
           id + R"(", "_boxcollider": "@)" + id + R"(", "_cube": "@)" + id +
           R"(Cube", "_CubeForControlDistanceOFFriends": "@)" + id + R"(Ctrl"},
        {"type": "TrigerFriend"},
        {"type": "FriendDistanceController", "_limitOfPlatforms": [1.8, -1.8], "_selectedLayer": ["Blocked"],
         "_forceAmountX": 4, "_collider": ["@)" +
           id + R"("]}],
      "children": [
        {"id": ")" +
           id + R"(Cube", "name": ")" + id +
           R"(Cube", "active": false, "components": [{"type": "BoxCollider", "isTrigger": true}]},
        {"id": ")" +
           id + R"(Ctrl", "name": ")" + id + R"(Ctrl", "active": false}]})";
}

// The player runs at z 0 with the gun 1 above; the crowd parent rides under the player root; the
// jump target sits 20 ahead and 2 up. Friends: "a" ahead at x 0.5, "b" ahead at x -1, "far" well ahead.
struct Crowd : test::EngineFixture, ::testing::Test {
    eng::LogCapture quiet; // the gun here has no crosshair or projectile and says so
    game::GameFlowService* flow = nullptr;
    game::FriendAi* registry = nullptr;
    game::Gun* gun = nullptr;
    eng::GameObject *player = nullptr, *crowd = nullptr;

    Crowd() { eng::Layers::setName(9, "Blocked"); }
    ~Crowd() override { eng::Layers::reset(); }

    void SetUp() override {
        load(R"({"objects": [
            {"id": "flow", "components": [{"type": "GameFlowService", "FriendAi": "@crowdAi"}]},
            {"id": "crowdAi", "components": [{"type": "FriendAi", "_parent": "@crowd", "parabolaRoot": "@jumpRig",
                "_parabolaPoints": ["@j0", "@j1", "@j2"], "_target": "@jumpTarget"}]},
            {"id": "jumpRig", "children": [{"id": "j0"}, {"id": "j1"}, {"id": "j2"}]},
            {"id": "jumpTarget", "position": [1, 2, 20]},
            {"id": "playerRoot", "components": [{"type": "PathFollower", "followSpeed": 5, "enabled": false}], "children": [
                {"id": "player"},
                {"id": "gun", "position": [0, 1, 0], "components": [{"type": "Gun", "_pathFollower": "@playerRoot"}]},
                {"id": "crowd", "components": [{"type": "ParabolaFollower", "speed": 10},
                    {"type": "CheckDistanceFromWood", "_target": "@jumpTarget"}]}]},
            )" +
             friendJson("a", 0.5f, 6) + "," + friendJson("b", -1, 8) + "," + friendJson("far", 0.2f, 40) + R"(
        ]})");
        flow = engine.findFirst<game::GameFlowService>();
        registry = engine.findFirst<game::FriendAi>();
        gun = engine.findFirst<game::Gun>();
        player = engine.find("player");
        crowd = engine.find("crowd");
        auto* state = player->addComponent<game::PlayerStateMachine>();
        flow->PlayerStateMachine = eng::Ref<game::PlayerStateMachine>(state);
        for (const char* id : {"a", "b", "far"}) {
            eng::GameObject* f = engine.find(id);
            known[id] = f;
            for (eng::Transform* c : f->transform().children()) known[c->gameObject().name] = &c->gameObject();
        }
        frames(1);
    }
    std::map<std::string, eng::GameObject*> known; // found while active: find() skips inactive objects
    eng::GameObject* obj(const char* id) {
        auto it = known.find(id);
        if (it != known.end()) return it->second;
        eng::GameObject* o = engine.find(id);
        if (o) known[id] = o;
        return o;
    }
    game::PlayerFollower* follower(const char* id) { return obj(id)->getComponent<game::PlayerFollower>(); }
    eng::Animator* anim(const char* id) { return obj(id)->getComponent<eng::Animator>(); }
    eng::NavAgent* agent(const char* id) { return obj(id)->getComponent<eng::NavAgent>(); }
    game::FriendDistanceController* panic(const char* id) {
        return obj(id)->getComponent<game::FriendDistanceController>();
    }
    // The finale controller that counts the crowd and a HUD stand-in with the friend counter, so
    // that joining and knock-outs really count.
    game::PostLevel* counter = nullptr;
    eng::Text* hudCount = nullptr;
    void withCounters() {
        auto roots = load(R"({"objects": [{"id": "finale", "components": [{"type": "PostLevel"}]},
            {"id": "hud", "components": [{"type": "UiManager", "txtCollectibleFriend": "@hudCount:Text"}],
             "children": [{"id": "hudCount", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "0"}]}]}]})");
        counter = roots[0]->getComponent<game::PostLevel>();
        flow->PostLevel = eng::Ref<game::PostLevel>(counter);
        flow->UiManager = eng::Ref<game::UiManager>(roots[1]->getComponent<game::UiManager>());
        hudCount = roots[1]->transform().child(0)->gameObject().getComponent<eng::Text>();
    }
    void hitObstacle(const char* id) {
        eng::GameObject* o = engine.createObject("Hammer");
        o->tag = "Obstacle";
        auto* c = o->addComponent<eng::BoxCollider>();
        obj(id)->getComponent<game::TrigerFriend>()->onTriggerEnter(*c);
    }
};

TEST_F(Crowd, AStandingFriendShowsItsStartPoseAndWaits) {
    EXPECT_TRUE(anim("a")->getBool("Wave"));
    EXPECT_EQ(follower("a")->_choosedString, "Wave");
    EXPECT_FALSE(follower("a")->enabled());
    EXPECT_EQ(follower("a")->target.get(), &gun->gameObject());
    EXPECT_FLOAT_EQ(agent("a")->speed, 5.4f); // the run's speed + 0.4
}

TEST_F(Crowd, TheLaneStaysWithinTheTrack) {
    struct Case {
        float gunX, low, high;
    };
    for (const Case& c :
         {Case{2, 1, 1}, Case{-2, -1.35f, -2.0f + 0.8f}, Case{0, -0.8f, 0.8f}, Case{0.5f, 0.5f - 0.8f, 1}}) {
        gun->transform().setPosition(eng::Vec3(c.gunX, 1, 0));
        bool sawLow = false, sawHigh = false;
        for (int i = 0; i < 16; ++i) {
            follower("a")->StartFollowingUs();
            float xx = follower("a")->xx;
            EXPECT_TRUE(xx == c.low || xx == c.high) << "gun at " << c.gunX << " gave lane " << xx;
            sawLow |= xx == c.low;
            sawHigh |= xx == c.high;
        }
        EXPECT_TRUE(sawLow && sawHigh) << "gun at " << c.gunX;
    }
}

TEST_F(Crowd, AHitFriendJoinsOnceButIsRegisteredAtEveryHit) {
    follower("a")->StartFollowingUs();
    EXPECT_TRUE(follower("a")->IsItFollower());
    EXPECT_TRUE(follower("a")->IsItInStartFollowing());
    EXPECT_TRUE(follower("a")->enabled());
    EXPECT_FALSE(anim("a")->getBool("Wave"));
    EXPECT_TRUE(anim("a")->getBool("Run"));
    follower("a")->StartFollowingUs();
    follower("b")->StartFollowingUs();
    ASSERT_EQ(registry->AllOfFriends().size(), 3u);
    auto* bodyA = obj("a")->getComponent<eng::RigidBody>();
    EXPECT_EQ(registry->AllOfFriends()[0].get(), bodyA);
    EXPECT_EQ(registry->AllOfFriends()[1].get(), bodyA);

    // Removing takes one entry; a friend that is not registered changes nothing.
    registry->RemoveFromList(obj("far"));
    EXPECT_EQ(registry->AllOfFriends().size(), 3u);
    registry->RemoveFromList(obj("a"));
    ASSERT_EQ(registry->AllOfFriends().size(), 2u);
    EXPECT_EQ(registry->AllOfFriends()[0].get(), bodyA);
}

TEST_F(Crowd, ACatchingUpFriendRunsBehindTheCharacterThenAfterTheGun) {
    follower("a")->StartFollowingUs();
    float lane = follower("a")->xx;
    frames(1);
    EXPECT_FALSE(panic("a")->enabled());
    eng::Vec3 dest = agent("a")->destination();
    EXPECT_FLOAT_EQ(dest.x, lane);
    EXPECT_FLOAT_EQ(dest.z, -1.5f); // 1.5 behind the gun's parent
    EXPECT_TRUE(follower("a")->IsItInStartFollowing());
    EXPECT_TRUE(obj("a")->getComponent<eng::NavObstacle>()->enabled());

    // At the catch-up point: the friend's obstacle goes and it follows the gun from then on.
    obj("a")->transform().setPosition(eng::Vec3(lane, 0, -1.5f));
    frames(1);
    EXPECT_FALSE(follower("a")->IsItInStartFollowing());
    EXPECT_FALSE(obj("a")->getComponent<eng::NavObstacle>()->enabled());
    gun->transform().setPosition(eng::Vec3(0.4f, 1, 3));
    frames(1);
    EXPECT_EQ(agent("a")->destination(), eng::Vec3(0.4f, 1, 3));
}

TEST_F(Crowd, AnObstacleKnocksAFriendOutAndTakesOneRegistryEntry) {
    follower("a")->StartFollowingUs();
    follower("a")->StartFollowingUs();
    hitObstacle("a");
    EXPECT_FALSE(obj("a")->activeSelf());
    EXPECT_FALSE(follower("a")->IsItFollower());
    EXPECT_EQ(registry->AllOfFriends().size(), 1u); // the second registration outlives it
    // A standing friend just vanishes.
    hitObstacle("b");
    EXPECT_FALSE(obj("b")->activeSelf());
    EXPECT_FALSE(follower("b")->IsItFollower());
    EXPECT_EQ(registry->AllOfFriends().size(), 1u);
}

TEST_F(Crowd, TheCrowdCountJoinsOnceAndKnockOutsTakeOnlyFollowers) {
    withCounters();
    follower("a")->StartFollowingUs();
    follower("a")->StartFollowingUs(); // hit twice: one friend
    EXPECT_EQ(counter->FriendCount(), 1.0f);
    EXPECT_EQ(hudCount->text, "1");
    follower("b")->StartFollowingUs();
    EXPECT_EQ(counter->FriendCount(), 2.0f);
    EXPECT_EQ(hudCount->text, "2");
    // A standing friend knocked out was never counted.
    hitObstacle("far");
    EXPECT_FALSE(obj("far")->activeSelf());
    EXPECT_EQ(counter->FriendCount(), 2.0f);
    EXPECT_EQ(hudCount->text, "2");
    // A follower knocked out takes the count and the HUD down by one.
    hitObstacle("a");
    EXPECT_EQ(counter->FriendCount(), 1.0f);
    EXPECT_EQ(hudCount->text, "1");
    // Knocked out again (a second contact in the same step): nothing more.
    obj("a")->setActive(true);
    hitObstacle("a");
    EXPECT_EQ(counter->FriendCount(), 1.0f);
}

TEST_F(Crowd, AStandingFriendKnockedOutLeavesTheCountAtZero) {
    withCounters();
    hitObstacle("b");
    EXPECT_EQ(counter->FriendCount(), 0.0f);
    EXPECT_EQ(hudCount->text, "0");
}

TEST_F(Crowd, TouchingTheWoodMakesTheCubeSolid) {
    obj("aCube")->setActive(true);
    auto* cube = obj("aCube")->getComponent<eng::Collider>();
    ASSERT_TRUE(cube->isTrigger);
    eng::GameObject* wood = engine.createObject("Wood");
    wood->tag = "Wood";
    obj("a")->getComponent<game::TrigerFriend>()->onTriggerEnter(*wood->addComponent<eng::BoxCollider>());
    EXPECT_FALSE(cube->isTrigger);
    EXPECT_TRUE(obj("a")->activeSelf());
}

TEST_F(Crowd, TheJumpAimsItsRigAtTheTargetWithTheApexAtHeightFour) {
    registry->Jump();
    eng::Vec3 p0 = crowd->transform().position();
    eng::Vec3 p2(1, 2, 20);
    float d = glm::length(p2 - p0);
    EXPECT_EQ(obj("j0")->transform().position(), p0);
    EXPECT_EQ(obj("j2")->transform().position(), p2);
    eng::Vec3 apex = obj("j1")->transform().position();
    EXPECT_FLOAT_EQ(apex.x, 0.5f);
    EXPECT_FLOAT_EQ(apex.y, 4.0f);
    EXPECT_NEAR(apex.z, p0.z + d * 0.5f, 1e-5f);
    auto* flight = crowd->getComponent<eng::ParabolaFollower>();
    EXPECT_TRUE(flight->flying());
    EXPECT_EQ(flight->rigRoot.get(), obj("jumpRig"));
}

TEST_F(Crowd, TheApexIsAtTheWorldHeightFourEvenFromACrowdAboveIt) {
    // The crowd parent rides 6 up (under a raised player root): the apex is the height 4 itself,
    // not 4 above the start.
    obj("playerRoot")->transform().setPosition(eng::Vec3(0, 6, 2));
    registry->Jump();
    EXPECT_FLOAT_EQ(crowd->transform().position().y, 6.0f);
    EXPECT_FLOAT_EQ(obj("j0")->transform().position().y, 6.0f);
    EXPECT_FLOAT_EQ(obj("j1")->transform().position().y, 4.0f);
}

TEST_F(Crowd, TheCatchUpPointIsBehindTheGunsParentNotTheGun) {
    // The gun sits 2 ahead of and 1 above its parent, which stands at z 3.
    obj("playerRoot")->transform().setPosition(eng::Vec3(0, 0, 3));
    gun->transform().setLocalPosition(eng::Vec3(0.3f, 1, 2));
    follower("a")->StartFollowingUs();
    const float lane = follower("a")->xx;
    frames(1);
    EXPECT_EQ(agent("a")->destination(), eng::Vec3(lane, 0, 1.5f)); // 1.5 behind the parent, at its height
}

TEST_F(Crowd, TheJumpTakesTheFinalesShiftFirstAndAimsAtTheShiftedPoint) {
    eng::GameObject* finale = engine.createObject("Finale");
    auto* post = finale->addComponent<game::PostLevel>();
    post->_jumptarget = eng::Ref<eng::GameObject>(obj("jumpTarget"));
    flow->PostLevel = eng::Ref<game::PostLevel>(post);
    // A small crowd lands one unit nearer; the shift happens once however often the jump is called.
    registry->Jump();
    registry->Jump();
    EXPECT_EQ(obj("jumpTarget")->transform().position(), eng::Vec3(1, 2, 19));
    EXPECT_EQ(obj("j2")->transform().position(), eng::Vec3(1, 2, 19));
    frames(150);
    EXPECT_NEAR(glm::length(crowd->transform().position() - eng::Vec3(1, 2, 19)), 0.0f, 1e-3f);
    EXPECT_FALSE(crowd->getComponent<game::CheckDistanceFromWood>()->enabled()); // the arrival fired
}

TEST_F(Crowd, AtTheFinishFollowersRideTheCrowdParentAndEveryAgentStops) {
    follower("a")->StartFollowingUs();
    frames(1);
    game::PathController::OnFinish.raise();
    const float behind = obj("a")->transform().position().z - crowd->transform().position().z;
    float behindAtArrival = 0;
    game::CheckDistanceFromWood::OnCrowdParentReachedTarget.subscribe(
        [&] { behindAtArrival = obj("a")->transform().position().z - crowd->transform().position().z; });
    // The follower: attached, cube switched on, jumping; its agent and steps stop.
    EXPECT_EQ(obj("a")->transform().parent(), &crowd->transform());
    EXPECT_TRUE(obj("aCube")->activeSelf());
    EXPECT_TRUE(obj("aCtrl")->activeSelf());
    EXPECT_TRUE(anim("a")->getBool("Jump"));
    EXPECT_FALSE(anim("a")->getBool("Run"));
    EXPECT_FALSE(agent("a")->enabled());
    EXPECT_FALSE(follower("a")->enabled());
    // A standing friend stays put but loses its agent too.
    EXPECT_EQ(obj("b")->transform().parent(), nullptr);
    EXPECT_FALSE(anim("b")->getBool("Jump"));
    EXPECT_FALSE(agent("b")->enabled());
    EXPECT_FALSE(obj("bCube")->activeSelf());
    // The crowd parent left the player root and flies to the target with its riders.
    EXPECT_EQ(crowd->transform().parent(), nullptr);
    frames(150);
    EXPECT_NEAR(glm::length(crowd->transform().position() - eng::Vec3(1, 2, 20)), 0.0f, 1e-3f);
    EXPECT_NEAR(behindAtArrival, behind, 1e-3f); // carried along all the way
    EXPECT_FALSE(crowd->getComponent<game::CheckDistanceFromWood>()->enabled()); // arrived
    // Arrival: every friend, standing or not, goes over to physics.
    for (const char* id : {"a", "b", "far"}) {
        EXPECT_FALSE(obj(id)->getComponent<eng::RigidBody>()->isKinematic) << id;
        // Physics takes over from rest, not with the jump's speed.
        EXPECT_LT(glm::length(obj(id)->getComponent<eng::RigidBody>()->velocity()), 1e-3f) << id;
        EXPECT_FALSE(obj(id)->getComponent<eng::BoxCollider>()->enabled()) << id;
    }
}

// The solid box (a child of its own, as in the content) is off while friends stand and run, on
// for the followers from the finish, off again when the crowd drops onto the lever.
TEST_F(Crowd, TheSolidBoxIsOnFromTheFinishToTheDropForFollowersOnly) {
    std::map<std::string, eng::BoxCollider*> solid;
    for (const char* id : {"a", "b"}) {
        eng::GameObject* child = engine.createObject(std::string(id) + "Solid", obj(id));
        solid[id] = child->addComponent<eng::BoxCollider>();
        solid[id]->setEnabled(false);
        follower(id)->_boxcollider = eng::Ref<eng::Collider>(solid[id]);
    }
    follower("a")->StartFollowingUs();
    frames(30);
    EXPECT_FALSE(solid["a"]->enabled());
    game::PathController::OnFinish.raise();
    EXPECT_TRUE(solid["a"]->enabled());
    EXPECT_FALSE(solid["b"]->enabled()); // standing on the road: nothing to land on the lever
    game::CheckDistanceFromWood::OnCrowdParentReachedTarget.raise();
    EXPECT_FALSE(solid["a"]->enabled());
    EXPECT_FALSE(solid["b"]->enabled());
}

TEST_F(Crowd, TheLeverSetsFollowersDancingAndKinematicAgainAfterTheSwing) {
    follower("a")->setIsItFollower(true);
    game::CheckDistanceFromWood::OnCrowdParentReachedTarget.raise();
    obj("a")->transform().setEulerAngles(eng::Vec3(20, 70, 0));
    game::WoodTrigger::OnWoodTriggered.raise();
    EXPECT_TRUE(anim("a")->getBool("Dance"));
    EXPECT_FALSE(anim("a")->getBool("Run"));
    EXPECT_FALSE(anim("b")->getBool("Dance"));
    auto* body = obj("a")->getComponent<eng::RigidBody>();
    frames(80); // 0.5 + 1 s is 90 frames
    EXPECT_FALSE(body->isKinematic);
    frames(12);
    EXPECT_TRUE(body->isKinematic);
    EXPECT_NEAR(glm::length(obj("a")->transform().forward() - eng::Vec3(0, 0, 1)), 0.0f, 1e-4f);
    EXPECT_FALSE(obj("b")->getComponent<eng::RigidBody>()->isKinematic);
}

// --- Panic -------------------------------------------------------------------------------------

TEST_F(Crowd, ThePanicRunsToTheNearerEdgeAndHalfwayGoesToTheMinusSide) {
    struct Case {
        float x, edge;
        bool right;
    };
    for (const Case& c : {Case{0.5f, 1.8f, true}, Case{-0.2f, -1.8f, false}, Case{0, -1.8f, false}}) {
        eng::GameObject* f = obj("far");
        f->transform().setPosition(eng::Vec3(c.x, 0, 40));
        auto* p = panic("far");
        p->right = p->left = false;
        p->onFirstFrame();
        EXPECT_FLOAT_EQ(p->_choosedx, c.edge) << c.x;
        EXPECT_EQ(p->right, c.right) << c.x;
        EXPECT_EQ(p->left, !c.right) << c.x;
        EXPECT_FLOAT_EQ(p->_currentForce, c.right ? 4.0f : -4.0f) << c.x;
    }
}

TEST_F(Crowd, TheCharacterComingWithinOneStartsThePanicOnceAndTheFriendRunsSideways) {
    player->transform().setPosition(eng::Vec3(0, 0, 4.9f)); // "a" stands at z 6, 1.1 ahead
    frames(1);
    EXPECT_FALSE(panic("a")->panicStarted());
    player->transform().setPosition(eng::Vec3(0, 0, 5.1f));
    frames(1);
    auto* p = panic("a");
    ASSERT_TRUE(p->panicStarted());
    ASSERT_TRUE(p->IsPoseFounded);
    EXPECT_EQ(p->_choosedPath, eng::Vec3(1.8f, 0, 6)); // its own spot was free
    EXPECT_EQ(agent("a")->destination(), p->_choosedPath);
    EXPECT_FLOAT_EQ(agent("a")->stoppingDistance, 0.0f);
    EXPECT_TRUE(agent("a")->enabled());
    EXPECT_TRUE(anim("a")->getBool("PanicRun"));
    EXPECT_FALSE(anim("a")->getBool("Wave"));
    EXPECT_FALSE(obj("a")->getComponent<eng::BoxCollider>()->enabled());
    EXPECT_NEAR(glm::length(obj("a")->transform().forward() - eng::Vec3(1, 0, 0)), 0.0f, 1e-4f);
    // A panicking friend can no longer be recruited.
    follower("a")->StartFollowingUs();
    EXPECT_FALSE(follower("a")->IsItFollower());
    EXPECT_TRUE(registry->AllOfFriends().empty());

    // At the edge: the dive, then the friend is gone a second later.
    obj("a")->transform().setPosition(eng::Vec3(1.75f, 0, 6));
    frames(1);
    EXPECT_FALSE(agent("a")->enabled());
    EXPECT_TRUE(anim("a")->getBool("Dive"));
    auto* body = obj("a")->getComponent<eng::RigidBody>();
    EXPECT_FALSE(body->isKinematic);
    EXPECT_NEAR(body->velocity().x, 4.0f, 1e-3f);
    frames(50);
    EXPECT_TRUE(obj("a")->activeSelf());
    frames(15);
    EXPECT_FALSE(obj("a")->activeSelf());
}

TEST_F(Crowd, TheSearchWalksForwardPastTakenSpotsAndGivesUpAtItsCap) {
    auto block = [&](float x, float z, float length) {
        eng::GameObject* o = engine.createObject("Block");
        o->layer = 9;
        o->transform().setPosition(eng::Vec3(x, 0, z));
        o->addComponent<eng::BoxCollider>()->setSize(eng::Vec3(0.4f, 1, length));
    };
    block(-1.8f, 8, 1.2f); // covers the spots at z 8 and 9 ahead of "b" (z 8, nearer the -x edge)
    frames(1);
    player->transform().setPosition(eng::Vec3(0, 0, 7.5f));
    frames(1);
    ASSERT_TRUE(panic("b")->IsPoseFounded);
    EXPECT_EQ(panic("b")->_choosedPath, eng::Vec3(-1.8f, 0, 10));
    EXPECT_FLOAT_EQ(panic("b")->i, 0.0f);

    // The whole +x edge ahead of "far" (z 40) is taken: it stays where it is, idle, and says so.
    block(1.8f, 70, 61);
    frames(1);
    eng::LogCapture log;
    player->transform().setPosition(eng::Vec3(0, 0, 39.5f));
    frames(2);
    auto* p = panic("far");
    EXPECT_TRUE(p->panicStarted());
    EXPECT_FALSE(p->IsPoseFounded);
    EXPECT_TRUE(anim("far")->getBool("Wave"));
    EXPECT_TRUE(obj("far")->getComponent<eng::BoxCollider>()->enabled());
    EXPECT_TRUE(log.contains(eng::LogLevel::Warning, "no free spot"));
    EXPECT_EQ(obj("far")->transform().position(), eng::Vec3(0.2f, 0, 40));
    // It stays on the track, idle: a shot can still recruit it.
    EXPECT_FALSE(p->leavingTrack());
    follower("far")->StartFollowingUs();
    EXPECT_TRUE(follower("far")->IsItFollower());
}

TEST_F(Crowd, TheSearchStopsAtTheFinish) {
    eng::GameObject* node = engine.createObject("FinishNode");
    node->transform().setPosition(eng::Vec3(0, 0, 44));
    eng::GameObject* track = engine.createObject("Track");
    auto* path = track->addComponent<game::PathController>();
    path->setEnabled(false); // only its finish node matters here
    path->_node = eng::Ref<eng::GameObject>(node);
    // The +x edge is taken from z 39.6 to 45.4: the first free spot (z 46) lies past the finish.
    eng::GameObject* wall = engine.createObject("Block");
    wall->layer = 9;
    wall->transform().setPosition(eng::Vec3(1.8f, 0, 42.5f));
    wall->addComponent<eng::BoxCollider>()->setSize(eng::Vec3(0.4f, 1, 5.8f));
    frames(1);
    player->transform().setPosition(eng::Vec3(0, 0, 39.5f));
    frames(1);
    EXPECT_TRUE(panic("far")->panicStarted());
    EXPECT_FALSE(panic("far")->IsPoseFounded);
    // Without the finish in the way the same edge yields that spot.
    path->_node.reset();
    node->transform().setPosition(eng::Vec3(0, 0, 90));
    panic("far")->_once = false;
    frames(1);
    ASSERT_TRUE(panic("far")->IsPoseFounded);
    EXPECT_EQ(panic("far")->_choosedPath, eng::Vec3(1.8f, 0, 46));
}

TEST_F(Crowd, AJoinedFriendNeverPanics) {
    follower("a")->StartFollowingUs();
    frames(1);
    player->transform().setPosition(eng::Vec3(0, 0, 6));
    frames(2);
    EXPECT_FALSE(panic("a")->panicStarted());
}

} // namespace
