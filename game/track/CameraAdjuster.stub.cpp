// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/track/CameraAdjuster.h"

namespace game {

void CameraAdjuster::onFirstFrame() {}
void CameraAdjuster::onFrame() {}
float CameraAdjuster::VerticalFieldOfView(float horizontalDeg, float width, float height) { return {}; }
void CameraAdjuster::Apply() {}

} // namespace game
