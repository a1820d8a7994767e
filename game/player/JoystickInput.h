#pragma once
// Reads the on-screen joystick every frame into a camera-relative direction on the ground.
#include "game/core/EngineTypes.h"

#include <functional>

namespace game {

class PlayerInput;

class JoystickInput : public eng::Component {
public:
    eng::Ref<::game::PlayerInput> playerInput;
    eng::Ref<eng::Joystick> joystick;
    eng::Ref<eng::Camera> mainCamera;
    TransformRef cameraTransform;
    std::function<void()> readFromJoystickAction;
    eng::Vec3 currentInput{0, 0, 0};

    void onFirstFrame() override;
    void onFrame() override;
    float GetJoyStickMagnitude() const;

    // The two readings: world axes, or the camera's right and forward flattened onto the ground
    // (not made unit length again, so a camera looking down steeply gives a shorter forward part).
    static eng::Vec3 PlainDirection(float horizontal, float vertical);
    static eng::Vec3 CameraRelativeDirection(const eng::Transform& camera, float horizontal, float vertical);

private:
    void ReadPlain();
    void ReadCameraRelative();
};

} // namespace game
