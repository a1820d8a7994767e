// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/core/LevelLoader.h"

namespace game {

eng::Ref<LevelLoader> LevelLoader::Instance;
void LevelLoader::onCreate() {}
void LevelLoader::onFirstFrame() {}
void LevelLoader::Load() {}
void LevelLoader::LoadLevelManually(int32_t index) {}
void LevelLoader::LoadLevelAutomatically() {}

} // namespace game
