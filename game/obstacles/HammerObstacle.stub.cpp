// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/obstacles/HammerObstacle.h"

namespace game {

void HammerObstacle::onFirstFrame() {}
void HammerObstacle::Attack() {}
void HammerObstacle::Resett() {}

} // namespace game
