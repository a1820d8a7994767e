// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/crowd/FriendDistanceController.h"

namespace game {

void FriendDistanceController::onFirstFrame() {}
void FriendDistanceController::onFrame() {}
void FriendDistanceController::ChooseDestination() {}
eng::Routine FriendDistanceController::IE_Deactive() { return {}; }
void FriendDistanceController::setAgentEnabled(bool on) {}
void FriendDistanceController::runAgentTo(const eng::Vec3 & point) {}
float FriendDistanceController::searchEndZ() const { return {}; }

} // namespace game
