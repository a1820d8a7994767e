// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/crowd/TrigerFriend.h"

namespace game {

void TrigerFriend::onTriggerEnter(eng::Collider & other) {}

} // namespace game
