#pragma once
// Binds the player's path follower to the track and raises the finish.
#include "game/core/EngineTypes.h"

namespace game {

class PathController : public eng::Component {
public:
    static eng::Channel<> OnFinish;
    static eng::Channel<> OnBeforeFinish;

    eng::Ref<eng::PathFollower> _follower;
    TransformRef _node;

    void onFirstFrame() override;
    void onFrame() override;
};

} // namespace game
