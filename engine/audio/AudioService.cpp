#include "eng/audio/AudioService.h"

#include "eng/audio/AudioSource.h"
#include "eng/core/Content.h"
#include "eng/core/Engine.h"
#include "eng/core/Log.h"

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
    hook_ = engine.addHook(FrameStep::Audio, [this] { update(Engine::get().unscaledDeltaTime()); });
    // The sounds start rendering now, on the worker.
    if (Content::exists("audio/sounds.json")) loadRecipes();
}

AudioService::~AudioService() {
    stopRendering();
    hook_.disconnect();
    // Sources still alive go quiet (the system cuts their emitters loose).
    system_.reset();
}

AudioService& AudioService::get() {
    Engine& e = Engine::get();
    if (AudioService* s = e.service<AudioService>()) return *s;
    auto s = std::make_shared<AudioService>();
    AudioService* raw = e.setService(s);
    // The mixer is reachable as a service of its own, sharing the audio service's lifetime.
    e.setService(std::shared_ptr<AudioMixer>(s, &raw->mixer()));
    return *raw;
}

AudioMixer& AudioMixer::get() { return AudioService::get().mixer(); }

NullAudioBackend* AudioService::nullBackend() { return dynamic_cast<NullAudioBackend*>(&system_->backend()); }

void AudioService::setSoundFile(const std::string& path) {
    stopRendering();
    soundFile_ = path;
    recipesLoaded_ = false;
    recipes_.clear();
    rendered_.clear();
    renderState_.clear();
    renderError_.clear();
    warned_.clear();
}

void AudioService::loadRecipes() {
    recipesLoaded_ = true;
    try {
        std::vector<std::string> skipped;
        recipes_ = loadSoundFile(soundFile_, &skipped);
        for (const std::string& why : skipped) Log::error("audio: " + why + "; that sound stays silent");
    } catch (const SynthError& e) {
        Log::error(std::string("audio: ") + e.what());
        recipes_.clear();
    }
    rendered_.assign(recipes_.size(), nullptr);
    renderState_.assign(recipes_.size(), RenderState::Waiting);
    renderError_.assign(recipes_.size(), std::string());
    // Without a device the voices only advance: samples are made if something reads them (a
    // capture), so there is nothing for a worker to do.
    if (recipes_.empty() || nullBackend()) return;
    renderAhead();
}

void AudioService::renderAhead() {
    if (!recipesLoaded_) loadRecipes();
    if (recipes_.empty() || renderer_.joinable()) return;
    cancelRender_ = false;
    renderer_ = std::thread([this] { renderInBackground(); });
}

void AudioService::stopRendering() {
    if (!renderer_.joinable()) return;
    cancelRender_ = true;
    renderer_.join();
}

// The worker: every recipe not yet taken, in the file's order. Recipes are not changed while it
// runs (a new sound file stops it first).
void AudioService::renderInBackground() {
    for (size_t i = 0; i < recipes_.size() && !cancelRender_; ++i) {
        {
            std::lock_guard lock(renderMutex_);
            if (renderState_[i] != RenderState::Waiting) continue;
            renderState_[i] = RenderState::Rendering;
        }
        SoundClipPtr clip;
        std::string error;
        try {
            clip = std::make_shared<const SoundClip>(renderSynth(recipes_[i], &cancelRender_));
        } catch (const SynthCancelled&) {
            std::lock_guard lock(renderMutex_);
            renderState_[i] = RenderState::Waiting; // taken up again by whoever asks for it
            renderDone_.notify_all();
            return;
        } catch (const SynthError& e) {
            error = e.what();
        }
        std::lock_guard lock(renderMutex_);
        finishRender(i, std::move(clip), std::move(error));
    }
}

// Under the mutex: the render of recipe i is over (a clip, or the error that stopped it).
void AudioService::finishRender(size_t i, SoundClipPtr clip, std::string error) {
    rendered_[i] = std::move(clip);
    renderError_[i] = std::move(error);
    renderState_[i] = rendered_[i] ? RenderState::Done : RenderState::Failed;
    renderDone_.notify_all();
}

SoundClipPtr AudioService::rendered(size_t i) {
    std::unique_lock lock(renderMutex_);
    renderDone_.wait(lock, [&] { return renderState_[i] != RenderState::Rendering; });
    if (renderState_[i] == RenderState::Waiting) {
        renderState_[i] = RenderState::Rendering;
        lock.unlock();
        SoundClipPtr clip;
        std::string error;
        try {
            clip = std::make_shared<const SoundClip>(nullBackend() ? renderSynthLater(recipes_[i])
                                                                   : renderSynth(recipes_[i]));
        } catch (const SynthError& e) {
            error = e.what();
        }
        lock.lock();
        finishRender(i, std::move(clip), std::move(error));
    }
    if (renderState_[i] == RenderState::Failed) {
        // Reported once, on the first request.
        if (!renderError_[i].empty()) Log::error("audio: " + renderError_[i]);
        renderError_[i].clear();
        return nullptr;
    }
    return rendered_[i];
}

SoundClipPtr AudioService::clip(std::string_view name) {
    if (name.empty()) return nullptr;
    for (const SoundClipPtr& c : added_)
        if (c->name() == name) return c;
    if (!recipesLoaded_) loadRecipes();
    for (size_t i = 0; i < recipes_.size(); ++i)
        if (recipes_[i].name == name) return rendered(i);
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
    const Engine* engine = Engine::tryGet();
    const bool stopped = engine && engine->paused();
    if (stopped != holding_) {
        holding_ = stopped;
        if (stopped) system_->voices().holdAll();
        else system_->voices().releaseHeld();
    }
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
