/*
 * Creates states and owns them until it is destroyed.
 */
#include "game/player/PlayerStateFactory.h"

#include "game/player/PlayerMoveState.h"

namespace game {

PlayerBaseState* PlayerStateFactory::Move() {
    _states.push_back(std::make_unique<PlayerMoveState>(_ctx, this));
    // Stays valid when the vector grows, since only the owning pointers move.
    return _states.back().get();
}

} // namespace game
