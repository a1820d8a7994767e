/*
 * Stores the new state in the context before entering it, so EnterState already finds itself
 * current; newState must not be null.
 */
#include "game/player/PlayerBaseState.h"

#include "game/player/PlayerStateMachine.h"

namespace game {

void PlayerBaseState::SwitchState(PlayerBaseState* newState) {
    _ctx->PlayerCurrentState = newState;
    newState->EnterState();
}

} // namespace game
