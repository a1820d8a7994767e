// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/fx/VfXContoller.h"

namespace game {

void VfXContoller::onFirstFrame() {}
void VfXContoller::PlayParticle() {}
void VfXContoller::SetParticleParentNull() {}
void VfXContoller::PlayTriggeredFriend(eng::GameObject * x) {}
void VfXContoller::PlayGroundTriggered() {}
eng::Routine VfXContoller::ConfettiPlay() { return {}; }

} // namespace game
