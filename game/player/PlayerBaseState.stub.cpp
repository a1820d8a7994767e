// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/player/PlayerBaseState.h"

namespace game {

void PlayerBaseState::SwitchState(game::PlayerBaseState * newState) {}

} // namespace game
