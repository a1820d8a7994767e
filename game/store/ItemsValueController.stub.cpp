// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/store/ItemsValueController.h"

namespace game {

void ItemsValueController::setUiElement(int32_t _cost, const std::string & _sprite) {}

} // namespace game
