#pragma once
// The engine's audio service: the mixer, the sound device (or the null backend when headless),
// the game's sounds by name, and the audio update at the end of every frame.
//
//   eng::AudioMixer& mix = eng::AudioMixer::get();   // or AudioService::get().mixer()
//   mix.setFloat("Volume", -80.0f);
//   auto* src = object->addComponent<eng::AudioSource>();
//   src->clip = "coin"; src->play();
//
// It starts on first use. The mixer layout comes from content/audio/mixer.json (the standard
// Master / Effects / Ambient layout when the file is missing) and the sounds from
// content/audio/sounds.json. The sounds are rendered on a worker thread from the moment the
// file is read (when the service starts), so a sound played for the first time in a level does
// not stall that frame; one asked for before the worker reached it is rendered at once. Without
// a sound device (headless) there is no worker: a clip's samples are made when first read.
#include "eng/core/CallbackList.h"
#include "eng/audio/AudioSystem.h"
#include "eng/audio/Synth.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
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
    static AudioService& get();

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
    // Starts rendering every sound not yet made on the worker (what a run with a sound device
    // does when the service starts).
    void renderAhead();

    // The end-of-frame step: fields of every source into its voices, playback advanced by the
    // frame's unscaled time, then sources waiting to play on awake start. When the engine's game
    // time stops, the voices sounding then hold until it runs again (see PauseReason).
    void update(float dt);

private:
    friend class AudioSource;
    void enrol(AudioSource* s);
    void withdraw(AudioSource* s);
    void loadRecipes();
    void stopRendering();
    void renderInBackground();
    // The clip of recipe i: rendered here unless the worker has it in hand (then waited for).
    SoundClipPtr rendered(size_t i);
    void finishRender(size_t i, SoundClipPtr clip, std::string error);

    std::unique_ptr<AudioSystem> system_;
    std::vector<AudioSource*> sources_;
    std::vector<SoundClipPtr> added_;
    std::vector<SynthRecipe> recipes_;
    // By recipe index. The worker and clip() share these under the mutex.
    enum class RenderState : uint8_t { Waiting, Rendering, Done, Failed };
    std::vector<SoundClipPtr> rendered_;
    std::vector<RenderState> renderState_;
    std::vector<std::string> renderError_;
    std::mutex renderMutex_;
    std::condition_variable renderDone_;
    std::atomic<bool> cancelRender_{false};
    std::thread renderer_;
    std::vector<std::string> warned_;
    std::string soundFile_;
    bool recipesLoaded_ = false;
    bool holding_ = false; // the voices of stopped game time are held
    Connection hook_;
};

} // namespace eng
