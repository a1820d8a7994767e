// A shot's landing: the burst, the recruits in the impact box, and the copy's return to the pool.
#include "support/TestEngine.h"

#include "eng/core/Content.h"
#include "eng/motion/ObjectPool.h"
#include "eng/physics/Collider.h"
#include "game/core/GameFlowService.h"
#include "game/core/LevelManager.h"
#include "game/crowd/FriendAi.h"
#include "game/crowd/FriendDistanceController.h"
#include "game/crowd/PlayerFollower.h"
#include "game/gun/Gun.h"
#include "game/gun/ProjectileTrigger.h"
#include "game/player/PlayerMoveState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace {

// The gun aims at a crosshair 5 ahead of the player, on the ground; friends stand around it.
struct Landing : test::EngineFixture, ::testing::Test {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("rs-landing-" + std::to_string(::getpid()));
    eng::AssetRef shot{"templates/shot.json"};
    game::Gun* gun = nullptr;
    game::FriendAi* crowd = nullptr;
    std::map<std::string, int> recruited; // OnFriendTriggered per object name
    std::vector<eng::GameObject*> landings;

    Landing() {
        std::filesystem::create_directories(dir / "templates");
        std::ofstream(dir / "build.json") << R"({"scenes": []})";
        std::ofstream(dir / "templates/shot.json") << R"({"root": {"name": "Shot", "components": [
            {"type": "ProjectileController"}, {"type": "ParabolaFollower", "speed": 12},
            {"type": "ProjectileTrigger", "_explosionParticle": "@burst"},
            {"type": "SphereCollider", "isTrigger": true, "radius": 0.2}],
            "children": [{"id": "burst", "name": "Burst"}]}})";
        eng::Content::setRoot(dir.string());
        eng::SceneLoader::clearCache();
    }
    ~Landing() override { std::filesystem::remove_all(dir); }

    static std::string friendAt(const std::string& id, float x, float z, const std::string& extra = "") {
        return R"({"id": ")" + id + R"(", "name": ")" + id + R"(", "tag": "Friend", "position": [)" +
               std::to_string(x) + ", 0, " + std::to_string(z) + R"(], "components": [
            {"type": "RigidBody", "isKinematic": true}, {"type": "BoxCollider", "isTrigger": true},
            {"type": "Animator", "parameters": [{"name": "Wave"}]}, {"type": "NavAgent"},
            {"type": "PlayerFollower", "_parametrName": ["Wave"]},
            {"type": "FriendDistanceController"})" +
               extra + "]}";
    }

    void SetUp() override {
        load(R"({"objects": [
            {"id": "flow", "components": [{"type": "GameFlowService", "FriendAi": "@crowd"}]},
            {"id": "crowd", "components": [{"type": "FriendAi"}]},
            {"id": "pools", "components": [{"type": "ObjectPool", "initialSize": 0}]},
            {"id": "ground", "tag": "Ground", "position": [0, -0.5, 20], "components": [{"type": "BoxCollider", "size": [10, 1, 60]}]},
            {"id": "player", "position": [0, 0, 0], "components": [{"type": "PathFollower", "followSpeed": 0}], "children": [
                {"id": "gun", "position": [0, 1, 0], "components": [{"type": "Gun", "_forwardSense": 4,
                    "_crosshair": "@cross", "Centre": "@player", "_pathFollower": "@player", "_projectileTemplate": "templates/shot.json",
                    "_spawnpose": "@gun", "_parabola": "@rig", "_parabolaPoints": ["@p0", "@p1", "@p2"],
                    "_damageArea": "@area", "_yRatio": 0.5}]},
                {"id": "cross", "scale": [2, 0.2, 2]}]},
            {"id": "rig", "children": [{"id": "p0"}, {"id": "p1"}, {"id": "p2"}]},
            {"id": "area"},
            )" +
             friendAt("inside", 0.5f, 5) + "," +
             friendAt("twice", -0.5f, 5.5f, R"(, {"type": "BoxCollider", "isTrigger": true, "center": [0, 0.2, 0]})") +
             "," + friendAt("panicking", 0.2f, 4.5f) + "," + friendAt("outside", 3, 5) + R"(,
            {"id": "stray", "tag": "Friend", "position": [0, 0, 5], "components": [{"type": "BoxCollider", "isTrigger": true}]}
        ]})");
        gun = engine.findFirst<game::Gun>();
        crowd = engine.findFirst<game::FriendAi>();
        game::Gun::OnFriendTriggered.subscribe([this](eng::GameObject* o) { ++recruited[o->name]; });
        game::ProjectileTrigger::OnGroundTriggered.subscribe([this](eng::GameObject* o) { landings.push_back(o); });
        frames(1); // first frames: the gun subscribes, friends stand
    }
    // The friend runs to its spot at the edge (its panic run has begun).
    void leaving(const char* id) {
        auto* panic = engine.find(id)->getComponent<game::FriendDistanceController>();
        panic->_once = panic->IsPoseFounded = true;
    }
    game::PlayerFollower* follower(const char* id) { return engine.find(id)->getComponent<game::PlayerFollower>(); }
    // Runs until a shot already in flight lands (or two seconds pass).
    void shootAndLandFlying() {
        for (int i = 0; i < 120 && landings.empty(); ++i) frames(1);
        ASSERT_EQ(landings.size(), 1u) << "the shot never landed";
    }
    // Fires one shot and runs until it lands (or two seconds pass).
    void shootAndLand() {
        size_t before = landings.size();
        game::PlayerMoveState::OnShoot.raise();
        for (int i = 0; i < 120 && landings.size() == before; ++i) frames(1);
        ASSERT_EQ(landings.size(), before + 1) << "the shot never landed";
    }
};

TEST_F(Landing, RecruitsEachFriendColliderInTheBoxAndReturnsTheCopyOnce) {
    leaving("panicking");
    int joinedRuns = 0;
    gun->onFriendsJoined.add([&] { ++joinedRuns; });
    shootAndLand();
    EXPECT_EQ(recruited, (std::map<std::string, int>{{"inside", 1}, {"twice", 2}}));
    EXPECT_EQ(joinedRuns, 1); // once for the landing, however many joined
    EXPECT_TRUE(follower("inside")->IsItFollower());
    EXPECT_TRUE(follower("twice")->IsItFollower());
    EXPECT_FALSE(follower("panicking")->IsItFollower()); // leaving the track: not recruited
    EXPECT_FALSE(follower("outside")->IsItFollower());
    EXPECT_EQ(crowd->AllOfFriends().size(), 3u); // one entry per recruit
    eng::ObjectPool& pool = eng::ObjectPool::get();
    EXPECT_EQ(pool.freeCount(shot), 1);
    eng::GameObject* copy = landings[0];
    EXPECT_FALSE(copy->activeSelf());

    // The burst stays in the world where the shot landed.
    eng::GameObject* burst = engine.find("Burst");
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->transform().parent(), nullptr);
    EXPECT_NEAR(burst->transform().position().y, copy->transform().position().y + 0.5f, 1e-4f);

    // A late second ground contact of the same copy changes nothing.
    auto* ground = engine.find("ground")->getComponent<eng::Collider>();
    copy->getComponent<game::ProjectileTrigger>()->onTriggerEnter(*ground);
    EXPECT_EQ(landings.size(), 1u);
    EXPECT_EQ(pool.freeCount(shot), 1);
    EXPECT_EQ(recruited["inside"], 1);
}

TEST_F(Landing, TheBoxIsAroundTheLatestShotsMarkerWithTheCrosshairAsItIsAtTheLanding) {
    // Friends only where the second shot aims (the steepest pitch puts the crosshair 11.25 ahead).
    engine.find("inside")->transform().setPosition(eng::Vec3(0.5f, 0, 11.25f));
    engine.find("twice")->transform().setPosition(eng::Vec3(-0.5f, 0, 11.5f));
    for (const char* id : {"panicking", "outside", "stray"})
        engine.find(id)->transform().setPosition(eng::Vec3(-4, 0, 30));
    frames(1);
    game::PlayerMoveState::OnShoot.raise(); // at the starting pitch: the marker 5 ahead
    EXPECT_NEAR(engine.find("area")->transform().position().z, 5.0f, 1e-4f);
    gun->UpdateOnFingerDown(-25.0f / game::Gun::kSwipeFrameTime, 0); // pitch -20 -> -45
    game::PlayerMoveState::OnShoot.raise();
    EXPECT_NEAR(engine.find("area")->transform().position().z, 11.25f, 1e-4f);
    shootAndLandFlying();
    // The first to land is the near shot, and it recruits at the second marker.
    EXPECT_LT(landings[0]->transform().position().z, 8.0f);
    EXPECT_EQ(recruited, (std::map<std::string, int>{{"inside", 1}, {"twice", 2}}));
}

TEST_F(Landing, ACrosshairGrownDuringTheFlightGrowsTheBox) {
    // "outside" stands 2.5 to the side of the marker: beyond the crosshair's half width of 1 at the
    // shot, within the 3.5 it has when the shot lands.
    engine.find("panicking")->transform().setPosition(eng::Vec3(-4, 0, 30));
    engine.find("outside")->transform().setPosition(eng::Vec3(2.5f, 0, 5));
    frames(1);
    game::PlayerMoveState::OnShoot.raise();
    engine.find("cross")->transform().setLocalScale(eng::Vec3(7, 0.2f, 7));
    shootAndLandFlying();
    EXPECT_EQ(recruited.count("outside"), 1u);
}

TEST_F(Landing, ALandingThatMakesNobodyJoinRunsNoJoinActions) {
    // Everyone in the box already follows (or is leaving): the recruit sound has nothing to mark.
    follower("inside")->setIsItFollower(true);
    follower("twice")->setIsItFollower(true);
    leaving("panicking");
    int joinedRuns = 0;
    gun->onFriendsJoined.add([&] { ++joinedRuns; });
    shootAndLand();
    EXPECT_FALSE(recruited.empty()); // they were hit
    EXPECT_EQ(joinedRuns, 0);
}

TEST_F(Landing, OnlyTheGroundLandsAShotAndAReusedCopyLandsAgain) {
    // Friends away from the aim: the landing recruits nobody and still returns the copy.
    for (const char* id : {"inside", "twice", "panicking", "stray"})
        engine.find(id)->transform().setPosition(eng::Vec3(-4, 0, 30));
    frames(1);
    game::PlayerMoveState::OnShoot.raise();
    eng::GameObject* copy = nullptr;
    std::vector<game::ProjectileTrigger*> triggers;
    engine.findAll(triggers);
    ASSERT_EQ(triggers.size(), 1u);
    copy = &triggers[0]->gameObject();
    // Touching something that is not the ground: the shot keeps flying.
    triggers[0]->onTriggerEnter(*engine.find("stray")->getComponent<eng::Collider>());
    EXPECT_TRUE(landings.empty());
    EXPECT_FALSE(triggers[0]->landed());
    for (int i = 0; i < 120 && landings.empty(); ++i) frames(1);
    ASSERT_EQ(landings.size(), 1u);
    EXPECT_TRUE(recruited.empty());
    EXPECT_FALSE(copy->activeSelf());
    EXPECT_TRUE(triggers[0]->landed());

    shootAndLand();
    EXPECT_EQ(landings[1], copy); // the same copy flew again
    EXPECT_EQ(eng::ObjectPool::get().copyCount(shot), 1);
}

} // namespace
