#pragma once
// The voices that are sounding and the code that mixes them into the output stream.
// Each voice plays one clip, resampled for its pitch and the output rate with linear
// interpolation, at a gain that glides to its target over one block so changes never click.
// All calls are thread-safe: a device backend renders from its audio thread.
#include "eng/audio/SoundClip.h"

#include <array>
#include <cstdint>
#include <mutex>

namespace eng {

struct VoiceId {
    int32_t index = -1;
    uint32_t generation = 0;
    bool valid() const { return index >= 0; }
};

struct VoiceStart {
    SoundClipPtr clip;
    float gain = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    bool oneShot = false;
    int32_t owner = -1; // who started it; the system refreshes gains by owner
    float scale = 1.0f; // extra factor of this voice (a one-shot's volume scale)
};

class VoiceMixer {
public:
    static constexpr int32_t kMaxVoices = 64;

    VoiceMixer(int32_t outputRate = SoundClip::kDefaultRate, int32_t outputChannels = 2);
    void setOutputFormat(int32_t rate, int32_t channels);
    int32_t outputRate() const { return rate_; }
    int32_t outputChannels() const { return channels_; }

    // Starts a voice. When all voices are busy the oldest one-shot (else the oldest voice) gives
    // way. Returns an invalid id for an empty clip.
    VoiceId start(const VoiceStart& v);
    void stop(VoiceId id);
    void stopOwner(int32_t owner);
    bool playing(VoiceId id) const;
    bool ownerPlaying(int32_t owner) const;
    // Clip position of the voice in seconds; 0 when it is not playing.
    float position(VoiceId id) const;
    void setLoop(VoiceId id, bool loop);
    // Holds every voice sounding now where it is (silent, not advancing, still playing) until
    // releaseHeld(); voices started meanwhile sound as usual. For stopped game time.
    void holdAll();
    void releaseHeld();
    int32_t heldCount() const;

    // Sets target gain and pitch of every playing voice: fn(owner, scale, gain&, pitch&).
    template <typename Fn>
    void refresh(Fn&& fn) {
        std::lock_guard lock(mutex_);
        for (Voice& v : voices_)
            if (v.active) fn(v.owner, v.scale, v.targetGain, v.pitch);
    }
    // Drops the clip references of finished voices. Call from the main thread, so a clip is
    // never freed on the audio thread.
    void collect();

    // Mixes `frames` frames into out (interleaved, outputChannels wide, overwritten), advancing
    // every voice. With out == nullptr the voices only advance.
    void render(float* out, int32_t frames);
    int32_t activeCount() const;
    // Output frames rendered so far.
    int64_t renderedFrames() const;

private:
    struct Voice {
        SoundClipPtr clip;
        double pos = 0.0;
        float pitch = 1.0f;
        float gain = 0.0f; // current
        float targetGain = 0.0f;
        float scale = 1.0f;
        int32_t owner = -1;
        uint32_t generation = 0;
        uint64_t serial = 0; // start order, for stealing
        bool active = false;
        bool loop = false;
        bool oneShot = false;
        bool held = false;
    };
    const Voice* find(VoiceId id) const;
    Voice* find(VoiceId id);
    void mixVoice(Voice& v, float* out, int32_t frames);

    mutable std::mutex mutex_;
    std::array<Voice, kMaxVoices> voices_{};
    int32_t rate_;
    int32_t channels_;
    uint64_t serial_ = 0;
    int64_t rendered_ = 0;
};

} // namespace eng
