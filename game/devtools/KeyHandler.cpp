#include "game/devtools/KeyHandler.h"

#include "eng/input/Input.h"

namespace game {

void KeyHandler::onFrame() {
    if (key.empty()) return;
    eng::Input& input = eng::Input::get();
    // Down, held (the frame it went down included), up: in this order each frame.
    if (input.keyWentDown(key)) onKeyDown.invoke();
    if (input.keyHeld(key)) onKey.invoke();
    if (input.keyWentUp(key)) onKeyUp.invoke();
}

RS_COMPONENT(KeyHandler) {
    t.field("key", &KeyHandler::key);
    t.field("onKeyDown", &KeyHandler::onKeyDown);
    t.field("onKey", &KeyHandler::onKey);
    t.field("onKeyUp", &KeyHandler::onKeyUp);
}

} // namespace game
