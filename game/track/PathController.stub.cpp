// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/track/PathController.h"

namespace game {

void PathController::onFirstFrame() {}
void PathController::onFrame() {}

} // namespace game
