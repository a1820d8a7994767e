/*
 * Connects a component's public fields to the sound emitter that does the playing. Code and data
 * may write the fields directly; sync() carries them over, both in the audio service's update and
 * before a play or gain query. Clip and group names are looked up only when their text changes.
 * The emitter exists from onCreate() to onDestroy(), and most methods allow for its absence.
 */
#include "eng/audio/AudioSource.h"

#include "eng/audio/AudioService.h"
#include "eng/core/ContentRules.h"
#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/core/Reflection.h"

namespace eng {

AudioSource::AudioSource() = default;
AudioSource::~AudioSource() = default;

void AudioSource::onCreate() {
    AudioService& audio = AudioService::get();
    emitter_ = std::make_unique<SoundEmitter>(audio.system());
    audio.enrol(this);
}

// sync() must come first, as it resolves clipPtr_. The pending flag is set even when playOnAwake
// is off, because the field may still change before the audio update checks it again.
void AudioSource::onEnable() {
    sync();
    if (playOnAwake && clipPtr_) play();
    else awakePending_ = true; // configured after it was added: the audio update starts it
}

void AudioSource::onDisable() {
    awakePending_ = false;
    if (emitter_) emitter_->stop();
}

void AudioSource::onDestroy() {
    // Fetches the service only if it is already there, so destroying a source late does not start
    // one.
    if (AudioService* s = Engine::tryGet() ? Engine::get().service<AudioService>() : nullptr) s->withdraw(this);
    emitter_.reset();
}

void AudioSource::setClip(SoundClipPtr c) {
    clip = c ? c->name() : std::string();
    // Marking the name as resolved makes resolvedClip() keep this object and not look for a sound
    // of the same name.
    clipResolved_ = clip;
    clipPtr_ = std::move(c);
    warnedClip_ = false;
}

// A failed lookup is remembered as null too, so an unknown name is not searched for again until
// the text changes.
SoundClipPtr AudioSource::resolvedClip() {
    if (clip != clipResolved_) {
        clipResolved_ = clip;
        clipPtr_ = clip.empty() ? nullptr : AudioService::get().clip(clip);
        warnedClip_ = false;
    }
    return clipPtr_;
}

void AudioSource::setOutputGroup(const MixerGroup* group) {
    group_ = group;
    outputGroup = group ? group->path() : std::string();
    groupResolved_ = outputGroup;
}

void AudioSource::sync() {
    if (!emitter_) return;
    // The emitter clamps its own copy: a volume of 1.5 becomes 1 there, still differs from the
    // field, and is simply set again at the next sync.
    if (volume != emitter_->volume()) emitter_->setVolume(volume);
    if (pitch != emitter_->pitch()) emitter_->setPitch(pitch);
    if (loop != emitter_->loop()) emitter_->setLoop(loop);
    emitter_->setPlayOnAwake(playOnAwake);
    emitter_->setClip(resolvedClip());
    if (outputGroup != groupResolved_) {
        // Recorded before the lookup, so a missing group is warned about once and not at every
        // sync.
        groupResolved_ = outputGroup;
        group_ = outputGroup.empty() ? nullptr : AudioService::get().mixer().findGroup(outputGroup);
        if (!group_ && !outputGroup.empty())
            Log::warning("audio: " + gameObject().path() + ": no mixer group '" + outputGroup +
                         "'; playing into the root");
    }
    emitter_->setOutputGroup(const_cast<MixerGroup*>(group_));
}

bool AudioSource::ready(const char* what) {
    if (emitter_ && isActiveAndEnabled()) return true;
    Log::warning(std::string("audio: ") + what + " on " + gameObject().path() +
                 ": the source is disabled, its object inactive, or it was never started");
    return false;
}

void AudioSource::play() {
    if (!ready("play()")) return;
    // Without this the next audio update could start the sound a second time.
    awakePending_ = false;
    sync();
    if (!clipPtr_) {
        if (!warnedClip_) {
            Log::warning("audio: play() on " + gameObject().path() + ": no clip" +
                         (clip.empty() ? std::string() : " named '" + clip + "'"));
            warnedClip_ = true;
        }
        return;
    }
    emitter_->play();
}

void AudioSource::playOneShot(const SoundClipPtr& c, float volumeScale) {
    if (!ready("playOneShot()")) return;
    sync();
    emitter_->playOneShot(c, volumeScale);
}

void AudioSource::playOneShot(const std::string& soundName, float volumeScale) {
    // Tested before the lookup, so a disabled source does not cause a sound to be rendered.
    if (!ready("playOneShot()")) return;
    SoundClipPtr c = AudioService::get().clip(soundName);
    if (!c) return; // the service has warned about the name
    playOneShot(c, volumeScale);
}

void AudioSource::stop() {
    awakePending_ = false;
    if (emitter_) emitter_->stop();
}

bool AudioSource::isPlaying() const { return emitter_ && emitter_->isPlaying(); }

float AudioSource::time() const { return emitter_ ? emitter_->time() : 0.0f; }

// Syncs first so that fields changed since the last update count, which is why it is not const.
float AudioSource::effectiveGain() {
    sync();
    return emitter_ ? emitter_->effectiveGain() : 0.0f;
}

// Every clip an audio source plays is a sound of the bank.
RS_CONTENT_RULE(audioSources, kRulesTemplate | kRulesScene) {
    // An empty clip passes, since a source may be given its sound by code.
    for (auto* a : check.all<AudioSource>())
        if (!a->clip.empty() && !check.sounds().count(a->clip))
            check.problem("AudioSource on " + ContentCheck::nameOf(&a->gameObject()) + " plays \"" + a->clip +
                          "\", which is not in audio/sounds.json");
}

} // namespace eng

using eng::AudioSource;
// Values written through these fields need no setter call: the next sync() picks them up.
RS_COMPONENT(AudioSource) {
    t.field("clip", &AudioSource::clip);
    t.field("volume", &AudioSource::volume);
    t.field("pitch", &AudioSource::pitch);
    t.field("loop", &AudioSource::loop);
    t.field("playOnAwake", &AudioSource::playOnAwake);
    t.field("outputGroup", &AudioSource::outputGroup);
    t.method("play", &AudioSource::play);
    t.method("stop", &AudioSource::stop);
}
