#pragma once
// Stops the obstacle from steering friends once the player has passed it.
#include "game/core/EngineTypes.h"

namespace game {

class ObstacleController : public eng::Component {
public:
    eng::Ref<eng::NavObstacle> navigationObstacle;
    void onFrame() override;
};

} // namespace game
