#include "game/player/InputController.h"

#include "eng/input/Input.h"
#include "eng/input/TouchGestures.h"
#include "game/core/GameFlowService.h"
#include "game/gun/Gun.h"
#include "game/player/PlayerStateMachine.h"

namespace game {

void InputController::onFirstFrame() {
    // Process-wide: it stays while this object is inactive, until Resett removes it.
    eng::TouchGestures::subscribe(this, [this](const std::vector<eng::Finger>& fingers) { GetSwipeAmount(fingers); });
}

bool InputController::SwipeAmounts(const eng::Vec2& delta, int32_t width, int32_t height, float rotationSpeedX,
                                   float rotationSpeedY, float& amountX, float& amountY) {
    // A minimised window reports a size of 0: no report then, and the aim keeps what it had.
    if (width <= 0 || height <= 0) return false;
    amountY = -(rotationSpeedY * delta.y / static_cast<float>(height));
    amountX = rotationSpeedX * delta.x / static_cast<float>(width);
    return true;
}

void InputController::GetSwipeAmount(const std::vector<eng::Finger>& fingers) {
    if (fingers.empty()) return;
    const eng::Finger& f = fingers.front(); // other fingers are ignored
    eng::Input& input = eng::Input::get();
    if (!SwipeAmounts(f.delta, input.screenWidth(), input.screenHeight(), _rotationSpeedX, _rotationSpeedY,
                      _swipedAmountX, _swipedAmountY))
        return;
    _isItFingerDown = true;
    // Handed on even while this object is inactive: the gun discards them then.
    GameFlowService* flow = GameFlowService::Instance.get();
    PlayerStateMachine* player = flow ? flow->PlayerStateMachine.get() : nullptr;
    if (Gun* gun = player ? player->Gun.get() : nullptr) gun->UpdateOnFingerDown(_swipedAmountY, _swipedAmountX);
}

void InputController::Resett() {
    // The registry's controller, whichever instance this is called on.
    GameFlowService* flow = GameFlowService::Instance.get();
    if (InputController* registered = flow ? flow->InputController.get() : nullptr)
        eng::TouchGestures::unsubscribe(registered);
}

void InputController::Enabler() { gameObject().setActive(true); }
void InputController::Disabler() { gameObject().setActive(false); }

RS_COMPONENT(InputController) {
    t.field("_rotationSpeedY", &InputController::_rotationSpeedY);
    t.field("_rotationSpeedX", &InputController::_rotationSpeedX);
    t.method("Resett", &InputController::Resett);
    t.method("Enabler", &InputController::Enabler);
    t.method("Disabler", &InputController::Disabler);
}

} // namespace game
