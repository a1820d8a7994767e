#pragma once
// One named sound of the sound manager.
#include "game/core/EngineTypes.h"

namespace game {

struct Sounds : eng::Record {
    std::string name;
    std::string Clip;
    float Volume = 1;
    float Pitch = 1;
    eng::Ref<eng::AudioSource> Source;
    bool PlayOnAwake = false;
    bool loop = false;
    // Which mixer group the source goes to: "effect" or "ambient".
    std::string group = "effect";
};

} // namespace game
