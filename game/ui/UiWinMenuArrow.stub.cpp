// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/ui/UiWinMenuArrow.h"

namespace game {

void UiWinMenuArrow::onFirstFrame() {}
eng::Routine UiWinMenuArrow::RotateRoutine() { return {}; }
int32_t UiWinMenuArrow::GetMultValue(float currentEulerZ) { return {}; }
bool UiWinMenuArrow::IsBetween(float a, float b, float v) { return {}; }
void UiWinMenuArrow::Step(float dt) {}

} // namespace game
