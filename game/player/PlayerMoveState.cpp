#include "game/player/PlayerMoveState.h"

#include "eng/core/Time.h"
#include "game/gun/Gun.h"
#include "game/player/PlayerStateMachine.h"

namespace game {

void PlayerMoveState::EnterState() { _timer = _ctx->ShootTime; }

void PlayerMoveState::UpdateState() {
    _timer -= eng::Time::delta();
    if (_timer <= 0) {
        // At most one shot per frame: the time below zero is dropped.
        _timer = _ctx->ShootTime;
        OnShoot.raise();
    }
    SideMovement();
}

void PlayerMoveState::SideMovement() {
    eng::GameObject* character = _ctx->Character();
    Gun* gun = _ctx->Gun.get();
    if (!character) return;
    eng::Vec3 p = character->transform().position();
    float yaw = gun ? gun->AngleY() : 0.0f;
    // A ratio of 0 would divide by zero and leave the character at NaN: no side movement then.
    float ratio = _ctx->AngleToPoseRatio();
    if (ratio != 0.0f) moveX += (yaw / ratio) * eng::Time::delta();
    if (moveX < _ctx->LeftLimit()) moveX = _ctx->LeftLimit();
    else if (moveX > _ctx->RightLimit()) moveX = _ctx->RightLimit();
    character->transform().setPosition(eng::Vec3(moveX, p.y, p.z));
}

} // namespace game
