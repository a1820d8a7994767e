// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/core/LevelManager.h"

namespace game {

int32_t LevelManager::DEsiredStage;
void LevelManager::onEnable() {}
void LevelManager::onFrame() {}
void LevelManager::Restart() {}
void LevelManager::Resett() {}
void LevelManager::ChooseLevel(int32_t x) {}
eng::Routine LevelManager::ResettRoutine() { return {}; }

} // namespace game
