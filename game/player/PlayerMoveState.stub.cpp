// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/player/PlayerMoveState.h"

namespace game {

void PlayerMoveState::EnterState() {}
void PlayerMoveState::UpdateState() {}
void PlayerMoveState::SideMovement() {}

} // namespace game
