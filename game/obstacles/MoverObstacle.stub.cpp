// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/obstacles/MoverObstacle.h"

namespace game {

void MoverObstacle::onFirstFrame() {}
void MoverObstacle::Attack() {}
void MoverObstacle::Resett() {}
void MoverObstacle::WaitForResett() {}
void MoverObstacle::WaitForAttackk() {}
eng::Routine MoverObstacle::WaitThen(bool attack) { return {}; }

} // namespace game
