// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/crowd/PlayerFollower.h"

namespace game {

void PlayerFollower::onFirstFrame() {}
void PlayerFollower::onFrame() {}
void PlayerFollower::StartFollowingUs() {}
void PlayerFollower::SetFalseAnimator() {}
void PlayerFollower::xxx() {}
void PlayerFollower::MakeKinematik() {}
void PlayerFollower::VictoryDance() {}
void PlayerFollower::SetParent() {}
void PlayerFollower::JumpAnimation() {}
void PlayerFollower::RigidbodyControl() {}
void PlayerFollower::RandomStartAnimation() {}
eng::Routine PlayerFollower::IE_MakeKinematic(float wait) { return {}; }

} // namespace game
