/*
 * Moves the shot from one virtual camera to another by priority alone, and checks a scene's camera
 * setup against what that needs. SwitchCamera looks only at its own list. The content rule
 * therefore makes sure that the list is long enough and filled, that the run camera starts on top
 * and that no unlisted camera outranks the chosen one.
 */
#include "game/track/CameraController.h"

#include "eng/camera/CameraBrain.h"
#include "eng/camera/VirtualCamera.h"
#include "eng/core/ContentRules.h"
#include "eng/core/Log.h"
#include "game/track/CameraAdjuster.h"
#include "game/track/PathController.h"

namespace game {

void CameraController::SwitchCamera(int32_t i) {
    // An index outside the list, or a slot with no camera, is refused before any priority changes,
    // so the current shot stays as it is.
    if (i < 0 || static_cast<size_t>(i) >= virtualCameras.size() || !virtualCameras[i].get()) {
        eng::Log::error("CameraController on \"" + gameObject().path() + "\": no camera " + std::to_string(i) +
                        " among " + std::to_string(virtualCameras.size()) + " virtual cameras; the shot stays");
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

// The cameras the run and the finale switch between.
RS_CONTENT_RULE(cameras, eng::kRulesGameplay) {
    using eng::ContentCheck;
    auto* cc = check.one<CameraController>("CameraController");
    if (!cc) return;
    if (cc->virtualCameras.size() < 4)
        check.problem("CameraController.virtualCameras holds " + std::to_string(cc->virtualCameras.size()) +
                      " cameras; the finale uses 0 to 3, so at least 4 are needed");
    std::set<const eng::VirtualCamera*> listed;
    for (size_t i = 0; i < cc->virtualCameras.size(); ++i) {
        if (!cc->virtualCameras[i])
            check.problem("CameraController.virtualCameras[" + std::to_string(i) + "] is not set");
        listed.insert(cc->virtualCameras[i].get());
    }
    if (!cc->virtualCameras.empty() && cc->virtualCameras[0]) {
        const eng::VirtualCamera& run = *cc->virtualCameras[0];
        // A tie is reported too: with the run camera at 1, another listed camera at 1 does not
        // pass.
        for (size_t i = 1; i < cc->virtualCameras.size(); ++i)
            if (cc->virtualCameras[i] && cc->virtualCameras[i]->priority >= run.priority)
                check.problem("the run camera (virtualCameras[0]) must start with the highest priority");
        if (auto* pc = check.one<PathController>("PathController", false))
            if (ContentCheck::isAncestor(&pc->gameObject(), &run.gameObject()))
                check.problem("the run camera must follow the player root, not hang under it");
    }
    // SwitchCamera gives the chosen camera no more than 1, so an unlisted camera at 2 would stay
    // above whatever shot it picks.
    for (auto* v : check.all<eng::VirtualCamera>())
        if (!listed.count(v) && v->priority > 1)
            check.problem("the virtual camera " + ContentCheck::nameOf(&v->gameObject()) +
                          " is not in CameraController.virtualCameras and outranks priority 1");
    auto brains = check.all<eng::CameraBrain>();
    if (brains.empty()) check.problem("there is no CameraBrain");
    // Written as a negation so that a NaN blend is reported along with 0 and negative ones.
    for (auto* b : brains)
        if (!(b->defaultBlend > 0)) check.problem("CameraBrain.defaultBlend must be above 0");
    if (auto* adj = check.one<CameraAdjuster>("CameraAdjuster"))
        if (adj->_virtualCameras.empty() || !(adj->horizontalFoV > 0 && adj->horizontalFoV < 180))
            check.problem("CameraAdjuster needs its cameras and a horizontalFoV between 0 and 180");
}

} // namespace game
