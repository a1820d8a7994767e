// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/devtools/DebugTool.h"

namespace game {

void DebugTool::onFirstFrame() {}
void DebugTool::onFrame() {}
void DebugTool::onGui() {}
eng::Color DebugTool::FpsColor(float fps) { return {}; }
eng::Color DebugTool::TimeScaleColor(float scale) { return {}; }
std::string DebugTool::FpsText(float fps) { return {}; }
std::string DebugTool::TimeScaleText(float scale) { return {}; }
eng::Routine DebugTool::MeasureFps() { return {}; }

} // namespace game
