/*
 * Slides the obstacle along x between its start and _target, pausing _wait seconds at both ends.
 * Each move's completion starts a waiting routine, which then launches the move the other way.
 */
#include "game/obstacles/MoverObstacle.h"

#include "eng/core/Random.h"
#include "eng/core/Tween.h"

#include <cmath>

namespace game {

void MoverObstacle::onFirstFrame() {
    eng::Vec3 p = transform().position();
    _startX = p.x;
    float targetX = _target ? _target->transform().position().x : _startX;
    // Each mover starts its cycle at its own point between the two ends.
    p.x = eng::Random::range(_startX, targetX);
    transform().setPosition(p);
    // _ratio is seconds per unit of distance. From 0 to 10 with a ratio of 0.5 and a random start
    // at 4, the first leg takes 3 seconds; Attack must run before _timeToReach becomes 5, the time
    // for every later full leg.
    _timeToReach = _ratio * std::fabs(p.x - targetX);
    Attack();
    _timeToReach = _ratio * std::fabs(_startX - targetX);
}

void MoverObstacle::Attack() {
    // The target is read afresh for each leg, so moving it shifts the end point but not the travel
    // time.
    float targetX = _target ? _target->transform().position().x : _startX;
    eng::Ref<MoverObstacle> self(this);
    eng::Tweens::moveX(gameObject(), targetX, _timeToReach).onComplete([self] {
        if (auto* m = self.get()) m->WaitForResett();
    });
}

void MoverObstacle::Resett() {
    eng::Ref<MoverObstacle> self(this);
    eng::Tweens::moveX(gameObject(), _startX, _timeToReach).onComplete([self] {
        if (auto* m = self.get()) m->WaitForAttackk();
    });
}

void MoverObstacle::WaitForResett() { startRoutine(WaitThen(false)); }

void MoverObstacle::WaitForAttackk() { startRoutine(WaitThen(true)); }

eng::Routine MoverObstacle::WaitThen(bool attack) {
    co_await eng::waitSeconds(_wait);
    if (attack) Attack();
    else Resett();
}

RS_COMPONENT(MoverObstacle) {
    t.field("_target", &MoverObstacle::_target);
    t.field("_timeToReach", &MoverObstacle::_timeToReach);
    t.field("_wait", &MoverObstacle::_wait);
    t.field("_ratio", &MoverObstacle::_ratio);
}

} // namespace game
