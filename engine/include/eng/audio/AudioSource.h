#pragma once
// A component that plays sounds from its scene object. Its settings are plain fields, set in a
// scene file or from code; changes are heard from the end of the frame (the audio update), and
// play() takes them at once. The clip is a sound name from content/audio/sounds.json, or a clip
// given from code with setClip.
//
// Play-on-awake: a source whose flag and clip are set when it is enabled starts then; one added
// at run time, and configured after addComponent, starts at the end of that frame.
// Disabling the component stops it.
#include "eng/audio/SoundClip.h"
#include "eng/core/Component.h"

#include <memory>
#include <string>

namespace eng {

class MixerGroup;
class SoundEmitter;

class AudioSource : public Component {
public:
    AudioSource();
    ~AudioSource() override;

    std::string clip; // sound name
    float volume = 1.0f; // 0..1
    float pitch = 1.0f; // speed and pitch together, 1 as recorded
    bool loop = false;
    bool playOnAwake = false;
    std::string outputGroup; // mixer group path ("Master/Effects"); empty means the root

    // A clip made in code; sets `clip` to its name.
    void setClip(SoundClipPtr c);
    // The clip `clip` names, or null when the name is empty or unknown.
    SoundClipPtr resolvedClip();
    void setOutputGroup(const MixerGroup* group);
    void setVolume(float v) { volume = v; }
    void setPitch(float p) { pitch = p; }

    // From the start, replacing what play() started before. Needs an enabled source on an active
    // object and a clip; otherwise it warns and does nothing.
    void play();
    // Plays a clip once more on top of whatever this source plays; play() and the end of other
    // sounds do not cut it, stop() does.
    void playOneShot(const SoundClipPtr& c, float volumeScale = 1.0f);
    void playOneShot(const std::string& soundName, float volumeScale = 1.0f);
    void stop();
    bool isPlaying() const;
    // Seconds into the clip play() started.
    float time() const;
    // volume x the gains of the output group and every group above it.
    float effectiveGain();

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    friend class AudioService;
    // Brings the emitter up to date with the fields.
    void sync();
    bool ready(const char* what);

    std::unique_ptr<SoundEmitter> emitter_;
    SoundClipPtr clipPtr_;
    std::string clipResolved_; // the name clipPtr_ was looked up for
    const MixerGroup* group_ = nullptr;
    std::string groupResolved_;
    bool awakePending_ = false;
    bool warnedClip_ = false;
};

} // namespace eng
