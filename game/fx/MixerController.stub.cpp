// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/fx/MixerController.h"

namespace game {

void MixerController::SetMixer(game::MixerController::SoundType soundType, eng::AudioSource * src) {}
void MixerController::RestrictMaster(bool active) {}

} // namespace game
