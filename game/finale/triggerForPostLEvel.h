#pragma once
#include "game/core/EngineTypes.h"

namespace game {

class triggerForPostLEvel : public eng::Component {
public:
    ObjectRef Friend;
    void onTriggerEnter(eng::Collider& other) override;
};

} // namespace game
