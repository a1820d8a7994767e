// The process-wide event channels of the gameplay scene, and their clearing before every load of it.
#include "game/core/LevelManager.h"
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

} // namespace game
