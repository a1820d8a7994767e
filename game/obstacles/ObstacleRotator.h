/*
 * Holds the turning speed per axis; by default only y turns.
 */
#pragma once
#include "game/core/EngineTypes.h"

namespace game {

class ObstacleRotator : public eng::Component {
public:
    float _speedX = 0, _speedY = 90, _speedZ = 0;
    void onFrame() override;
};

} // namespace game
