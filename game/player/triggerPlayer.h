#pragma once
// The player's trigger volume: an obstacle touching it ends the round as lost.
#include "game/core/EngineTypes.h"

namespace game {

class triggerPlayer : public eng::Component {
public:
    void onTriggerEnter(eng::Collider& other) override;
};

} // namespace game
