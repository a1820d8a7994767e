#pragma once
// The named sound effects: played by name, faded out, muted with the sound setting.
#include "game/core/EngineTypes.h"
#include "game/fx/Sounds.h"

namespace game {

class MixerController;

class SfxManager : public eng::Component {
public:
    std::vector<Sounds> soundsArray;
    eng::Ref<::game::MixerController> mixerController;

    void onCreate() override;
    void onFirstFrame() override;

    void Play(const std::string& clipName);
    void Play(const std::string& clipName, float duration);
    void PlayOneShot(const std::string& clipName);
    void PlayOneShot(eng::AudioSource* source, int32_t soundIndex);
    void RestrictSounds(bool active);

private:
    Sounds* Find(const std::string& clipName);
    eng::Routine Fade(eng::Ref<eng::AudioSource> source, float duration, float volume, uint64_t fadeId);
};

} // namespace game
