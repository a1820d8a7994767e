#pragma once
// The engine's audio service: the mixer, the sound device (or the null backend when headless),
// the game's sounds by name, and the audio update at the end of every frame.
//
//   eng::AudioMixer& mix = eng::AudioMixer::shared();   // or AudioService::shared().mixer()
//   mix.setFloat("Volume", -80.0f);
//   auto* src = object->addComponent<eng::AudioSource>();
//   src->clip = "coin"; src->play();
//
// It starts on first use. The mixer layout comes from content/audio/mixer.json (the standard
// Master / Effects / Ambient layout when the file is missing) and the sounds from
// content/audio/sounds.json, each rendered the first time it is asked for.
#include "engine/audio/AudioSystem.h"
#include "engine/audio/Synth.h"

#include <string>
#include <string_view>
#include <vector>

namespace eng {

class AudioSource;

class AudioService {
public:
    AudioService();
    ~AudioService();
    AudioService(const AudioService&) = delete;
    AudioService& operator=(const AudioService&) = delete;

    // The running engine's audio service, started on first use.
    static AudioService& shared();

    AudioSystem& system() { return *system_; }
    AudioMixer& mixer() { return system_->mixer(); }
    // The null backend of a headless run (tests capture its output), else null.
    NullAudioBackend* nullBackend();

    // The clip of a sound name: a clip added with addClip, else the recipe of that name in the
    // sound file, rendered on first use. Unknown names give null and one warning per name.
    SoundClipPtr clip(std::string_view name);
    // A clip made in code, found by its name from now on (it wins over a recipe of that name).
    void addClip(SoundClipPtr clip);
    // Reads another sound file instead of content/audio/sounds.json (tests, tools).
    void setSoundFile(const std::string& path);

    // The end-of-frame step: fields of every source into its voices, playback advanced by the
    // frame's unscaled time, then sources waiting to play on awake start.
    void update(float dt);

private:
    friend class AudioSource;
    void enrol(AudioSource* s);
    void withdraw(AudioSource* s);
    void loadRecipes();

    std::unique_ptr<AudioSystem> system_;
    std::vector<AudioSource*> sources_;
    std::vector<SoundClipPtr> added_;
    std::vector<SynthRecipe> recipes_;
    std::vector<SoundClipPtr> rendered_;   // by recipe index, null until asked for
    std::vector<std::string> warned_;
    std::string soundFile_;
    bool recipesLoaded_ = false;
    int hook_ = -1;
};

} // namespace eng
