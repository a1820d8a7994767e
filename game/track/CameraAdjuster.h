#pragma once
// Keeps the track's width on screen: gives cameras the vertical field of view of a horizontal one.
#include "game/core/EngineTypes.h"

namespace game {

class CameraAdjuster : public eng::Component {
public:
    std::vector<eng::Ref<eng::VirtualCamera>> _virtualCameras;
    float horizontalFoV = 60.0f;
    // The widest screen shape (width / height) the horizontal angle is kept for; 0: any. A wider
    // screen gets the vertical angle of that shape at its height, so a landscape window keeps
    // the phone's framing (runner, crowd and road in view) and shows more at the sides, as the
    // interface keeps to its 9:16 safe area.
    float widestAspect = 0.0f;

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
