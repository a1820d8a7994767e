#include "game/ui/UiWinMenuArrow.h"

#include "eng/core/Random.h"
#include "eng/core/Time.h"
#include "game/core/GameFlowService.h"
#include "game/ui/UiManager.h"

namespace game {

void UiWinMenuArrow::onFirstFrame() {
    tempEuler = transform().localEulerAngles();
    tempEuler.z = eng::Random::range(-80.0f, 80.0f);
    transform().setLocalEulerAngles(tempEuler);
    goingRight = tempEuler.z < 0;
    startRoutine(RotateRoutine());
}

void UiWinMenuArrow::Step(float dt) {
    float& z = tempEuler.z;
    if (goingRight) z -= Speed * dt;
    else z += Speed * dt;
    if (z <= MAXRight) {
        z = MAXRight;
        goingRight = false;
    } else if (z >= MAXLeft) {
        z = MAXLeft;
        goingRight = true;
    }
    transform().setLocalEulerAngles(tempEuler);
}

eng::Routine UiWinMenuArrow::RotateRoutine() {
    while (true) {
        if (!enabled()) co_return;
        // The swing ignores the global time scale.
        Step(eng::Time::unscaledDelta());
        if (auto* flow = GameFlowService::Instance.get())
            if (auto* ui = flow->UiManager.get()) ui->SetButtonText(GetMultValue(tempEuler.z));
        co_await eng::nextFrame();
    }
}

bool UiWinMenuArrow::IsBetween(float a, float b, float v) { return a < v && v < b; }

int32_t UiWinMenuArrow::GetMultValue(float z) {
    if (IsBetween(-85.0f, -63.0f, z)) return 2;
    if (IsBetween(-63.0f, -37.59f, z)) return 3;
    if (IsBetween(-37.59f, -12.5f, z)) return 4;
    if (IsBetween(-12.5f, 14.0f, z)) return 5;
    if (IsBetween(14.0f, 38.9f, z)) return 4;
    if (IsBetween(38.9f, 63.75f, z)) return 3;
    if (IsBetween(63.75f, 85.0f, z)) return 2;
    return 1;
}

RS_COMPONENT(UiWinMenuArrow) {
    t.field("Speed", &UiWinMenuArrow::Speed);
    t.field("tempEuler", &UiWinMenuArrow::tempEuler);
    t.field("goingRight", &UiWinMenuArrow::goingRight);
}

} // namespace game
