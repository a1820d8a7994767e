/*
 * Passes each pointer callback on to one action list and drops the event itself, so bound actions
 * get no position or button from here. A completed click runs onMouseUpAsButton, while a plain
 * release runs onMouseUp.
 */
#include "game/devtools/ClickHandler.h"

namespace game {

void ClickHandler::onPointerClick(const eng::PointerEvent&) { onMouseUpAsButton.invoke(); }
void ClickHandler::onPointerDown(const eng::PointerEvent&) { onMouseDown.invoke(); }
void ClickHandler::onPointerUp(const eng::PointerEvent&) { onMouseUp.invoke(); }
void ClickHandler::onPointerEnter(const eng::PointerEvent&) { onMouseEnter.invoke(); }
void ClickHandler::onPointerOver(const eng::PointerEvent&) { onMouseOver.invoke(); }
void ClickHandler::onPointerDrag(const eng::PointerEvent&) { onMouseDrag.invoke(); }
void ClickHandler::onPointerExit(const eng::PointerEvent&) { onMouseExit.invoke(); }

// Registers each list under its member name; a list added to the class needs its own line here.
RS_COMPONENT(ClickHandler) {
    t.field("onMouseUpAsButton", &ClickHandler::onMouseUpAsButton);
    t.field("onMouseDown", &ClickHandler::onMouseDown);
    t.field("onMouseUp", &ClickHandler::onMouseUp);
    t.field("onMouseEnter", &ClickHandler::onMouseEnter);
    t.field("onMouseOver", &ClickHandler::onMouseOver);
    t.field("onMouseDrag", &ClickHandler::onMouseDrag);
    t.field("onMouseExit", &ClickHandler::onMouseExit);
}

} // namespace game
