// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/fx/SfxManager.h"

namespace game {

void SfxManager::onCreate() {}
void SfxManager::onFirstFrame() {}
void SfxManager::Play(const std::string & clipName) {}
void SfxManager::Play(const std::string & clipName, float duration) {}
void SfxManager::PlayOneShot(const std::string & clipName) {}
void SfxManager::PlayOneShot(eng::AudioSource * source, int32_t soundIndex) {}
void SfxManager::RestrictSounds(bool active) {}
game::Sounds * SfxManager::Find(const std::string & clipName) { return {}; }
eng::Routine SfxManager::Fade(eng::Ref<eng::AudioSource> source, float duration, float volume, uint64_t fadeId) { return {}; }

} // namespace game
