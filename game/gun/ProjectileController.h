#pragma once
#include "game/core/EngineTypes.h"

namespace game {

class ProjectileController : public eng::Component {
public:
    // Hands the rig root to the projectile's parabola follower and starts the flight.
    void ShootWithGravity(eng::GameObject* parabolaRoot);
};

} // namespace game
