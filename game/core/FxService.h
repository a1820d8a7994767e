#pragma once
#include "game/core/EngineTypes.h"

namespace game {

class VfxManager;

class FxService : public eng::Component {
public:
    static eng::Ref<FxService> Instance;
    eng::Ref<::game::VfxManager> vfxManager;
    // The camera on the camera brain's object, found at creation.
    eng::Ref<eng::Camera> mainCamera;

    int executionPriority() const override { return -100; }
    void onCreate() override;

    // The main camera's object (the camera brain's object), found at creation; null without a brain.
    eng::GameObject* MainCameraObject() const { return _mainCameraObject.get(); }

private:
    ObjectRef _mainCameraObject;
};

} // namespace game
