/*
 * Reads the joystick each frame and hands the resulting direction to the callback in the
 * PlayerInput on the same object. The first frame finds the joystick and camera and picks one of
 * two readers; onFrame then runs that reader before the callback, so the consumer gets this
 * frame's direction. A centred or missing joystick is handed on as zero too.
 */
#include "game/player/JoystickInput.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/ui/Joystick.h"
#include "eng/render/Camera.h"
#include "game/core/FxService.h"
#include "game/player/PlayerInput.h"

#include <glm/geometric.hpp>

namespace game {

eng::Vec3 JoystickInput::PlainDirection(float horizontal, float vertical) { return {horizontal, 0.0f, vertical}; }

eng::Vec3 JoystickInput::CameraRelativeDirection(const eng::Transform& camera, float horizontal, float vertical) {
    eng::Vec3 r = camera.right();
    eng::Vec3 f = camera.forward();
    // Dropping y keeps a tilted camera from adding vertical movement.
    r.y = 0;
    f.y = 0;
    return r * horizontal + f * vertical;
}

void JoystickInput::onFirstFrame() {
    eng::Engine& engine = eng::Engine::get();
    joystick = eng::Ref<eng::Joystick>(engine.findFirst<eng::Joystick>(true));
    if (!joystick)
        eng::Log::error(gameObject().path() +
                        ": JoystickInput finds no on-screen joystick in the scene; its direction stays (0, 0, 0)");
    FxService* fx = FxService::Instance.get();
    mainCamera = fx ? fx->mainCamera : eng::Ref<eng::Camera>();
    // A registered camera component comes first; the service's camera object is the fallback.
    eng::GameObject* camObject = mainCamera ? &mainCamera->gameObject() : (fx ? fx->MainCameraObject() : nullptr);
    cameraTransform = TransformRef(camObject);
    playerInput = eng::Ref<PlayerInput>(gameObject().getComponent<PlayerInput>());

    // Chosen once: a camera that is not turned reads the axes as they are.
    eng::GameObject* cam = cameraTransform.get();
    // The test is made on the yaw at this moment, and a missing camera also gives the plain
    // reading. A camera turned later does not change the reader, but the camera-relative one does
    // follow its current axes.
    if (!cam || cam->transform().eulerAngles().y == 0.0f) readFromJoystickAction = [this] { ReadPlain(); };
    else readFromJoystickAction = [this] { ReadCameraRelative(); };
}

void JoystickInput::onFrame() {
    if (readFromJoystickAction) readFromJoystickAction();
    PlayerInput* input = playerInput.get();
    if (input && input->OnPlayerInput) input->OnPlayerInput(currentInput);
}

float JoystickInput::GetJoyStickMagnitude() const { return glm::length(currentInput); }

void JoystickInput::ReadPlain() {
    eng::Joystick* j = joystick.get();
    currentInput = j ? PlainDirection(j->horizontal(), j->vertical()) : eng::Vec3(0);
}

void JoystickInput::ReadCameraRelative() {
    eng::Joystick* j = joystick.get();
    eng::GameObject* cam = cameraTransform.get();
    if (!j || !cam) {
        // Clears the direction, so the last one does not keep being sent after the joystick or
        // camera is gone.
        currentInput = eng::Vec3(0);
        return;
    }
    currentInput = CameraRelativeDirection(cam->transform(), j->horizontal(), j->vertical());
}

RS_COMPONENT(JoystickInput) {
    t.field("playerInput", &JoystickInput::playerInput);
    t.field("joystick", &JoystickInput::joystick);
    t.field("mainCamera", &JoystickInput::mainCamera);
    t.field("cameraTransform", &JoystickInput::cameraTransform);
    t.field("currentInput", &JoystickInput::currentInput);
}

} // namespace game
