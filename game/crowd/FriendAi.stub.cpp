// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/crowd/FriendAi.h"

namespace game {

void FriendAi::onFirstFrame() {}
void FriendAi::AddToList(eng::GameObject * friendObject) {}
void FriendAi::RemoveFromList(eng::GameObject * friendObject) {}
void FriendAi::Jump() {}
void FriendAi::AdjustParabola(eng::GameObject * spawnpose, const std::vector<TransformRef> & parabolaPoints, eng::GameObject * target) {}

} // namespace game
