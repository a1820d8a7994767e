#include "game/ui/TutorialController.h"

#include "engine/core/Tween.h"

namespace game {

void TutorialController::onFirstFrame() {
    if (!_hand || !_targetPose) return;
    eng::Tweens::moveX(*_hand, _targetPose->transform().position().x, _duration).setLoops(-1, eng::LoopType::Yoyo);
}

RS_COMPONENT(TutorialController) {
    t.field("_hand", &TutorialController::_hand);
    t.field("_targetPose", &TutorialController::_targetPose);
    t.field("_duration", &TutorialController::_duration);
}

} // namespace game
