/*
 * Compares the screen's size with the last one applied on every frame and, when it differs, works
 * out one vertical angle for the fixed horizontal one and gives it to the listed cameras.
 */
#include "game/track/CameraAdjuster.h"

#include "eng/camera/FieldOfView.h"
#include "eng/camera/VirtualCamera.h"
#include "eng/input/Input.h"

#include <algorithm>

namespace game {

float CameraAdjuster::VerticalFieldOfView(float horizontalDeg, float width, float height) {
    return eng::verticalFieldOfView(horizontalDeg, width, height);
}

void CameraAdjuster::onFirstFrame() { Apply(); }

void CameraAdjuster::onFrame() { Apply(); }

// Reads the screen's size and recomputes when it differs from the last one applied.
void CameraAdjuster::Apply() {
    const eng::Input& input = eng::Input::get();
    int32_t w = input.screenWidth(), h = input.screenHeight();
    if (w != _lastW || h != _lastH) ApplyForScreen(w, h);
}

void CameraAdjuster::ApplyForScreen(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return; // minimised: keep what the cameras have
    _lastW = width;
    _lastH = height;
    float w = static_cast<float>(width), h = static_cast<float>(height);
    // Narrows the width used for the angle, not the picture: with widestAspect 0.5625 a 1920 x
    // 1080 screen counts as 607.5 x 1080, while a 1080 x 1920 one keeps its 1080.
    if (widestAspect > 0) w = std::min(w, h * widestAspect);
    float v = VerticalFieldOfView(horizontalFoV, w, h);
    for (auto& c : _virtualCameras)
        if (eng::VirtualCamera* cam = c.get()) cam->fieldOfView = v;
}

RS_COMPONENT(CameraAdjuster) {
    t.field("_virtualCameras", &CameraAdjuster::_virtualCameras);
    t.field("horizontalFoV", &CameraAdjuster::horizontalFoV);
    t.field("widestAspect", &CameraAdjuster::widestAspect);
}

} // namespace game
