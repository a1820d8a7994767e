#pragma once
// Slides along world x between its start and a target at a constant speed, pausing at both ends.
#include "game/core/EngineTypes.h"

namespace game {

class MoverObstacle : public eng::Component {
public:
    TransformRef _target;
    float _timeToReach = 1;
    float _wait = 0.5f;
    float _startX = 0;
    float _ratio = 0.5f;
    void onFirstFrame() override;
    void Attack();
    void Resett();

private:
    void WaitForResett();
    void WaitForAttackk();
    eng::Routine WaitThen(bool attack);
};

} // namespace game
