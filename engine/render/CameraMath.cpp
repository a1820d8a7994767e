/*
 * Converts between world space and pixels for a left-handed camera that looks along +z, with pixel
 * y growing downwards. worldToScreen goes through the two matrices, while screenPointToRay works
 * from the half-angle tangent, so both must clamp the field of view and near plane alike to stay
 * inverse.
 */
#include "eng/render/CameraMath.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace eng {

Mat4 viewMatrix(const CameraView& c) {
    // The inverse of the camera's placement: rotate back, then move back.
    Mat4 r = glm::mat4_cast(glm::conjugate(glm::normalize(c.rotation)));
    return r * glm::translate(Mat4(1.0f), -c.position);
}

Mat4 projectionMatrix(const CameraView& c, float aspect) {
    float fov = std::clamp(c.fieldOfView, 0.01f, 179.0f) * kDeg2Rad;
    float nearZ = std::max(c.nearPlane, 1e-4f);
    float farZ = std::max(c.farPlane, nearZ * 1.001f);
    return glm::perspectiveLH_NO(fov, aspect > 0 ? aspect : 1.0f, nearZ, farZ);
}

bool worldToScreen(const CameraView& c, Vec2 screen, const Vec3& world, Vec3& out) {
    float aspect = screen.y > 0 ? screen.x / screen.y : 1.0f;
    Vec4 v = viewMatrix(c) * Vec4(world, 1.0f);
    Vec4 clip = projectionMatrix(c, aspect) * v;
    // Here w equals the view depth, so points level with or behind the camera fail before the
    // division; out still carries their depth.
    if (clip.w <= 1e-6f) {
        out = Vec3(0, 0, v.z);
        return false;
    }
    Vec3 ndc = Vec3(clip) / clip.w;
    // On a 540x960 screen, ndc (0, 0) lands on (270, 480).
    out = Vec3((ndc.x * 0.5f + 0.5f) * screen.x, (0.5f - ndc.y * 0.5f) * screen.y, v.z);
    return true;
}

Ray screenPointToRay(const CameraView& c, Vec2 screen, Vec2 pixel) {
    float aspect = screen.y > 0 ? screen.x / screen.y : 1.0f;
    float nx = screen.x > 0 ? pixel.x / screen.x * 2.0f - 1.0f : 0.0f;
    float ny = screen.y > 0 ? 1.0f - pixel.y / screen.y * 2.0f : 0.0f;
    float t = std::tan(std::clamp(c.fieldOfView, 0.01f, 179.0f) * kDeg2Rad * 0.5f);
    Vec3 local(nx * t * aspect, ny * t, 1.0f);
    Vec3 dir = glm::normalize(c.rotation * local);
    float nearZ = std::max(c.nearPlane, 1e-4f);
    // The unnormalized local has z = 1, so scaling by nearZ starts the ray exactly on the near
    // plane.
    return {c.position + c.rotation * (local * nearZ), dir};
}

} // namespace eng
