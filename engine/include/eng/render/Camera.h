#pragma once
// The camera the scene is drawn through. Its object's world placement is the view (looking
// along its +Z); a CameraBrain on the same object decides the field of view while it shows a
// virtual camera. The background colour clears the screen.
#include "eng/core/Component.h"
#include "eng/render/CameraMath.h"

namespace eng {

class Camera : public Component {
public:
    // Vertical, degrees.
    float fieldOfView = 60.0f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    Color backgroundColor = Color::fromRgba8(120, 190, 235);
    // The enabled camera with the highest depth is the main one.
    int32_t depth = 0;

    // The main camera of the running engine, or null.
    static Camera* main();

    // The view this frame: placement, field of view (the brain's when one drives this camera)
    // and clip planes.
    CameraView view() const;
    float effectiveFieldOfView() const;

    // Conversions for the screen the frame is drawn on (pixels, origin top-left, y down).
    Vec2 screenSize() const;
    Ray screenPointToRay(Vec2 pixel) const;
    // False when the point is behind the camera; z of out is the distance along the view.
    bool worldToScreenPoint(const Vec3& world, Vec3& out) const;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
};

} // namespace eng
