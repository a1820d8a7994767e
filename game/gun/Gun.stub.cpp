// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/gun/Gun.h"

namespace game {

eng::PathFollower * Gun::PathFollower() const { return {}; }
void Gun::onEnable() {}
void Gun::onFirstFrame() {}
void Gun::UpdateOnFingerDown(float _swipedAmountY, float _swipedAmountX) {}
void Gun::SetCrosshairScale() {}
void Gun::ActivateSpline() {}
void Gun::ActivateFollow() {}
eng::Routine Gun::RunOneFrameFollowing() { return {}; }
void Gun::GetObjectFromPool() {}
void Gun::MarkDamageArea() {}
void Gun::SetCrossHairPosition() {}
void Gun::DeactiveCrossHair() {}
void Gun::AdjustParabola() {}
void Gun::EffectToFreinds(eng::GameObject * projectile) {}

} // namespace game
