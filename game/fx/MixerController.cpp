#include "game/fx/MixerController.h"

#include "eng/audio/AudioMixer.h"
#include "eng/audio/AudioSource.h"
#include "eng/core/Log.h"

namespace game {

namespace {
constexpr float kAudibleDb = 0.0f;
constexpr float kSilentDb = -80.0f;
} // namespace

void MixerController::SetMixer(SoundType soundType, eng::AudioSource* src) {
    if (!src) return;
    // The master group first, then its sub-groups: effects go to the second, ambience to the third.
    size_t index = 0;
    switch (soundType) {
    case SoundType::effect: index = 1; break;
    case SoundType::ambient: index = 2; break;
    default: return; // any other value leaves the output group as it is
    }
    std::vector<eng::MixerGroup*> groups = eng::AudioMixer::get().findMatchingGroups(masterMixer);
    if (index >= groups.size()) {
        eng::Log::error(gameObject().path() + ": the mixer group \"" + masterMixer + "\" has " +
                        std::to_string(groups.size()) + " groups with its sub-groups; routing needs " +
                        std::to_string(index + 1) + ". The source " + src->clip + " stays on its group");
        return;
    }
    src->setOutputGroup(groups[index]);
}

void MixerController::RestrictMaster(bool active) {
    eng::AudioMixer::get().setFloat("Volume", active ? kAudibleDb : kSilentDb);
}

RS_COMPONENT(MixerController) {
    t.field("masterMixer", &MixerController::masterMixer);
    t.method("RestrictMaster", &MixerController::RestrictMaster);
}

RS_ENUM(MixerController::SoundType, {{"effect", 0}, {"ambient", 1}});

} // namespace game
