#pragma once
// Relays a keyboard key to bound actions: down, held, up, in that order each frame.
#include "eng/core/ActionList.h"
#include "game/core/EngineTypes.h"

namespace game {

class KeyHandler : public eng::Component {
public:
    std::string key;
    eng::ActionList onKeyDown, onKey, onKeyUp;
    void onFrame() override;
};

} // namespace game
