// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/gun/HeartScaler.h"

namespace game {

void HeartScaler::onFirstFrame() {}
void HeartScaler::Activate(eng::GameObject * x) {}
void HeartScaler::showMesh() {}

} // namespace game
