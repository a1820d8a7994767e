#pragma once
// Rebuilds the track's navigation mesh once the stage is switched on.
#include "game/core/EngineTypes.h"

namespace game {

class path : public eng::Component {
public:
    eng::Ref<eng::NavSurface> trackSurface;
    void onFirstFrame() override;
};

} // namespace game
