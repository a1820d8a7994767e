/*
 * Ties emitters, mixer, voices and output backend together. An emitter registers for an id, and
 * its voices carry that id as owner, which lets the system update or stop them later. Each update
 * works out gain and pitch afresh, lets the backend advance, then collects voices. System and
 * emitters may be destroyed in either order, because each side detaches itself from the other.
 */
#include "eng/audio/AudioSystem.h"

#include "eng/core/Log.h"

#include <algorithm>
#include <cmath>

namespace eng {

AudioSystem::AudioSystem(std::unique_ptr<AudioBackend> backend, AudioMixer mixer)
    : mixer_(std::move(mixer)), backend_(std::move(backend)) {
    if (!backend_) backend_ = std::make_unique<NullAudioBackend>();
    // The format has to be set before attach(), after which a device may ask for samples at once.
    voices_.setOutputFormat(backend_->outputRate(), backend_->outputChannels());
    backend_->attach(voices_);
}

AudioSystem::~AudioSystem() {
    // Emitters left over are cut loose so they never touch a dead system.
    backend_.reset();
    for (SoundEmitter* e : emitters_)
        if (e) e->system_ = nullptr;
}

// A missing device is not fatal: the null backend takes its place, so there is a backend in every
// case.
std::unique_ptr<AudioSystem> AudioSystem::create(bool headless, AudioMixer mixer) {
    std::unique_ptr<AudioBackend> backend;
    if (!headless) {
        std::string error;
        backend = openDeviceAudioBackend(&error);
        if (!backend) Log::warning("audio: " + error + "; sound is off");
    }
    if (!backend) backend = std::make_unique<NullAudioBackend>();
    return std::make_unique<AudioSystem>(std::move(backend), std::move(mixer));
}

// An id is a slot index, and slots are reused but not removed, so other ids stay valid. If 1 of 0,
// 1, 2 is withdrawn, the next emitter gets 1.
int32_t AudioSystem::enrol(SoundEmitter* e) {
    if (!freeIds_.empty()) {
        const int32_t id = freeIds_.back();
        freeIds_.pop_back();
        emitters_[static_cast<size_t>(id)] = e;
        return id;
    }
    emitters_.push_back(e);
    return static_cast<int32_t>(emitters_.size() - 1);
}

void AudioSystem::withdraw(int32_t id) {
    // Must happen before the slot is freed, or the next emitter with this id would take over the
    // old voices.
    voices_.stopOwner(id);
    emitters_[static_cast<size_t>(id)] = nullptr;
    freeIds_.push_back(id);
}

void AudioSystem::refresh() {
    voices_.refresh([this](int32_t owner, float scale, float& gain, float& pitch) {
        const SoundEmitter* e = owner >= 0 && owner < static_cast<int32_t>(emitters_.size())
                                    ? emitters_[static_cast<size_t>(owner)]
                                    : nullptr;
        // A voice whose owner has gone is muted, and its pitch is left alone.
        if (!e) {
            gain = 0.0f;
            return;
        }
        gain = e->effectiveGain() * scale;
        pitch = e->pitch_;
    });
}

void AudioSystem::update(float dt) {
    // Comes before the backend's step so that a backend rendering inside update() uses this
    // frame's values.
    refresh();
    backend_->update(dt);
    voices_.collect();
}

void AudioSystem::stopAll() {
    for (size_t i = 0; i < emitters_.size(); ++i)
        if (emitters_[i]) voices_.stopOwner(static_cast<int32_t>(i));
}

// Measures sound rendered, not time passed: 66150 frames at 44100 Hz are 1.5 seconds.
double AudioSystem::outputTime() const {
    return static_cast<double>(voices_.renderedFrames()) / std::max(1, voices_.outputRate());
}

// ---------------------------------------------------------------------------------------------

SoundEmitter::SoundEmitter(AudioSystem& system) : system_(&system), id_(system.enrol(this)) {}

SoundEmitter::~SoundEmitter() {
    if (system_) system_->withdraw(id_);
}

void SoundEmitter::setVolume(float v) {
    if (!std::isfinite(v)) {
        Log::warning("audio: volume must be a finite number; kept " + std::to_string(volume_));
        return;
    }
    volume_ = std::clamp(v, 0.0f, 1.0f);
}

void SoundEmitter::setPitch(float p) {
    if (!std::isfinite(p)) {
        Log::warning("audio: pitch must be a finite number; kept " + std::to_string(pitch_));
        return;
    }
    pitch_ = std::clamp(p, 0.01f, 16.0f);
}

void SoundEmitter::setLoop(bool loop) {
    loop_ = loop;
    // Passed on at once, since refresh() carries only gain and pitch.
    if (system_) system_->voices_.setLoop(main_, loop);
}

// Without a group the emitter plays into the root. A volume of 0.5 in a chain with gain 0.5 gives
// 0.25.
float SoundEmitter::effectiveGain() const {
    if (group_) return volume_ * group_->chainGain();
    return system_ ? volume_ * system_->mixer_.root().chainGain() : 0.0f;
}

void SoundEmitter::play() {
    if (!system_) return;
    if (!clip_ || clip_->empty()) {
        Log::warning("audio: play() on a sound emitter without a clip");
        return;
    }
    // An emitter has one main voice, so playing again restarts it; one-shots carry on.
    system_->voices_.stop(main_);
    VoiceStart s;
    s.clip = clip_;
    s.gain = effectiveGain();
    s.pitch = pitch_;
    s.loop = loop_;
    s.owner = id_;
    main_ = system_->voices_.start(s);
}

void SoundEmitter::playOneShot(const SoundClipPtr& clip, float volumeScale) {
    if (!system_) return;
    if (!clip || clip->empty()) {
        Log::warning("audio: playOneShot() without a clip");
        return;
    }
    VoiceStart s;
    s.clip = clip;
    // There is no upper limit: 2 doubles the level, negative values give 0 and non-finite ones 1.
    // The scale is also stored by itself because refresh() multiplies it in again.
    s.scale = std::isfinite(volumeScale) ? std::max(0.0f, volumeScale) : 1.0f;
    s.gain = effectiveGain() * s.scale;
    s.pitch = pitch_;
    s.oneShot = true;
    s.owner = id_;
    system_->voices_.start(s);
}

// Stops by owner, which ends one-shots as well as the main voice.
void SoundEmitter::stop() {
    if (system_) system_->voices_.stopOwner(id_);
    main_ = {};
}

bool SoundEmitter::isPlaying() const { return system_ && system_->voices_.ownerPlaying(id_); }

float SoundEmitter::time() const { return system_ ? system_->voices_.position(main_) : 0.0f; }

} // namespace eng
