// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/crowd/Friend.h"

namespace game {

void Friend::onFrame() {}
void Friend::AddNewFriend(float NewX) {}

} // namespace game
