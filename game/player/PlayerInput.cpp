#include "game/player/PlayerInput.h"

namespace game {

// OnPlayerInput is assigned from code by whatever consumes the joystick direction.
RS_COMPONENT(PlayerInput) { t.field("currentInputType", &PlayerInput::currentInputType); }

RS_ENUM(PlayerInput::InputType, {{"Joystick", 0}, {"Swipe", 1}});

} // namespace game
