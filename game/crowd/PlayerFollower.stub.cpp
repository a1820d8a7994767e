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
void PlayerFollower::setAgentEnabled(bool on) {}
void PlayerFollower::setAgentDestination(const eng::Vec3 & point) {}
void PlayerFollower::setAgentSpeed(float speed) {}
void PlayerFollower::setObstacleEnabled(bool on) {}
void PlayerFollower::reportOnce(uint32_t bit, const std::string & text) {}

} // namespace game
