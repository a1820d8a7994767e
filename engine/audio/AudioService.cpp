#include "engine/audio/AudioService.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Content.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

#include <algorithm>

namespace eng {
namespace {
// Runs after the end-of-frame hooks of the screen captures and the like.
constexpr int kAudioHookOrder = 100;

AudioMixer loadMixer() {
    const std::string path = Content::path("audio/mixer.json");
    if (!Content::exists("audio/mixer.json")) return AudioMixer::standardLayout();
    try {
        return AudioMixer::loadLayout(path);
    } catch (const AudioMixerError& e) {
        Log::error(std::string("audio: ") + e.what() + "; using the standard mixer layout");
        return AudioMixer::standardLayout();
    }
}
} // namespace

AudioService::AudioService() {
    Engine& engine = Engine::get();
    system_ = AudioSystem::create(engine.headless(), loadMixer());
    soundFile_ = Content::path("audio/sounds.json");
    hook_ = engine.addHook(FramePhase::EndOfFrame, [this] { update(Engine::get().unscaledDeltaTime()); }, kAudioHookOrder);
}

AudioService::~AudioService() {
    if (Engine* e = Engine::tryGet()) e->removeHook(hook_);
    // Sources still alive go quiet (the system cuts their emitters loose).
    system_.reset();
}

AudioService& AudioService::shared() {
    Engine& e = Engine::get();
    if (AudioService* s = e.service<AudioService>()) return *s;
    auto s = std::make_shared<AudioService>();
    AudioService* raw = e.setService(s);
    // The mixer is reachable as a service of its own, sharing the audio service's lifetime.
    e.setService(std::shared_ptr<AudioMixer>(s, &raw->mixer()));
    return *raw;
}

AudioMixer& AudioMixer::shared() { return AudioService::shared().mixer(); }

NullAudioBackend* AudioService::nullBackend() { return dynamic_cast<NullAudioBackend*>(&system_->backend()); }

void AudioService::setSoundFile(const std::string& path) {
    soundFile_ = path;
    recipesLoaded_ = false;
    recipes_.clear();
    rendered_.clear();
    warned_.clear();
}

void AudioService::loadRecipes() {
    recipesLoaded_ = true;
    try {
        recipes_ = loadSoundFile(soundFile_);
    } catch (const SynthError& e) {
        Log::error(std::string("audio: ") + e.what());
        recipes_.clear();
    }
    rendered_.assign(recipes_.size(), nullptr);
}

SoundClipPtr AudioService::clip(std::string_view name) {
    if (name.empty()) return nullptr;
    for (const SoundClipPtr& c : added_)
        if (c->name() == name) return c;
    if (!recipesLoaded_) loadRecipes();
    for (size_t i = 0; i < recipes_.size(); ++i) {
        if (recipes_[i].name != name) continue;
        if (!rendered_[i]) {
            try {
                // Without a device the voices only advance: the samples are rendered if
                // something reads them (a capture), not for every sound that plays.
                rendered_[i] = std::make_shared<const SoundClip>(nullBackend() ? renderSynthLater(recipes_[i])
                                                                               : renderSynth(recipes_[i]));
            } catch (const SynthError& e) {
                Log::error(std::string("audio: ") + e.what());
                return nullptr;
            }
        }
        return rendered_[i];
    }
    if (std::find(warned_.begin(), warned_.end(), name) == warned_.end()) {
        warned_.emplace_back(name);
        Log::warning("audio: no sound named '" + std::string(name) + "' in " + soundFile_);
    }
    return nullptr;
}

void AudioService::addClip(SoundClipPtr c) {
    if (!c) return;
    for (SoundClipPtr& have : added_)
        if (have->name() == c->name()) {
            have = std::move(c);
            return;
        }
    added_.push_back(std::move(c));
}

void AudioService::enrol(AudioSource* s) {
    if (std::find(sources_.begin(), sources_.end(), s) == sources_.end()) sources_.push_back(s);
}

void AudioService::withdraw(AudioSource* s) {
    auto it = std::find(sources_.begin(), sources_.end(), s);
    if (it == sources_.end()) return;
    *it = sources_.back();
    sources_.pop_back();
}

void AudioService::update(float dt) {
    for (AudioSource* s : sources_) s->sync();
    system_->update(dt);
    // Sources enabled this frame and configured since start now. Playing may not add or remove
    // sources, so walking the list is safe.
    for (AudioSource* s : sources_) {
        if (!s->awakePending_) continue;
        s->awakePending_ = false;
        if (s->playOnAwake && s->isActiveAndEnabled() && s->resolvedClip()) s->play();
    }
}

} // namespace eng
