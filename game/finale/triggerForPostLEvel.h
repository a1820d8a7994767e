#pragma once
// A finale trigger volume: a "frend" collider entering it stops every tween of its Friend object.
#include "game/core/EngineTypes.h"

namespace game {

class triggerForPostLEvel : public eng::Component {
public:
    ObjectRef Friend;
    void onTriggerEnter(eng::Collider& other) override;
    // A collider of an object with this tag entered (onTriggerEnter passes the other collider's tag here).
    void Entered(const std::string& otherTag);
};

} // namespace game
