#pragma once
// On the crowd parent: announces once that the crowd has arrived over the lever.
#include "game/core/EngineTypes.h"

namespace game {

class CheckDistanceFromWood : public eng::Component {
public:
    static eng::Channel<> OnCrowdParentReachedTarget;
    ObjectRef _target;
    void onFrame() override;
};

} // namespace game
