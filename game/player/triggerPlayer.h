#pragma once
// The player's trigger volume: an obstacle touching it ends the round as lost.
#include "game/core/EngineTypes.h"

namespace game {

class triggerPlayer : public eng::Component {
public:
    void onTriggerEnter(eng::Collider& other) override;
    // The contact of an object with this tag (exact, case-sensitive match against "Obstacle").
    void OnContact(const std::string& otherTag);
};

} // namespace game
