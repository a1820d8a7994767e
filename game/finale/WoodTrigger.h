#pragma once
// The lever's trigger volume: fires once the crowd has landed.
#include "game/core/EngineTypes.h"

namespace game {

class WoodTrigger : public eng::Component {
public:
    static eng::Channel<> OnWoodTriggered;
    int32_t j = 0;
    void onTriggerEnter(eng::Collider& other) override;
    // A collider of an object with this tag entered the lever's volume (onTriggerEnter passes
    // the other collider's tag here).
    void Entered(const std::string& otherTag);
    bool fired() const { return _once; }
    // Raises the channel once (the landing, or the finale's fallback).
    void Fire();

private:
    bool _once = false;
};

} // namespace game
