// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/player/JoystickInput.h"

namespace game {

void JoystickInput::onFirstFrame() {}
void JoystickInput::onFrame() {}
float JoystickInput::GetJoyStickMagnitude() const { return {}; }
void JoystickInput::ReadPlain() {}
void JoystickInput::ReadCameraRelative() {}

} // namespace game
