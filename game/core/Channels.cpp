// The process-wide event channels of the gameplay scene, and their clearing before every load of it.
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

eng::Channel<> PlayerMoveState::OnShoot;
eng::Channel<> PathController::OnFinish;
eng::Channel<> PathController::OnBeforeFinish;
eng::Channel<bool> GunBooster::OnRageMode;
eng::Channel<> WoodTrigger::OnWoodTriggered;
eng::Channel<eng::GameObject*> Gun::OnFriendTriggered;
eng::Channel<eng::GameObject*> ProjectileTrigger::OnGroundTriggered;
eng::Channel<> CheckDistanceFromWood::OnCrowdParentReachedTarget;

void ClearGameChannels() {
    PathController::OnBeforeFinish.clear();
    CheckDistanceFromWood::OnCrowdParentReachedTarget.clear();
    if (auto* flow = GameFlowService::Instance.get())
        if (auto* input = flow->InputController.get()) input->Resett();
    WoodTrigger::OnWoodTriggered.clear();
    PathController::OnFinish.clear();
    ProjectileTrigger::OnGroundTriggered.clear();
    PlayerMoveState::OnShoot.clear();
    Gun::OnFriendTriggered.clear();
    GunBooster::OnRageMode.clear();
}

} // namespace game
