// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/gun/GunBooster.h"

namespace game {

void GunBooster::onEnable() {}
void GunBooster::onFirstFrame() {}
void GunBooster::onFrame() {}
void GunBooster::IncreaseBar() {}
void GunBooster::ScaleUpDownHeart() {}
void GunBooster::ResetScale() {}
void GunBooster::CheckRageBar() {}
void GunBooster::SetImageFillAmount(float value) {}
void GunBooster::CompleteIncresing() {}
void GunBooster::DisableBoost() {}
eng::GameObject * GunBooster::heart() const { return {}; }

} // namespace game
