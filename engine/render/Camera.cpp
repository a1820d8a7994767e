/*
 * Gathers a camera object's transform, clip planes and field of view into a CameraView value,
 * which the free functions of the camera math turn into rays and screen points. The view is
 * rebuilt on each call, so field changes show at once. Enabling registers the camera with the
 * RenderScene; disabling or destroying removes it.
 */
#include "eng/render/Camera.h"

#include "eng/camera/CameraBrain.h"
#include "eng/core/Reflection.h"
#include "eng/render/RenderScene.h"

namespace eng {

RS_COMPONENT(Camera) {
    t.field("fieldOfView", &Camera::fieldOfView);
    t.field("nearClipPlane", &Camera::nearClipPlane);
    t.field("farClipPlane", &Camera::farClipPlane);
    t.field("backgroundColor", &Camera::backgroundColor);
    t.field("depth", &Camera::depth);
}

Camera* Camera::main() {
    RenderScene* s = RenderScene::tryGet();
    return s ? s->mainCamera() : nullptr;
}

float Camera::effectiveFieldOfView() const {
    // The brain's value wins only while it is enabled and has a live camera; otherwise the
    // camera's own field counts.
    if (const CameraBrain* brain = getComponent<CameraBrain>();
        brain && brain->isActiveAndEnabled() && brain->liveCamera())
        return brain->fieldOfView();
    return fieldOfView;
}

CameraView Camera::view() const {
    CameraView v;
    v.position = transform().position();
    v.rotation = transform().rotation();
    v.fieldOfView = effectiveFieldOfView();
    v.nearPlane = nearClipPlane;
    v.farPlane = farClipPlane;
    return v;
}

Vec2 Camera::screenSize() const {
    RenderScene* s = RenderScene::tryGet();
    // Without a scene, a fixed size keeps the conversions usable.
    return s ? s->screenSize() : Vec2(540, 960);
}

Ray Camera::screenPointToRay(Vec2 pixel) const { return eng::screenPointToRay(view(), screenSize(), pixel); }

bool Camera::worldToScreenPoint(const Vec3& world, Vec3& out) const {
    return eng::worldToScreen(view(), screenSize(), world, out);
}

void Camera::onEnable() { RenderScene::get().add(this); }

void Camera::onDisable() {
    if (RenderScene* s = RenderScene::tryGet()) s->remove(this);
}

void Camera::onDestroy() { onDisable(); }

} // namespace eng
