#pragma once
// Where mixed audio goes: a sound device, or nowhere (headless runs and tests).
#include "eng/audio/VoiceMixer.h"

#include <memory>
#include <string>
#include <vector>

namespace eng {

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual const char* name() const = 0;
    virtual int32_t outputRate() const = 0;
    virtual int32_t outputChannels() const = 0;
    // Connects the voices: from now on the backend renders them. Called once.
    virtual void attach(VoiceMixer& voices) = 0;
    // Once per frame from the main thread. A device renders on its own clock and ignores dt;
    // the null backend advances the voices by dt.
    virtual void update(float dt) = 0;
};

// Plays nothing but keeps time: each update advances the voices by dt seconds of output, so
// playing and stopping behave as with a device. Can keep what it rendered for inspection.
class NullAudioBackend : public AudioBackend {
public:
    explicit NullAudioBackend(int32_t rate = 44100, int32_t channels = 2);
    const char* name() const override { return "null"; }
    int32_t outputRate() const override { return rate_; }
    int32_t outputChannels() const override { return channels_; }
    void attach(VoiceMixer& voices) override { voices_ = &voices; }
    void update(float dt) override;

    // While on, every rendered sample is appended to captured() (interleaved). Off by default:
    // the voices then only advance, which costs next to nothing.
    void setCapture(bool on) { capture_ = on; }
    const std::vector<float>& captured() const { return captured_; }
    void clearCapture() { captured_.clear(); }

private:
    VoiceMixer* voices_ = nullptr;
    int32_t rate_, channels_;
    double carry_ = 0.0; // fraction of a frame left over from the last update
    bool capture_ = false;
    std::vector<float> captured_;
};

// Opens the sound device through SDL_mixer. When no device opens (no sound card), it retries
// with SDL's dummy audio driver, which plays nothing but keeps real time. Returns nullptr, with
// the reason in `error`, only when even that fails.
std::unique_ptr<AudioBackend> openDeviceAudioBackend(std::string* error = nullptr);

} // namespace eng
