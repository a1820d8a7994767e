#pragma once
// Routes sources into the mixer's groups and sets the master volume.
#include "game/core/EngineTypes.h"

namespace game {

class MixerController : public eng::Component {
public:
    enum class SoundType { effect = 0, ambient = 1 };
    // The mixer's group path.
    std::string masterMixer = "Master";

    void SetMixer(SoundType soundType, eng::AudioSource* src);
    void RestrictMaster(bool active);
};

} // namespace game
