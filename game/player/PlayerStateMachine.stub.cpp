// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/player/PlayerStateMachine.h"

namespace game {

void PlayerStateMachine::onCreate() {}
void PlayerStateMachine::onFirstFrame() {}
void PlayerStateMachine::onFrame() {}
void PlayerStateMachine::SetShootTime() {}
void PlayerStateMachine::ChangeShootTimeToRage(bool rageMode) {}
void PlayerStateMachine::Lost() {}
void PlayerStateMachine::SetParent() {}
void PlayerStateMachine::PlayJumpAnim() {}
void PlayerStateMachine::OnBeforeFinish() {}
void PlayerStateMachine::ActivateRigidBody() {}
void PlayerStateMachine::MakeKinematik() {}
void PlayerStateMachine::VictoryDance() {}
eng::Routine PlayerStateMachine::MakeKinematikRoutine(float wait) { return {}; }

} // namespace game
