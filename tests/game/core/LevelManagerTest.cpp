// Stage set-up by the saved level, and the level restart.
#include "support/TestEngine.h"

#include "eng/core/DevCommands.h"
#include "eng/core/Log.h"
#include "eng/input/Input.h"
#include "eng/input/TouchGestures.h"
#include "eng/motion/PathFollower.h"
#include "eng/render/Camera.h"
#include "eng/render/RenderScene.h"
#include "eng/render/RenderSettings.h"
#include "eng/ui/Canvas.h"
#include "game/core/FxService.h"
#include "eng/prefs/PrefStore.h"
#include "engine/prefs/Scratch.h"
#include "game/core/GameFlowService.h"
#include "game/core/LevelManager.h"
#include "game/core/SaveData.h"
#include "game/crowd/CheckDistanceFromWood.h"
#include "game/finale/WoodTrigger.h"
#include "game/gun/Gun.h"
#include "game/gun/GunBooster.h"
#include "game/gun/ProjectileTrigger.h"
#include "game/player/InputController.h"
#include "game/player/PlayerMoveState.h"
#include "game/player/PlayerStateMachine.h"
#include "game/track/PathController.h"

#include <gtest/gtest.h>

namespace {

// Three stages, two backgrounds, two fog colours; the scene of the gameplay level.
std::string levelScene(bool videoMode = false, int desired = 0, const std::string& speeds = "[4, 5, 6]") {
    // The order of the objects is part of the contract: load returns the roots in this order, so
    // save is 0, s0 to s2 are 1 to 3, bg0 and bg1 are 4 and 5, and the chooser is 6. The index
    // helpers below and the Escape test count on it. Stages, backgrounds and chooser all start
    // inactive, so one found active was switched on after loading.
    return R"({"objects": [
        {"id": "save", "components": [{"type": "SaveData", "_levelsCount": 3}]},
        {"id": "s0", "active": false}, {"id": "s1", "active": false}, {"id": "s2", "active": false},
        {"id": "bg0", "active": false}, {"id": "bg1", "active": false},
        {"id": "chooser", "active": false},
        {"id": "levels", "components": [{"type": "LevelManager", "VideoMode": )" +
           std::string(videoMode ? "true" : "false") + R"(, "desiredStage": )" + std::to_string(desired) +
           R"(, "_followSpeed": )" + speeds + R"(, "_stage": ["@s0", "@s1", "@s2"],
            "color": ["#102030ff", "#405060ff"], "_background": ["@bg0", "@bg1"],
            "_chooseStagePAge": "@chooser"}]}]})";
}

// Gives each test an in-memory store, empty event channels and a player rig that outlives scene
// loads. A test sets the level and loads a scene through start, then reads the result from roots,
// the store and the follower.
struct Levels : test::EngineFixture, ::testing::Test {
    test::ScratchDir dir;
    eng::PrefStore& store = eng::PrefStore::get();
    eng::PathFollower* follower = nullptr;
    std::vector<eng::GameObject*> roots;

    Levels() {
        store.openInMemory();
        // The registry and the player's gun with its path follower, kept across loads.
        eng::GameObject* flowObject = engine.createObject("Flow");
        // Restart replaces the scene, and follower is a raw pointer into this object's child, so
        // the rig has to survive every load.
        flowObject->keepAcrossLoads();
        auto* flow = flowObject->addComponent<game::GameFlowService>();
        eng::GameObject* player = engine.createObject("Player", flowObject);
        auto* gun = player->addComponent<game::Gun>();
        follower = player->addComponent<eng::PathFollower>();
        follower->setEnabled(false);
        // These references form the chain from the registry through the state machine and the gun
        // to the path follower whose followSpeed the tests read. With a link left out, the level's
        // speed has no registered way to reach it.
        gun->_pathFollower = eng::Ref<eng::PathFollower>(follower);
        auto* psm = player->addComponent<game::PlayerStateMachine>();
        psm->Gun = eng::Ref<game::Gun>(gun);
        flow->PlayerStateMachine = eng::Ref<game::PlayerStateMachine>(psm);
        auto* input = engine.createObject("Input", flowObject)->addComponent<game::InputController>();
        flow->InputController = eng::Ref<game::InputController>(input);
        // The restart test expects exactly one gesture handler after a frame, so a leftover from
        // an earlier test would spoil its count.
        eng::TouchGestures::clear();
        clearChannels();
    }
    ~Levels() override {
        // The channels are static and the tests subscribe lambdas that capture locals by
        // reference. Those locals are dead by now, so a handler left behind would write to a stale
        // stack address at the next raise.
        clearChannels();
        eng::TouchGestures::clear();
        store.openInMemory();
    }
    static void clearChannels() {
        game::PathController::OnBeforeFinish.clear();
        game::PathController::OnFinish.clear();
        game::CheckDistanceFromWood::OnCrowdParentReachedTarget.clear();
        game::WoodTrigger::OnWoodTriggered.clear();
        game::ProjectileTrigger::OnGroundTriggered.clear();
        game::PlayerMoveState::OnShoot.clear();
        game::Gun::OnFriendTriggered.clear();
        game::GunBooster::OnRageMode.clear();
    }
    // The level has to be stored before the load, because the scene is set up from it while
    // loading.
    void start(int level, const std::string& scene) {
        store.set("Level", level);
        roots = load(scene);
    }
    eng::GameObject* byName(int i) { return roots[static_cast<size_t>(i)]; }
    // Zero-based stage index, shifted by one to skip the save object. It fits scenes from
    // levelScene only; the fog test has another layout and indexes roots itself.
    bool stageActive(int i) { return roots[1 + static_cast<size_t>(i)]->activeSelf(); }
    bool backgroundActive(int i) { return roots[4 + static_cast<size_t>(i)]->activeSelf(); }
    // Looked up anew on each call, since a restart destroys the manager and creates another.
    game::LevelManager* manager() { return engine.findFirst<game::LevelManager>(); }
    // Scene 1 of a build list is the level scene, written to the scratch folder.
    void buildList(const std::string& scene) {
        // The empty loader only fills index 0, so that the gameplay scene gets index 1, the one
        // the restart test expects to be active.
        test::writeFile(dir / "loader.json", R"({"objects": []})");
        test::writeFile(dir / "gameplay.json", scene);
        engine.setBuildList({dir / "loader.json", dir / "gameplay.json"});
    }
};

TEST_F(Levels, StageBackgroundAndSpeedFollowTheSavedLevel) {
    struct Case {
        int level;
        int stage;
        int background;
        float speed;
    };
    // Levels count from 1 and lists from 0. Stage and speed use level - 1, while the background is
    // level % 2: level 1 gives bg1, level 2 gives bg0 and level 3 gives bg1 again.
    for (const Case& c : {Case{1, 0, 1, 4}, Case{2, 1, 0, 5}, Case{3, 2, 1, 6}}) {
        start(c.level, levelScene());
        for (int i = 0; i < 3; ++i) EXPECT_EQ(stageActive(i), i == c.stage) << "level " << c.level << " stage " << i;
        for (int i = 0; i < 2; ++i) EXPECT_EQ(backgroundActive(i), i == c.background) << "level " << c.level;
        EXPECT_EQ(manager()->stageNum, c.stage);
        EXPECT_FLOAT_EQ(follower->followSpeed, c.speed);
        // SaveData stays across loads and its first instance wins, so without this the next case
        // would run with the previous case's save object.
        for (auto* r : roots) engine.destroy(r);
        frames(1);
    }
}

TEST_F(Levels, AFinishAfterARepairAdvancesFromTheRepairedLevel) {
    // Three stages and three levels: a saved 5 plays stage 2 (level 2) and a win stores 3.
    start(5, levelScene());
    // The repair wraps around the count: (5 - 1) % 3 + 1 = 2, which is stage index 1.
    EXPECT_TRUE(stageActive(1));
    ASSERT_EQ(store.get("Level"), 2);
    // Finishing reads the stored level. Had the 5 not been replaced in the store, it would count
    // as past the last level and give 1 instead of 3.
    game::SaveData::Instance->SaveLevelFinished();
    EXPECT_EQ(store.get("Level"), 3);
}

TEST_F(Levels, AFreshInstallPlaysTheFirstStage) {
    // Loads directly instead of through start, so that no Level key exists beforehand.
    roots = load(levelScene());
    EXPECT_EQ(store.get("Level"), 1);
    EXPECT_TRUE(stageActive(0));
    EXPECT_TRUE(backgroundActive(1));
    EXPECT_FALSE(backgroundActive(0));
}

TEST_F(Levels, ALevelOutsideTheStagesIsBroughtIntoRangeWithAWarning) {
    struct Case {
        int saved;
        int stage;
        int background;
    };
    // Speeds for two stages only: the range is the shorter list.
    for (const Case& c : {Case{0, 0, 1}, Case{-5, 0, 1}, Case{3, 0, 1}, Case{4, 1, 0}, Case{7, 0, 1}}) {
        eng::LogCapture log;
        // Without a level count the saved value is not repaired at load: the level manager's own range.
        std::string scene = levelScene(false, 0, "[4, 5]");
        const std::string count = "\"_levelsCount\": 3";
        // If the spelling in levelScene changes, find returns npos and replace throws, so the test
        // can't go on silently with the count still at 3.
        scene.replace(scene.find(count), count.size(), "\"_levelsCount\": 0");
        start(c.saved, scene);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(stageActive(i), i == c.stage) << "saved " << c.saved << " stage " << i;
        EXPECT_TRUE(backgroundActive(c.background)) << "saved " << c.saved;
        EXPECT_TRUE(log.contains(eng::LogLevel::Warning, "level " + std::to_string(c.saved) + " is outside 1..2"));
        // The repaired level is stored back: label, reports and the next finish count from it.
        EXPECT_EQ(store.get("Level"), c.stage + 1) << "saved " << c.saved;
        EXPECT_TRUE(log.contains(eng::LogLevel::Warning, "stores it")) << "saved " << c.saved;
        for (auto* r : roots) engine.destroy(r);
        frames(1);
    }
    EXPECT_EQ(game::LevelManager::LevelInRange(12, 12), 12);
    // (15 - 1) % 12 + 1 = 3. Taking one off first is what keeps 12 at 12, where a plain 12 % 12
    // would give 0.
    EXPECT_EQ(game::LevelManager::LevelInRange(15, 12), 3);
    EXPECT_EQ(game::LevelManager::LevelInRange(13, 12), 1);
    EXPECT_EQ(game::LevelManager::LevelInRange(25, 12), 1);
    // INT32_MIN is the value for which level - 1 overflows a 32-bit int, yet it has to come out as
    // 1 like other levels below the range.
    EXPECT_EQ(game::LevelManager::LevelInRange(INT32_MIN, 12), 1);
}

TEST_F(Levels, MissingContentIsReportedNotIndexed) {
    eng::LogCapture log;
    // Level 1 picks background index 1 % 2 = 1, but the list has a single entry. Both errors are
    // expected from one load, so the missing stages must not end the set-up before the background
    // is checked.
    start(1, R"({"objects": [{"id": "save", "components": [{"type": "SaveData"}]},
        {"components": [{"type": "LevelManager", "_background": ["@bg"]}]}, {"id": "bg", "active": false}]})");
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "no stages"));
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "_background has no entry 1"));
}

TEST_F(Levels, RestartClearsEveryChannelOnceAndLoadsTheGameplayScene) {
    buildList(levelScene());
    start(2, levelScene());
    int calls = 0;
    // Covers the same eight channels as clearChannels and raiseAll. A new channel belongs in all
    // three, and the expected totals of 8 and 16 grow with it.
    auto subscribeAll = [&] {
        game::PathController::OnBeforeFinish.subscribe([&] { ++calls; });
        game::PathController::OnFinish.subscribe([&] { ++calls; });
        game::CheckDistanceFromWood::OnCrowdParentReachedTarget.subscribe([&] { ++calls; });
        game::WoodTrigger::OnWoodTriggered.subscribe([&] { ++calls; });
        game::ProjectileTrigger::OnGroundTriggered.subscribe([&](eng::GameObject*) { ++calls; });
        game::PlayerMoveState::OnShoot.subscribe([&] { ++calls; });
        game::Gun::OnFriendTriggered.subscribe([&](eng::GameObject*) { ++calls; });
        game::GunBooster::OnRageMode.subscribe([&](bool) { ++calls; });
    };
    auto raiseAll = [] {
        game::PathController::OnBeforeFinish.raise();
        game::PathController::OnFinish.raise();
        game::CheckDistanceFromWood::OnCrowdParentReachedTarget.raise();
        game::WoodTrigger::OnWoodTriggered.raise();
        game::ProjectileTrigger::OnGroundTriggered.raise(nullptr);
        game::PlayerMoveState::OnShoot.raise();
        game::Gun::OnFriendTriggered.raise(nullptr);
        game::GunBooster::OnRageMode.raise(true);
    };
    subscribeAll();
    raiseAll();
    EXPECT_EQ(calls, 8);
    frames(1); // the swipe input subscribes on its first frame
    EXPECT_EQ(eng::TouchGestures::handlerCount(), 1u);

    game::LevelManager* first = manager();
    // Turns false once the manager is destroyed, whereas the raw pointer would dangle. The raw one
    // is used only until the frame that performs the load.
    eng::Ref<game::LevelManager> firstRef(first);
    // The channels are emptied within this call, but the load itself waits for the next frame, so
    // the old manager is still alive for the second call below.
    first->Restart();
    raiseAll();
    EXPECT_EQ(calls, 8); // all eight cleared
    EXPECT_EQ(eng::TouchGestures::handlerCount(), 0u); // and the swipe subscription
    EXPECT_TRUE(engine.loadPending());

    // A second restart in the same scene (two count-ups ending together) does nothing.
    subscribeAll();
    // The fresh handlers must survive this call: the count going from 8 to 16 shows that nothing
    // was cleared again.
    first->Restart();
    raiseAll();
    EXPECT_EQ(calls, 16);

    uint64_t loads = engine.loadCount();
    frames(1);
    EXPECT_EQ(engine.loadCount(), loads + 1);
    EXPECT_EQ(engine.activeSceneIndex(), 1);
    game::LevelManager* second = manager();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(firstRef); // the old scene's manager is gone
    // The new scene may restart again; the developer command does the same.
    EXPECT_TRUE(eng::DevCommands::run("Reset"));
    raiseAll();
    // Handlers still subscribed from the second round would have taken this to 24.
    EXPECT_EQ(calls, 16);
    EXPECT_TRUE(engine.loadPending());
}

TEST_F(Levels, ResettRestartsHalfASecondLater) {
    buildList(levelScene());
    start(1, levelScene());
    game::PlayerMoveState::OnShoot.subscribe([] {});
    manager()->Resett();
    manager()->Resett();
    // At 60 frames a second, 28 frames are about 0.47 s, just short of the half second; the 4
    // after them reach about 0.53 s.
    frames(28);
    EXPECT_FALSE(game::PlayerMoveState::OnShoot.empty());
    EXPECT_FALSE(engine.loadPending());
    uint64_t loads = engine.loadCount();
    frames(4);
    EXPECT_TRUE(game::PlayerMoveState::OnShoot.empty());
    EXPECT_EQ(engine.loadCount(), loads + 1); // two routines, one load
    // Long enough for a late second routine to show itself as another load.
    frames(40);
    EXPECT_EQ(engine.loadCount(), loads + 1);
}

TEST_F(Levels, VideoModeShowsTheChosenStageAfterTheRestart) {
    buildList(levelScene(true));
    start(1, levelScene(true));
    // The chosen number counts from 1 like a level: 3 shows s2, and 3 % 2 = 1 shows bg1. It is
    // held in a static, which is how it reaches the manager of the reloaded scene.
    manager()->ChooseLevel(3);
    EXPECT_EQ(game::LevelManager::DEsiredStage, 3);
    frames(1);
    // The load has replaced the scene, so the old pointers must not be used; objects are found by
    // name from here on.
    roots = {};
    auto stage = [&](const char* name) {
        // Goes through the engine's root list because engine.find skips inactive objects, and half
        // of the checks are on inactive ones.
        for (eng::GameObject* r : engine.roots())
            if (r->name == name) return r;
        return static_cast<eng::GameObject*>(nullptr);
    };
    ASSERT_NE(stage("s2"), nullptr);
    EXPECT_TRUE(stage("s2")->activeSelf());
    EXPECT_FALSE(stage("s0")->activeSelf());
    EXPECT_TRUE(stage("bg1")->activeSelf());
    EXPECT_EQ(store.get("Level"), 1); // the saved progress is left alone

    // Outside video mode the scene's desiredStage is copied and the saved level decides.
    buildList(levelScene(false, 2));
    // The running manager is still the video-mode one and sets 3. The rewritten scene then brings
    // its own 2, and the stage shown comes from saved level 1.
    manager()->ChooseLevel(3);
    frames(1);
    EXPECT_EQ(game::LevelManager::DEsiredStage, 2);
    EXPECT_TRUE(stage("s0")->activeSelf());
    EXPECT_FALSE(stage("s2")->activeSelf());
}

TEST_F(Levels, EscapeOpensTheStageChooserOnlyInVideoMode) {
    for (bool video : {false, true}) {
        start(1, levelScene(video));
        eng::GameObject* chooser = roots[6];
        eng::Input::get().push(eng::PlatformEvent::keyDown("Escape"));
        frames(1);
        EXPECT_EQ(chooser->activeSelf(), video);
        // The input state is shared and outlives the scene, so the key is released before the next
        // pass presses it again.
        eng::Input::get().push(eng::PlatformEvent::keyUp("Escape"));
        for (auto* r : roots) engine.destroy(r);
        frames(1);
    }
}

TEST_F(Levels, FogAndBackgroundCanvasFollowTheLevel) {
    // The registry of effects finds the main camera on the camera brain's object; a light-and-fog
    // component enabled after the level manager keeps the level's colour.
    const std::string scene = R"({"objects": [
        {"id": "save", "components": [{"type": "SaveData", "_levelsCount": 2}]},
        {"id": "fx", "components": [{"type": "FxService"}]},
        {"id": "cam", "components": [{"type": "Camera"}, {"type": "CameraBrain"}]},
        {"id": "bgCanvas", "components": [{"type": "Canvas"}]},
        {"id": "s0", "active": false}, {"id": "s1", "active": false},
        {"id": "levels", "components": [{"type": "LevelManager", "_followSpeed": [4, 5], "_stage": ["@s0", "@s1"],
            "color": ["#336699ff", "#cc884480"], "_background": [], "_bgCanvas": "@bgCanvas"}]},
        {"id": "look", "components": [{"type": "RenderSettings", "fog": true, "fogColor": "#000000ff"}]}]})";
    struct Case {
        int level;
        eng::Color fog;
    };
    // The colour index is level % 2, so level 1 takes the second entry, with its alpha of 0x80,
    // and level 2 the first.
    for (const Case& c :
         {Case{1, eng::Color::fromRgba8(0xcc, 0x88, 0x44, 0x80)}, Case{2, eng::Color::fromRgba8(0x33, 0x66, 0x99)}}) {
        start(c.level, scene);
        const eng::Environment& env = eng::RenderScene::get().environment();
        // The look object asks for black fog and comes after the manager in the scene, so black
        // here would mean it had overwritten the level's colour.
        EXPECT_EQ(env.fogColor, c.fog) << "level " << c.level;
        EXPECT_TRUE(env.fog);
        auto* fx = game::FxService::Instance.get();
        ASSERT_NE(fx, nullptr);
        ASSERT_NE(fx->mainCamera.get(), nullptr);
        EXPECT_EQ(&fx->mainCamera->gameObject(), roots[2]);
        auto* canvas = roots[3]->getComponent<eng::Canvas>();
        // Roots 2 and 3 are the camera and the canvas in this scene. The canvas has to be
        // connected even though the background list is empty.
        EXPECT_EQ(canvas->camera.get(), roots[2]);
        EXPECT_EQ(canvas->mode, eng::CanvasMode::Camera);
        for (auto* r : roots) engine.destroy(r);
        frames(1);
    }
}

} // namespace
