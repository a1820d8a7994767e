/*
 * Keeps one shared instance and, when it is created, finds the main camera through the scene's
 * camera brain. Other code then reads the camera and its object from the instance without
 * searching again. A failed search is logged and leaves the instance in place, so readers must be
 * ready for null.
 */
#include "game/core/FxService.h"

#include "eng/camera/CameraBrain.h"
#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/render/Camera.h"
#include "game/fx/VfxManager.h"

namespace game {

eng::Ref<FxService> FxService::Instance;

void FxService::onCreate() {
    if (Instance.get() && Instance.get() != this) {
        eng::Engine::get().destroy(&gameObject());
        return;
    }
    Instance = eng::Ref<FxService>(this);

    // The main camera sits on the camera brain's object.
    eng::Engine& engine = eng::Engine::get();
    eng::CameraBrain* brain = engine.findFirst<eng::CameraBrain>();
    if (!brain) brain = engine.findFirst<eng::CameraBrain>(true);
    if (!brain) {
        eng::Log::error(gameObject().path() +
                        ": FxService finds no camera brain in the scene; there is no main camera");
        return;
    }
    // Stored before the camera is looked up, so MainCameraObject still answers when that object
    // has no Camera and mainCamera stays null.
    _mainCameraObject = ObjectRef(&brain->gameObject());
    mainCamera = eng::Ref<eng::Camera>(brain->gameObject().getComponent<eng::Camera>());
    if (!mainCamera)
        eng::Log::error(gameObject().path() + ": the camera brain's object \"" + brain->gameObject().path() +
                        "\" has no Camera");
}

RS_COMPONENT(FxService) {
    t.field("vfxManager", &FxService::vfxManager);
    t.field("mainCamera", &FxService::mainCamera);
}

} // namespace game
