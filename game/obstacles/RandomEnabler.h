#pragma once
// After a random delay, runs its bound actions once.
#include "eng/core/ActionList.h"
#include "game/core/EngineTypes.h"

namespace game {

class RandomEnabler : public eng::Component {
public:
    eng::ActionList OnRandomTimeFinished;
    float Duration = 1;
    void onFirstFrame() override;

private:
    eng::Routine WaitRandom();
};

} // namespace game
