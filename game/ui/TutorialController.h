#pragma once
// Sweeps the tutorial hand back and forth.
#include "game/core/EngineTypes.h"

namespace game {

class TutorialController : public eng::Component {
public:
    ObjectRef _hand;
    TransformRef _targetPose;
    float _duration = 1;
    void onFirstFrame() override;
};

} // namespace game
