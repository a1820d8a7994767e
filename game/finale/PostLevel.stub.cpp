// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/finale/PostLevel.h"

namespace game {

void PostLevel::onFirstFrame() {}
void PostLevel::onFrame() {}
void PostLevel::AddFriend() {}
void PostLevel::SubtractFriend() {}
void PostLevel::PlayConfetti() {}
void PostLevel::RotateWood() {}
void PostLevel::Save() {}
void PostLevel::Wait() {}
void PostLevel::SwichCamera() {}
void PostLevel::MoveUpInteractable() {}
void PostLevel::CheckModuleHeight() {}
void PostLevel::SetMultipliers() {}
void PostLevel::CalculatePrize() {}
void PostLevel::TargetPositionController() {}
eng::Routine PostLevel::ShootBosss() { return {}; }
void PostLevel::ShootBOSS() {}
void PostLevel::AdjustParabola(eng::GameObject * spawn, const std::vector<TransformRef> & points, eng::GameObject * target) {}
void PostLevel::CheckHeightOfModule(float value) {}
void PostLevel::SetPositionOfHighStriker() {}
void PostLevel::OnCrowdArrived() {}

} // namespace game
