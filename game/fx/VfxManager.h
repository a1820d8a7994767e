#pragma once
#include "game/core/EngineTypes.h"

namespace game {

// Referenced by the effects registry; it has no behaviour of its own.
class VfxManager : public eng::Component {};

} // namespace game
