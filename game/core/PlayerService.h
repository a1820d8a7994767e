/*
 * A component that carries one reference to the PlayerInput.
 */
#pragma once
#include "game/core/EngineTypes.h"

namespace game {

class PlayerInput;

class PlayerService : public eng::Component {
public:
    eng::Ref<::game::PlayerInput> playerInput;
};

} // namespace game
