#pragma once
// Turns each frame's finger movement into two aim amounts for the gun.
#include "game/core/EngineTypes.h"

namespace eng {
struct Finger;
}

namespace game {

class InputController : public eng::Component {
public:
    float _rotationSpeedY = 90.0f;
    float _rotationSpeedX = 90.0f;

    bool IsFingerDown() const { return _isItFingerDown; }
    void setIsFingerDown(bool v) { _isItFingerDown = v; }
    float SwipedAmountX() const { return _swipedAmountX; }
    float SwipedAmountY() const { return _swipedAmountY; }

    void onFirstFrame() override;

    // Handler of the touch-gesture source: the fingers on screen with their movement in pixels.
    void GetSwipeAmount(const std::vector<eng::Finger>& fingers);
    void Resett();
    void Enabler();
    void Disabler();

    // The two aim amounts of a finger movement (pixels, y up) on a screen of width x height.
    // False, and nothing written, for a screen without size.
    static bool SwipeAmounts(const eng::Vec2& delta, int32_t width, int32_t height, float rotationSpeedX,
                             float rotationSpeedY, float& amountX, float& amountY);

private:
    bool _isItFingerDown = false;
    float _swipedAmountX = 0;
    float _swipedAmountY = 0;
};

} // namespace game
