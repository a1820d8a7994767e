/*
 * Plays the game's named sounds and applies the stored sound and vibration settings. On creation
 * each entry of soundsArray gets an audio source of its own, routed through the MixerController,
 * and on the first frame the stored settings reach the mixer and the vibration service. Calls by
 * name go through Entry, which finds the sound and warns when it cannot be played. A timed Play
 * also starts a Fade routine, and _fadeIds, kept parallel to soundsArray, decides which routine
 * may still touch a source. The content rule at the end checks the sounds and their bindings.
 */
#include "game/fx/SfxManager.h"

#include "eng/audio/AudioSource.h"
#include "eng/audio/VibrationService.h"
#include "eng/core/ContentRules.h"
#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/core/Time.h"
#include "game/core/ContentChecks.h"
#include "game/core/SaveData.h"
#include "game/fx/MixerController.h"
#include "game/ui/SettingSwitch.h"

namespace game {

namespace {
using Setting = PrefKeys::Setting;

// May be null, so callers test the result before using it.
SaveData* save() { return SaveData::Instance.get(); }

// A setting that was never stored counts as on.
bool settingOn(Setting s) {
    // Only a stored 1 means on; any other stored value counts as off.
    SaveData* d = save();
    if (!d || !d->HasSettingState(s)) return true;
    return d->GetSettingState(s) == 1;
}
} // namespace

void SfxManager::onCreate() {
    // A controller set in the scene wins; the one on the same object is only the fallback.
    if (!mixerController) mixerController = eng::Ref<MixerController>(gameObject().getComponent<MixerController>());
    MixerController* mixer = mixerController.get();
    if (!mixer)
        eng::Log::error(gameObject().path() +
                        ": SfxManager needs a MixerController on the same object; sounds play into the master group");
    // Entry i of soundsArray owns _fadeIds[i], and 0 means that no fade is running.
    _fadeIds.assign(soundsArray.size(), 0);
    for (Sounds& s : soundsArray) {
        auto* src = gameObject().addComponent<eng::AudioSource>();
        // The loop variable is a reference, so the source is stored in the array's own entry,
        // where Entry and Fade look for it.
        s.Source = eng::Ref<eng::AudioSource>(src);
        src->clip = s.Clip;
        src->volume = s.Volume;
        src->pitch = s.Pitch;
        src->playOnAwake = s.PlayOnAwake;
        src->loop = s.loop;
        MixerController::SoundType type = MixerController::SoundType::effect;
        if (s.group == "ambient") type = MixerController::SoundType::ambient;
        else if (s.group != "effect")
            eng::Log::error(gameObject().path() + ": sound \"" + s.name + "\" names the group \"" + s.group +
                            "\"; expected \"effect\" or \"ambient\". It goes to the effects");
        // Without a controller the sources are still created and playable; they just stay
        // unrouted.
        if (mixer) mixer->SetMixer(type, src);
    }
}

void SfxManager::onFirstFrame() {
    // A fresh install has no sound setting: it starts with sound on, and says so in the store.
    if (SaveData* d = save(); d && !d->HasSettingState(Setting::Sound)) d->SaveSettingState(Setting::Sound, 1);
    // Without save data the sound counts as on.
    int32_t sound = save() ? save()->GetSettingState(Setting::Sound) : 1;
    if (MixerController* mixer = mixerController.get()) mixer->RestrictMaster(sound == 1);
    // Unlike the sound, a missing vibration setting is not written to the store; settingOn just
    // reads it as on.
    eng::VibrationService::get().setEnabled(settingOn(Setting::Vibration));
}

// The pointer leads into soundsArray, so it must not be kept across a change to that list.
Sounds* SfxManager::Find(const std::string& clipName) {
    // The first entry with the name, exactly as written; later ones of the same name are never found.
    for (Sounds& s : soundsArray)
        if (s.name == clipName) return &s;
    return nullptr;
}

// The common gate of the calls by name: a non-null result has a live source and can be used at
// once. The operation's name only serves the warning.
Sounds* SfxManager::Entry(const std::string& clipName, const char* operation) {
    Sounds* s = Find(clipName);
    if (!s) {
        eng::Log::warning(gameObject().path() + ": SfxManager." + operation + " has no sound named \"" + clipName +
                          "\"");
        return nullptr;
    }
    if (!s->Source) {
        eng::Log::warning(gameObject().path() + ": SfxManager." + operation + ": sound \"" + clipName +
                          "\" has no source");
        return nullptr;
    }
    return s;
}

void SfxManager::Play(const std::string& clipName) {
    if (Sounds* s = Entry(clipName, "Play")) s->Source->play();
}

// The duration is the time at full volume before the fade, not the length of the fade. With 2 the
// sound plays for two seconds, sinks over about one more and is then stopped.
void SfxManager::Play(const std::string& clipName, float duration) {
    Sounds* s = Entry(clipName, "Play");
    if (!s) return;
    // Entry returned an element of soundsArray, so the pointer difference is its index.
    size_t index = static_cast<size_t>(s - soundsArray.data());
    // The list may have changed size since onCreate. Resizing keeps the ids already there and
    // gives new entries 0.
    if (_fadeIds.size() != soundsArray.size()) _fadeIds.resize(soundsArray.size(), 0);
    // A new fade replaces one still running on this source, which then leaves the volume alone.
    uint64_t id = _nextFadeId++;
    _fadeIds[index] = id;
    // An earlier fade may have left the source quiet, so the entry's volume is put back before the
    // sound starts.
    s->Source->volume = s->Volume;
    s->Source->play();
    startRoutine(Fade(s->Source, duration, s->Volume, id));
}

// The parameters are taken by value because the routine outlives the call that starts it; the
// copies live in its own frame, where the lambda's reference to source stays valid.
eng::Routine SfxManager::Fade(eng::Ref<eng::AudioSource> source, float duration, float volume, uint64_t fadeId) {
    auto current = [this, &source, fadeId] {
        // The entry is looked up by its source rather than by a remembered index, so the check
        // still holds if the list is reordered. A source no longer in the list ends the fade.
        for (size_t i = 0; i < soundsArray.size() && i < _fadeIds.size(); ++i)
            if (soundsArray[i].Source == source) return _fadeIds[i] == fadeId;
        return false;
    };
    co_await eng::waitSeconds(duration);
    float t = 0;
    // t counts seconds, so the fade takes about one. With a volume of 0.8 and frames of 0.25 s the
    // steps are 0.8, 0.6, 0.4, 0.2 and 0; then t is 1.25 and the loop ends.
    while (t <= 1.0f) {
        // Fetched again after each wait, as the source may have been destroyed in the meantime.
        eng::AudioSource* src = source.get();
        if (!src || !current()) co_return;
        src->volume = volume * (1.0f - eng::clampf(t, 0.0f, 1.0f));
        t += eng::Time::delta();
        co_await eng::nextFrame();
    }
    // A new fade may have started during the loop's last wait, so ownership is checked once more
    // before the source is stopped.
    if (!current()) co_return;
    if (eng::AudioSource* src = source.get()) {
        // Stopped before the volume is restored, so that the end of the sound is not heard at full
        // volume.
        src->stop();
        src->volume = volume; // the entry's own volume, whatever was playing before
    }
    // Ids start at 1, so the 0 written here matches no fade and frees the entry.
    for (size_t i = 0; i < soundsArray.size() && i < _fadeIds.size(); ++i)
        if (soundsArray[i].Source == source) _fadeIds[i] = 0;
}

void SfxManager::PlayOneShot(const std::string& clipName) {
    if (Sounds* s = Entry(clipName, "PlayOneShot")) s->Source->playOneShot(s->Clip);
}

// Plays an entry's clip on the caller's source. The entry's own volume, pitch and group are not
// applied.
void SfxManager::PlayOneShot(eng::AudioSource* source, int32_t soundIndex) {
    if (soundIndex < 0 || soundIndex >= static_cast<int32_t>(soundsArray.size())) {
        eng::Log::warning(gameObject().path() + ": SfxManager.PlayOneShot: sound index " + std::to_string(soundIndex) +
                          " is outside the list of " + std::to_string(soundsArray.size()));
        return;
    }
    if (!source) {
        eng::Log::warning(gameObject().path() + ": SfxManager.PlayOneShot: no source for sound " +
                          std::to_string(soundIndex));
        return;
    }
    source->playOneShot(soundsArray[static_cast<size_t>(soundIndex)].Clip);
}

// True makes the sound audible, despite the name: the mixer gets 0 dB for true and -80 dB for
// false. Nothing is stored here; SetSoundSetting does that.
void SfxManager::RestrictSounds(bool active) {
    if (MixerController* mixer = mixerController.get()) mixer->RestrictMaster(active);
}

void SfxManager::SetSoundSetting(bool on) {
    if (SaveData* d = save()) d->SaveSettingState(Setting::Sound, on ? 1 : 0);
    RestrictSounds(on);
}

void SfxManager::ToggleSound() { SetSoundSetting(!SoundOn()); }

void SfxManager::SetVibrationSetting(bool on) {
    if (SaveData* d = save()) d->SaveSettingState(Setting::Vibration, on ? 1 : 0);
    eng::VibrationService::get().setEnabled(on);
}

void SfxManager::ToggleVibration() { SetVibrationSetting(!VibrationOn()); }

bool SfxManager::SoundOn() const { return settingOn(Setting::Sound); }
bool SfxManager::VibrationOn() const { return settingOn(Setting::Vibration); }

RS_RECORD(Sounds) {
    r.field("name", &Sounds::name);
    r.field("Clip", &Sounds::Clip);
    r.field("Volume", &Sounds::Volume);
    r.field("Pitch", &Sounds::Pitch);
    r.field("PlayOnAwake", &Sounds::PlayOnAwake);
    r.field("loop", &Sounds::loop);
    r.field("group", &Sounds::group);
    // Source is made at start-up and is not set in scenes.
}

RS_COMPONENT(SfxManager) {
    t.field("soundsArray", &SfxManager::soundsArray);
    t.field("mixerController", &SfxManager::mixerController);
    // Play and PlayOneShot are overloaded, so the cast picks the version that takes just a name.
    t.method("Play", static_cast<void (SfxManager::*)(const std::string&)>(&SfxManager::Play));
    t.method("PlayOneShot", static_cast<void (SfxManager::*)(const std::string&)>(&SfxManager::PlayOneShot));
    t.method("RestrictSounds", &SfxManager::RestrictSounds);
    t.method("SetSoundSetting", &SfxManager::SetSoundSetting);
    t.method("ToggleSound", &SfxManager::ToggleSound);
    t.method("SetVibrationSetting", &SfxManager::SetVibrationSetting);
    t.method("ToggleVibration", &SfxManager::ToggleVibration);
}

// The sounds the game plays by name, the mixer, and a control that switches the sound.
RS_CONTENT_RULE(sound, eng::kRulesGameplay) {
    const auto actions = actionsOf(check);
    for (auto& b : actions) {
        const auto& a = *b.action;
        // A test for the beginning of the text, so it covers SfxManager.PlayOneShot as well as
        // SfxManager.Play.
        if (a.call.rfind("SfxManager.Play", 0) != 0) continue;
        // Null when the argument is not a string; the action is then reported with "?" as its
        // sound.
        const std::string* name = std::get_if<std::string>(&a.arg);
        auto* sfx = a.target ? a.target->getComponent<SfxManager>() : nullptr;
        bool found = false;
        if (sfx && name)
            for (auto& s : sfx->soundsArray) found |= s.name == *name;
        if (!found)
            check.problem("the action " + a.call + " on \"" + b.owner + "\" plays \"" +
                          (name ? *name : std::string("?")) + "\", which is not a sound of the SfxManager it targets");
    }
    auto* sfx = check.one<SfxManager>("SfxManager");
    if (!sfx) return;
    std::set<std::string> names;
    for (auto& s : sfx->soundsArray) {
        // The insert fails for a name already seen. Such an entry could not be played by name,
        // because Find stops at the first match.
        if (!names.insert(s.name).second) check.problem("SfxManager has two sounds named \"" + s.name + "\"");
        if (!check.sounds().count(s.Clip))
            check.problem("SfxManager sound \"" + s.name + "\" plays \"" + s.Clip +
                          "\", which is not in audio/sounds.json");
        if (s.Volume < 0 || s.Volume > 1)
            check.problem("SfxManager sound \"" + s.name + "\" has a volume outside 0 to 1");
        if (s.Pitch < 0.1f || s.Pitch > 3)
            check.problem("SfxManager sound \"" + s.name + "\" has a pitch outside 0.1 to 3");
    }
    // A name passes if it is an entry of the manager or a sound of the game's list.
    for (const char* n : {"shot", "recruit", "hit", "lever", "rise", "coin", "win", "lose", "click", "ambient"})
        if (!names.count(n) && !check.sounds().count(n))
            check.problem(std::string("the sound \"") + n + "\" is missing");
    auto* mix = sfx->mixerController.get();
    if (!mix) check.problem("SfxManager.mixerController is not set");
    else if (mix->masterMixer != "Master") check.problem("MixerController.masterMixer must be \"Master\"");
    // A sound switch (SettingSwitch.Toggle on a switch of the sound setting) counts too.
    std::vector<SettingSwitch*> switches;
    eng::Engine::get().findAll(switches, true);
    bool soundSwitch = false;
    for (auto* w : switches) soundSwitch |= w->setting == PrefKeys::Setting::Sound;
    // One bound control is enough. For a SettingSwitch two things are needed: a switch set to the
    // sound setting and an action bound to SettingSwitch.Toggle.
    if (!bound(actions, "SfxManager.RestrictSounds") && !bound(actions, "SfxManager.ToggleSound") &&
        !bound(actions, "SfxManager.SetSoundSetting") && !(soundSwitch && bound(actions, "SettingSwitch.Toggle")))
        check.problem("no control switches the sound (SfxManager.ToggleSound, SetSoundSetting, RestrictSounds or a "
                      "sound SettingSwitch)");
}

} // namespace game
