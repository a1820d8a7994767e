#pragma once
// Camera matrices in our left-handed frame and the conversions between the world and the
// screen (pixels, origin top-left, y down).
#include "eng/render/RenderTypes.h"

namespace eng {

Mat4 viewMatrix(const CameraView& camera);
// Perspective with the vertical field of view; aspect = width / height.
Mat4 projectionMatrix(const CameraView& camera, float aspect);

// The screen position of a world point in pixels, with z the distance along the view;
// false when the point is behind the camera.
bool worldToScreen(const CameraView& camera, Vec2 screenSize, const Vec3& world, Vec3& out);

struct Ray {
    Vec3 origin{0};
    Vec3 direction{0, 0, 1};
};
// The ray from the camera through a pixel (starting on the near plane).
Ray screenPointToRay(const CameraView& camera, Vec2 screenSize, Vec2 pixel);

} // namespace eng
