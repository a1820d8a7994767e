#pragma once
#include "game/player/PlayerBaseState.h"

#include <memory>
#include <vector>

namespace game {

class PlayerStateMachine;
class PlayerBaseState;

class PlayerStateFactory {
public:
    explicit PlayerStateFactory(PlayerStateMachine* ctx) : _ctx(ctx) {}
    // A new move state on every call (the factory keeps it alive).
    PlayerBaseState* Move();

private:
    PlayerStateMachine* _ctx;
    std::vector<std::unique_ptr<PlayerBaseState>> _states;
};

} // namespace game
