// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/core/FxService.h"

namespace game {

eng::Ref<FxService> FxService::Instance;
void FxService::onCreate() {}

} // namespace game
