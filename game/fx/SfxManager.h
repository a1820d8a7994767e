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

    // The sound and vibration toggles: each stores its setting, then applies it.
    void SetSoundSetting(bool on);
    void ToggleSound();
    void SetVibrationSetting(bool on);
    void ToggleVibration();
    bool SoundOn() const;
    bool VibrationOn() const;

private:
    Sounds* Find(const std::string& clipName);
    Sounds* Entry(const std::string& clipName, const char* operation);
    // The id of the fade that owns each entry's source now (0: none); a new fade replaces it.
    std::vector<uint64_t> _fadeIds;
    uint64_t _nextFadeId = 1;
    eng::Routine Fade(eng::Ref<eng::AudioSource> source, float duration, float volume, uint64_t fadeId);
};

} // namespace game
