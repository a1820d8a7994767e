#pragma once
// Keeps the track's width on screen: gives cameras the vertical field of view of a horizontal one.
#include "game/core/EngineTypes.h"

namespace game {

class CameraAdjuster : public eng::Component {
public:
    std::vector<eng::Ref<eng::VirtualCamera>> _virtualCameras;
    float horizontalFoV = 60.0f;

    void onFirstFrame() override;
    void onFrame() override;

    static float VerticalFieldOfView(float horizontalDeg, float width, float height);

private:
    void Apply();
    int _lastW = 0, _lastH = 0;
};

} // namespace game
