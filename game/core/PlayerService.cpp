/*
 * Registers the playerInput reference under its name with the component's type.
 */
#include "game/core/PlayerService.h"

#include "game/player/PlayerInput.h"

namespace game {

RS_COMPONENT(PlayerService) { t.field("playerInput", &PlayerService::playerInput); }

} // namespace game
