#include "game/ui/TutorialController.h"

#include "eng/core/Log.h"
#include "eng/core/Tween.h"
#include "game/ui/UiManager.h"

namespace game {

void TutorialController::onFirstFrame() {
    if (!_hand || !_targetPose) {
        eng::Log::error("TutorialController on \"" + gameObject().path() +
                        "\": _hand and _targetPose must both be set");
        return;
    }
    // The page has just been shown: place the hand and its target where they will be drawn.
    UiManager::PlaceNow(_hand.get());
    UiManager::PlaceNow(_targetPose.get());
    eng::Tweens::moveX(*_hand, _targetPose->transform().position().x, _duration).setLoops(-1, eng::LoopType::Yoyo);
}

RS_COMPONENT(TutorialController) {
    t.field("_hand", &TutorialController::_hand);
    t.field("_targetPose", &TutorialController::_targetPose);
    t.field("_duration", &TutorialController::_duration);
}

} // namespace game
