/*
 * Two tweens start each other on completion, so the swing keeps going without a per-frame update:
 * Attack makes the punch and Resett follows with the start angle, each lasting _duration.
 */
#include "game/obstacles/HammerObstacle.h"

#include "eng/core/Tween.h"

namespace game {

void HammerObstacle::onFirstFrame() {
    _startRotateX = transform().eulerAngles().x;
    Attack();
}

void HammerObstacle::Attack() {
    eng::Ref<HammerObstacle> self(this);
    // Despite its name, _targetZ is applied to axis 0, the same axis Resett uses.
    eng::Tweens::rotateWorldAxis(gameObject(), 0, _targetZ, _duration).setEase(eng::Ease::Punch).onComplete([self] {
        if (auto* h = self.get()) h->Resett();
    });
}

void HammerObstacle::Resett() {
    eng::Ref<HammerObstacle> self(this);
    eng::Tweens::rotateWorldAxis(gameObject(), 0, _startRotateX, _duration).onComplete([self] {
        if (auto* h = self.get()) h->Attack();
    });
}

RS_COMPONENT(HammerObstacle) {
    t.field("_startRotateX", &HammerObstacle::_startRotateX);
    t.field("_targetZ", &HammerObstacle::_targetZ);
    t.field("_duration", &HammerObstacle::_duration);
}

} // namespace game
