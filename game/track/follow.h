#pragma once
// Sends the navigation agent on its object to a target once, a second after its first frame.
#include "game/core/EngineTypes.h"

namespace game {

class follow : public eng::Component {
public:
    TransformRef Target;
    void onFirstFrame() override;
    void Move();
};

} // namespace game
