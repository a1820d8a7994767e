#pragma once
// The HUD's thin level progress bar under the level label: its fill shows how far the runner has
// come from the start of the track to the finish (the path controller's progress), every frame.
#include "game/core/EngineTypes.h"

namespace game {

class PathController;

class LevelProgressBar : public eng::Component {
public:
    eng::Ref<eng::Image> _fill; // a horizontally filled image
    eng::Ref<PathController> _path; // the runner's; the scene's first one when not set

    void onFirstFrame() override;
    void onFrame() override;
};

} // namespace game
