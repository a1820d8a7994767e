// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/core/GameEvents.h"

namespace game {

void GameEvents::Initialize() {}
void GameEvents::StartRound() {}
void GameEvents::EndRound(bool win) {}

} // namespace game
