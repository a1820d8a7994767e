#pragma once
// The engine's audio: a mixer layout, the sounding voices and a backend that plays them.
// Sound emitters (SoundEmitter) belong to one system; one that outlives it goes quiet and inert.
#include "eng/audio/AudioBackend.h"
#include "eng/audio/AudioMixer.h"
#include "eng/audio/VoiceMixer.h"

#include <memory>
#include <vector>

namespace eng {

class SoundEmitter;

class AudioSystem {
public:
    explicit AudioSystem(std::unique_ptr<AudioBackend> backend, AudioMixer mixer = AudioMixer::standardLayout());
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // A headless system plays through the null backend; otherwise the sound device (or SDL's
    // dummy driver), and the null backend with a warning when not even that opens.
    static std::unique_ptr<AudioSystem> create(bool headless, AudioMixer mixer = AudioMixer::standardLayout());

    AudioMixer& mixer() { return mixer_; }
    const AudioMixer& mixer() const { return mixer_; }
    AudioBackend& backend() { return *backend_; }
    VoiceMixer& voices() { return voices_; }

    // Once per frame: brings every voice's gain and pitch up to date with its emitter and the
    // mixer, then lets the backend advance (the null backend by dt seconds).
    void update(float dt);
    // Brings gains and pitches up to date without advancing time.
    void refresh();
    void stopAll();
    int32_t activeVoices() const { return voices_.activeCount(); }
    // Seconds of output rendered so far.
    double outputTime() const;

private:
    friend class SoundEmitter;
    int32_t enrol(SoundEmitter* e);
    void withdraw(int32_t id);

    AudioMixer mixer_;
    VoiceMixer voices_; // before backend_: the backend stops first
    std::unique_ptr<AudioBackend> backend_;
    std::vector<SoundEmitter*> emitters_; // by emitter id; null slots are free
    std::vector<int32_t> freeIds_;
};

// Something that plays sounds: a clip with volume, pitch, loop and play-on-awake settings, routed
// to a mixer group. play() restarts the clip from its start; playOneShot() adds an overlapping
// voice that the next play() does not cut. Its effective gain is volume x the gains of its
// group and every group above it. With no group it goes to the mixer's root.
class SoundEmitter {
public:
    explicit SoundEmitter(AudioSystem& system);
    ~SoundEmitter();
    SoundEmitter(const SoundEmitter&) = delete;
    SoundEmitter& operator=(const SoundEmitter&) = delete;

    void setClip(SoundClipPtr clip) { clip_ = std::move(clip); }
    const SoundClipPtr& clip() const { return clip_; }
    // 0..1; values outside are clamped, non-finite ones refused with a warning.
    void setVolume(float v);
    float volume() const { return volume_; }
    // Playback speed and pitch together, 0.01..16 (1 is as recorded).
    void setPitch(float p);
    float pitch() const { return pitch_; }
    void setLoop(bool loop);
    bool loop() const { return loop_; }
    void setPlayOnAwake(bool on) { playOnAwake_ = on; }
    bool playOnAwake() const { return playOnAwake_; }
    void setOutputGroup(MixerGroup* group) { group_ = group; }
    MixerGroup* outputGroup() const { return group_; }

    // Starts the clip from its beginning, replacing what play() started before. Without a clip
    // it logs a warning and does nothing.
    void play();
    // Plays a clip once more, on top of whatever this emitter is playing.
    void playOneShot(const SoundClipPtr& clip, float volumeScale = 1.0f);
    void playOneShot() { playOneShot(clip_); }
    // Stops everything this emitter plays, one-shots included.
    void stop();
    // True while any voice of this emitter sounds.
    bool isPlaying() const;
    // Seconds into the clip that play() started; 0 when it is not playing.
    float time() const;
    float effectiveGain() const;

private:
    friend class AudioSystem;
    AudioSystem* system_; // null once the system is gone
    int32_t id_;
    SoundClipPtr clip_;
    float volume_ = 1.0f;
    float pitch_ = 1.0f;
    bool loop_ = false;
    bool playOnAwake_ = false;
    MixerGroup* group_ = nullptr;
    VoiceId main_;
};

} // namespace eng
