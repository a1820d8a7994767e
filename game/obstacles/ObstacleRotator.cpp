/*
 * Turns the object each frame by its three axis speeds times the frame time, which keeps the
 * turning rate independent of the frame rate.
 */
#include "game/obstacles/ObstacleRotator.h"

#include "eng/core/Time.h"

namespace game {

void ObstacleRotator::onFrame() {
    float dt = eng::Time::delta();
    transform().rotate(eng::Vec3(_speedX, _speedY, _speedZ) * dt);
}

RS_COMPONENT(ObstacleRotator) {
    t.field("_speedX", &ObstacleRotator::_speedX);
    t.field("_speedY", &ObstacleRotator::_speedY);
    t.field("_speedZ", &ObstacleRotator::_speedZ);
}

} // namespace game
