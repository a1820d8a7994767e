#include "game/track/CameraController.h"

#include "eng/camera/VirtualCamera.h"
#include "eng/core/Log.h"

namespace game {

void CameraController::SwitchCamera(int32_t i) {
    if (i < 0 || static_cast<size_t>(i) >= virtualCameras.size() || !virtualCameras[i].get()) {
        eng::Log::error("CameraController on \"" + gameObject().path() + "\": no camera " + std::to_string(i) + " among " +
                        std::to_string(virtualCameras.size()) + " virtual cameras; the shot stays");
        return;
    }
    for (auto& c : virtualCameras)
        if (eng::VirtualCamera* cam = c.get()) cam->setPriority(0);
    virtualCameras[i]->setPriority(1);
}

RS_COMPONENT(CameraController) {
    t.field("virtualCameras", &CameraController::virtualCameras);
    t.method("SwitchCamera", &CameraController::SwitchCamera);
}

} // namespace game
