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

    // How far the runner has come, 0 at its start to 1 at the finish (where the finish is raised),
    // along the track's z; 0 before the first step.
    float Progress() const;

private:
    float _startGap = -1; // the runner's distance to the finish node at its first step
    bool _finished = false;
};

} // namespace game
