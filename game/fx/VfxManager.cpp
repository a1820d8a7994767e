#include "game/fx/VfxManager.h"

namespace game {

// The effects registry points at it; it does nothing of its own.
RS_COMPONENT(VfxManager) {}

} // namespace game
