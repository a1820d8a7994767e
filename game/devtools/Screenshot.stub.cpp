// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/devtools/Screenshot.h"

namespace game {

void Screenshot::onFrame() {}
std::string Screenshot::TargetPath(const std::string & name) const { return {}; }
void Screenshot::Capture() {}

} // namespace game
