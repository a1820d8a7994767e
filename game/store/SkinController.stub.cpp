// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/store/SkinController.h"

namespace game {

int32_t SkinController::skinNum;
void SkinController::onFirstFrame() {}
void SkinController::LoadSkins() {}
void SkinController::ActivateSkin() {}
void SkinController::LoadAndShow(int32_t i) {}

} // namespace game
