#pragma once
// The running state: the shot timer and the sideways steering by the gun's yaw.
#include "game/player/PlayerBaseState.h"

#include "eng/core/Event.h"

namespace game {

class PlayerMoveState : public PlayerBaseState {
public:
    static eng::Channel<> OnShoot;

    using PlayerBaseState::PlayerBaseState;
    void EnterState() override;
    void UpdateState() override;
    void ExitState() override {}
    void CheckSwitchState() override {}

    float timer() const { return _timer; }
    float MoveX() const { return moveX; }

private:
    void SideMovement();
    float _timer = 0;
    float moveX = 0;
};

} // namespace game
