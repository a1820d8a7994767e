// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/devtools/ClickHandler.h"

namespace game {

void ClickHandler::onPointerClick(const eng::PointerEvent & e) {}
void ClickHandler::onPointerDown(const eng::PointerEvent & e) {}
void ClickHandler::onPointerUp(const eng::PointerEvent & e) {}
void ClickHandler::onPointerEnter(const eng::PointerEvent & e) {}
void ClickHandler::onPointerOver(const eng::PointerEvent & e) {}
void ClickHandler::onPointerDrag(const eng::PointerEvent & e) {}
void ClickHandler::onPointerExit(const eng::PointerEvent & e) {}

} // namespace game
