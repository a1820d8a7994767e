// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/core/UIService.h"

namespace game {

eng::Ref<UIService> UIService::Instance;
void UIService::onCreate() {}

} // namespace game
