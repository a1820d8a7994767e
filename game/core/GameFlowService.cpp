#include "game/core/GameFlowService.h"

#include "eng/core/Engine.h"
#include "game/core/GameEvents.h"
#include "game/core/LevelManager.h"
#include "game/crowd/FriendAi.h"
#include "game/finale/PostLevel.h"
#include "game/player/InputController.h"
#include "game/player/PlayerStateMachine.h"
#include "game/store/Store.h"
#include "game/track/CameraController.h"
#include "game/ui/UiManager.h"

namespace game {

eng::Ref<GameFlowService> GameFlowService::Instance;

void GameFlowService::onCreate() {
    // The first live instance stays; an instance of an unloaded scene counts as absent.
    if (Instance.get() && Instance.get() != this) {
        eng::Engine::get().destroy(&gameObject());
        return;
    }
    Instance = eng::Ref<GameFlowService>(this);
}

RS_COMPONENT(GameFlowService) {
    t.field("CameraController", &GameFlowService::CameraController);
    t.field("InputController", &GameFlowService::InputController);
    t.field("gameEvents", &GameFlowService::gameEvents);
    t.field("PlayerStateMachine", &GameFlowService::PlayerStateMachine);
    t.field("FriendAi", &GameFlowService::FriendAi);
    t.field("PostLevel", &GameFlowService::PostLevel);
    t.field("LevelManager", &GameFlowService::LevelManager);
    t.field("UiManager", &GameFlowService::UiManager);
    t.field("Store", &GameFlowService::Store);
}

} // namespace game
