#include "game/obstacles/ObstacleController.h"

#include "eng/nav/NavObstacle.h"
#include "game/core/GameFlowService.h"
#include "game/player/PlayerStateMachine.h"

namespace game {

void ObstacleController::onFrame() {
    auto* flow = GameFlowService::Instance.get();
    PlayerStateMachine* psm = flow ? flow->PlayerStateMachine.get() : nullptr;
    eng::NavObstacle* obstacle = navigationObstacle.get();
    if (!psm || !obstacle) return;
    // Once the player has drawn level with it, following friends no longer steer around it.
    if (transform().position().z - psm->transform().position().z <= 0 && obstacle->enabled()) obstacle->setEnabled(false);
}

RS_COMPONENT(ObstacleController) { t.field("navigationObstacle", &ObstacleController::navigationObstacle); }

} // namespace game
