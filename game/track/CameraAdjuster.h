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
    // Gives the cameras the vertical field of view for a width x height screen. A width or height
    // of 0 (a minimised window) keeps the previous field of view. Runs on the first frame and
    // again whenever the screen's size changes.
    void ApplyForScreen(int32_t width, int32_t height);

private:
    void Apply();
    int _lastW = 0, _lastH = 0;
};

} // namespace game
