#pragma once
// The win panel's arrow, swinging over the multiplier zones in unscaled time.
#include "game/core/EngineTypes.h"

namespace game {

class UiWinMenuArrow : public eng::Component {
public:
    float Speed = 20;
    static constexpr float MAXLeft = 80;
    static constexpr float MAXRight = -80;
    eng::Vec3 tempEuler{0, 0, 0};
    bool goingRight = false;

    void onFirstFrame() override;
    eng::Routine RotateRoutine();
    static int32_t GetMultValue(float currentEulerZ);
    static bool IsBetween(float a, float b, float v);
    // One swing step of dt unscaled seconds.
    void Step(float dt);
};

} // namespace game
