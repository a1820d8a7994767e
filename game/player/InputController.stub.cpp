// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/player/InputController.h"

namespace game {

void InputController::onFirstFrame() {}
void InputController::GetSwipeAmount(const std::vector<eng::Finger> & fingers) {}
void InputController::Resett() {}
void InputController::Enabler() {}
void InputController::Disabler() {}

} // namespace game
