#pragma once
// A side limit for an object's x. No content uses it: its limits are never set, so it would pin
// its object at the world origin.
#include "game/core/EngineTypes.h"

namespace game {

class Friend : public eng::Component {
public:
    float MaxX = 0, MinX = 0;
    float MaxOfPlatform = 0, MinOfPlatform = 0;
    float PossibleMax = 0, PossibleMin = 0;
    float moveX = 0;
    void onFrame() override;

private:
    void AddNewFriend(float NewX);
};

} // namespace game
