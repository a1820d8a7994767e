#pragma once
// The fixture of whole levels played headless on the real content, by the bot, at a fixed frame time
// and seed.
#include "eng/core/Content.h"
#include "eng/core/Engine.h"
#include "eng/platform/Paths.h"
#include "eng/prefs/PrefStore.h"
#include "engine/prefs/Scratch.h"
#include "support/ProgressionLines.h"
#include "game/core/GameEvents.h"
#include "game/core/GameFlowService.h"
#include "game/core/LevelManager.h"
#include "game/core/SaveData.h"
#include "game/crowd/CheckDistanceFromWood.h"
#include "game/crowd/FriendAi.h"
#include "game/crowd/FriendDistanceController.h"
#include "game/devtools/AutoPlayer.h"
#include "game/finale/PostLevel.h"
#include "game/finale/WoodTrigger.h"
#include "game/gun/Gun.h"
#include "game/gun/ProjectileTrigger.h"
#include "game/player/InputController.h"
#include "game/player/PlayerMoveState.h"
#include "game/player/PlayerStateMachine.h"
#include "game/track/PathController.h"
#include "game/ui/UiManager.h"
#include "eng/ui/Text.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace test {

// Counts what the level raises; subscribed again after every load of the gameplay scene.
struct Watch {
    int shots = 0, landings = 0, recruits = 0, finishes = 0, arrivals = 0, levers = 0, won = 0, lost = 0;
    int diving = 0, panicked = 0;
    // The order in which the finale's steps came: each records the running count of steps seen.
    int steps = 0, arrivalStep = -1, leverStep = -1;
    // Game time of the crowd's arrival and of the lever's swing.
    double arrivalTime = -1, leverTime = -1;
    bool storeClosed = false, playerOnCrowdAtArrival = false, playerRootHiddenAtLoss = false;
    float friendsAtFinish = 0;
    int hudAtFinish = -1;
    size_t registryAtFinish = 0;
};

struct Scenario : ::testing::Test {
    test::ScratchDir dir;
    std::unique_ptr<eng::Engine> engine;
    game::AutoPlayer* bot = nullptr;
    Watch w;
    int loads = 0;
    bool lossChecked = false;
    FILE* devnull = std::fopen("/dev/null", "w");
    std::string progressFile; // empty: saved progress in memory

    void start(int32_t coins = 0, bool seekObstacles = false, bool aim = true) {
        eng::Paths::setOverride(dir.path());
        // Saved progress in memory, or in a file of the scratch folder that a second start reads.
        if (progressFile.empty()) eng::PrefStore::get().openInMemory();
        else eng::PrefStore::get().open(progressFile);
        const int loadsBefore = loads;
        eng::EngineOptions o;
        o.headless = true;
        o.seed = 1;
        engine = std::make_unique<eng::Engine>(o);
        eng::GameObject* b = engine->createObject("Bot");
        bot = b->addComponent<game::AutoPlayer>();
        bot->out = devnull;
        bot->seekObstacles = seekObstacles;
        bot->aimAtFriends = aim;
        engine
            ->addSceneListener([this](eng::SceneEvent e) {
                if (e == eng::SceneEvent::AfterLoad && engine->activeSceneIndex() == 1) subscribe();
            })
            .release();
        engine->setBuildList(eng::Content::loadBuildList());
        engine->loadSceneNow(0);
        if (coins) eng::PrefStore::get().set("Coin", coins);
        // The loader scene opens the gameplay scene on its first frame.
        for (int i = 0; i < 10 && loads == loadsBefore; ++i) engine->runFrame();
        ASSERT_EQ(loads, loadsBefore + 1) << "the gameplay scene did not load";
    }
    ~Scenario() override {
        engine.reset();
        eng::PrefStore::get().openInMemory();
        eng::Paths::setOverride("");
        std::fclose(devnull);
    }

    void subscribe() {
        ++loads;
        game::PlayerMoveState::OnShoot.subscribe([this] { ++w.shots; });
        game::ProjectileTrigger::OnGroundTriggered.subscribe([this](eng::GameObject*) { ++w.landings; });
        game::Gun::OnFriendTriggered.subscribe([this](eng::GameObject*) { ++w.recruits; });
        game::PathController::OnFinish.subscribe([this] {
            ++w.finishes;
            auto* flow = game::GameFlowService::Instance.get();
            w.friendsAtFinish = flow->PostLevel->FriendCount();
            w.registryAtFinish = flow->FriendAi->AllOfFriends().size();
            if (auto* ui = flow->UiManager.get()) w.hudAtFinish = ui->count;
        });
        game::CheckDistanceFromWood::OnCrowdParentReachedTarget.subscribe([this] {
            ++w.arrivals;
            w.arrivalStep = ++w.steps;
            w.arrivalTime = engine->time();
            auto* flow = game::GameFlowService::Instance.get();
            eng::GameObject* player = &flow->PlayerStateMachine->gameObject();
            w.playerOnCrowdAtArrival = player->transform().isChildOf(&flow->FriendAi->Parent()->transform());
        });
        game::WoodTrigger::OnWoodTriggered.subscribe([this] {
            ++w.levers;
            w.leverStep = ++w.steps;
            w.leverTime = engine->time();
        });
        auto* flow = game::GameFlowService::Instance.get();
        flow->gameEvents->OnPlayerWon.subscribe([this] { ++w.won; });
        flow->gameEvents->OnPlayerLost.subscribe([this] { ++w.lost; });
    }

    std::vector<std::string> progression() const { return test::progressionLines(dir / "progression.jsonl"); }
    // One field of every progression line, such as "status" or "level".
    std::vector<std::string> progression(const std::string& field) const {
        return test::progressionField(dir / "progression.jsonl", field);
    }

    // Runs until the level has been left (the next load of the gameplay scene) or the frame limit.
    void playLevel(int maxSeconds = 150) {
        int startLoads = loads;
        for (int f = 0; f < maxSeconds * 60 && loads == startLoads; ++f) {
            engine->runFrame();
            auto* flow = game::GameFlowService::Instance.get();
            if (flow && w.lost == 1 && !lossChecked) {
                // After the frame of the loss every handler of the lose list has run.
                lossChecked = true;
                auto* psm = flow->PlayerStateMachine.get();
                w.playerRootHiddenAtLoss = psm && psm->playerRoot() && !psm->playerRoot()->activeSelf();
            }
            if (flow && flow->InputController && flow->InputController->gameObject().activeInHierarchy())
                w.storeClosed = true;
            if (flow && w.finishes == 0) {
                std::vector<game::FriendDistanceController*> fs;
                engine->findAll<game::FriendDistanceController>(fs, true);
                int p = 0, d = 0;
                for (auto* f : fs) {
                    p += f->panicStarted();
                    d += f->diving();
                }
                w.panicked = std::max(w.panicked, p);
                w.diving = std::max(w.diving, d);
            }
        }
    }
};

} // namespace test
