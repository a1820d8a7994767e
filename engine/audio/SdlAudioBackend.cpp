// The sound device backend: SDL_mixer opens the device and calls our mix function, which renders
// the engine's voices straight into the device stream.
//
// SDL_mixer is opened when the device is, not linked: it brings some forty libraries of decoders
// and sound servers with it, and a run without sound (headless, the tests, the tools) should not
// pay for loading them at start-up.
#include "eng/audio/AudioBackend.h"

#include "eng/core/Log.h"
#include "eng/platform/QuickExit.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <type_traits>
#include <vector>

namespace eng {
namespace {

// The few SDL_mixer functions the backend calls, from the library opened at run time.
struct MixerLibrary {
    int (*openAudio)(int, Uint16, int, int) = nullptr;
    int (*querySpec)(int*, Uint16*, int*) = nullptr;
    void (*hookMusic)(void (*)(void*, Uint8*, int), void*) = nullptr;
    void (*closeAudio)() = nullptr;
    bool ok = false;
    std::string error;
};

const MixerLibrary& mixer() {
    static const MixerLibrary lib = [] {
        MixerLibrary m;
        void* h = dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            const char* why = dlerror();
            m.error = std::string("SDL_mixer cannot be loaded (") + (why ? why : "libSDL2_mixer-2.0.so.0") + ")";
            return m;
        }
        auto sym = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(h, name));
            if (!fn && m.error.empty()) m.error = std::string("SDL_mixer has no ") + name;
        };
        sym(m.openAudio, "Mix_OpenAudio");
        sym(m.querySpec, "Mix_QuerySpec");
        sym(m.hookMusic, "Mix_HookMusic");
        sym(m.closeAudio, "Mix_CloseAudio");
        m.ok = m.error.empty();
        return m; // stays loaded for the rest of the process
    }();
    return lib;
}

class SdlAudioBackend final : public AudioBackend {
public:
    SdlAudioBackend(int32_t rate, int32_t channels, Uint16 format, bool dummy)
        : rate_(rate), channels_(channels), format_(format), dummy_(dummy) {}
    ~SdlAudioBackend() override {
        mixer().hookMusic(nullptr, nullptr); // under the device's lock: no call of ours after it
        // At the end of the run the device goes with the process: closing it waits for the
        // device thread's current buffer (46 ms on the dummy driver).
        if (QuickExit::armed()) return;
        mixer().closeAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    const char* name() const override { return dummy_ ? "sdl-dummy" : "sdl"; }
    int32_t outputRate() const override { return rate_; }
    int32_t outputChannels() const override { return channels_; }
    void attach(VoiceMixer& voices) override {
        // Size the scratch buffer before the device can call us.
        int32_t chunk = 4096;
        scratch_.assign(static_cast<size_t>(chunk) * static_cast<size_t>(channels_), 0.0f);
        voices_ = &voices;
        mixer().hookMusic(&SdlAudioBackend::mix, this);
    }
    void update(float) override {}

private:
    static void SDLCALL mix(void* self, Uint8* stream, int len) {
        static_cast<SdlAudioBackend*>(self)->fill(stream, len);
    }
    void fill(Uint8* stream, int len) {
        const int bytesPerSample = SDL_AUDIO_BITSIZE(format_) / 8;
        const int32_t frames = len / (bytesPerSample * channels_);
        if (!voices_ || frames <= 0) return;
        int32_t done = 0;
        const int32_t cap = static_cast<int32_t>(scratch_.size()) / channels_;
        while (done < frames) {
            const int32_t n = std::min(frames - done, cap);
            voices_->render(scratch_.data(), n);
            const size_t count = static_cast<size_t>(n) * static_cast<size_t>(channels_);
            Uint8* at = stream + static_cast<size_t>(done) * static_cast<size_t>(channels_) * bytesPerSample;
            if (format_ == AUDIO_F32SYS) {
                float* o = reinterpret_cast<float*>(at);
                for (size_t i = 0; i < count; ++i) o[i] = std::clamp(scratch_[i], -1.0f, 1.0f);
            } else if (format_ == AUDIO_S16SYS) {
                Sint16* o = reinterpret_cast<Sint16*>(at);
                for (size_t i = 0; i < count; ++i)
                    o[i] = static_cast<Sint16>(std::clamp(scratch_[i], -1.0f, 1.0f) * 32767.0f);
            }
            done += n;
        }
    }

    VoiceMixer* voices_ = nullptr;
    int32_t rate_, channels_;
    Uint16 format_;
    bool dummy_;
    std::vector<float> scratch_;
};

// Opens the mixer's device; returns false with SDL's reason.
bool openMixer(std::string& why) {
    if (!mixer().ok) {
        why = mixer().error;
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SDL_GetError();
        return false;
    }
    if (mixer().openAudio(44100, AUDIO_F32SYS, 2, 1024) != 0) {
        why = SDL_GetError(); // SDL_mixer reports through SDL's error
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<AudioBackend> openDeviceAudioBackend(std::string* error) {
    std::string why;
    bool dummy = false;
    const char* driver = SDL_GetHint(SDL_HINT_AUDIODRIVER);
    if (driver && std::strcmp(driver, "dummy") == 0) dummy = true;
    if (!openMixer(why)) {
        if (dummy) {
            if (error) *error = "the dummy audio driver did not open: " + why;
            return nullptr;
        }
        Log::info("audio: no sound device (" + why + "); using the silent dummy driver");
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        std::string why2;
        if (!openMixer(why2)) {
            if (error)
                *error = "no sound device (" + why + ") and the dummy audio driver did not open either (" + why2 + ")";
            return nullptr;
        }
        dummy = true;
    }
    int rate = 0, channels = 0;
    Uint16 format = 0;
    mixer().querySpec(&rate, &format, &channels);
    if (format != AUDIO_F32SYS && format != AUDIO_S16SYS) {
        // Mix_OpenAudio does not allow format changes, so this is not expected.
        mixer().closeAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (error) *error = "the sound device came up with an unsupported sample format";
        return nullptr;
    }
    const char* current = SDL_GetCurrentAudioDriver();
    if (current && std::strcmp(current, "dummy") == 0) dummy = true;
    Log::debug("audio: device open, driver " + std::string(current ? current : "?") + ", " + std::to_string(rate) +
               " Hz, " + std::to_string(channels) + " channels");
    return std::make_unique<SdlAudioBackend>(rate, channels, format, dummy);
}

} // namespace eng
