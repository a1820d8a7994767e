#pragma once
// Swings about x with a punch, rests, and swings again, forever.
#include "game/core/EngineTypes.h"

namespace game {

class HammerObstacle : public eng::Component {
public:
    float _startRotateX = 0;
    float _targetZ = 90;
    float _duration = 1;
    void onFirstFrame() override;
    void Attack();
    void Resett();
};

} // namespace game
