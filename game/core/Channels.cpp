// The process-wide event channels of the gameplay scene. Each is emptied on every scene load (and
// by ClearGameChannels), in the order they are made here.
#include "game/core/GameFlowService.h"
#include "game/core/LevelManager.h"
#include "game/player/InputController.h"
#include "game/crowd/CheckDistanceFromWood.h"
#include "game/finale/WoodTrigger.h"
#include "game/gun/Gun.h"
#include "game/gun/GunBooster.h"
#include "game/gun/ProjectileTrigger.h"
#include "game/player/PlayerMoveState.h"
#include "game/track/PathController.h"

namespace game {

eng::Channel<> PathController::OnBeforeFinish{eng::clearedOnLoad};
eng::Channel<> CheckDistanceFromWood::OnCrowdParentReachedTarget{eng::clearedOnLoad};
eng::Channel<> WoodTrigger::OnWoodTriggered{eng::clearedOnLoad};
eng::Channel<> PathController::OnFinish{eng::clearedOnLoad};
eng::Channel<eng::GameObject*> ProjectileTrigger::OnGroundTriggered{eng::clearedOnLoad};
eng::Channel<> PlayerMoveState::OnShoot{eng::clearedOnLoad};
eng::Channel<eng::GameObject*> Gun::OnFriendTriggered{eng::clearedOnLoad};
eng::Channel<bool> GunBooster::OnRageMode{eng::clearedOnLoad};

void ClearGameChannels() {
    eng::SceneChannels::clear();
    // The aim's finger handler is process-wide too.
    if (auto* flow = GameFlowService::Instance.get())
        if (auto* input = flow->InputController.get()) input->Resett();
}

} // namespace game
