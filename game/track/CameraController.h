#pragma once
// Chooses the shot by index: the chosen virtual camera gets priority 1, the others 0.
#include "game/core/EngineTypes.h"

namespace game {

class CameraController : public eng::Component {
public:
    std::vector<eng::Ref<eng::VirtualCamera>> virtualCameras;
    void SwitchCamera(int32_t i);
};

} // namespace game
