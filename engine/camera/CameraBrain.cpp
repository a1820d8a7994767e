/*
 * Moves its own transform and field of view to match the best enabled virtual camera. Enabling
 * hooks a step into the camera stage of the frame, and disabling removes it. Each step picks a
 * camera, starts a blend if the choice changed, lets the camera update its pose and then copies or
 * blends that pose.
 */
#include "eng/camera/CameraBrain.h"

#include "eng/core/Engine.h"
#include "eng/core/Reflection.h"

#include <algorithm>

namespace eng {

RS_COMPONENT(CameraBrain) { t.field("defaultBlend", &CameraBrain::defaultBlend); }

float CameraBrain::easeInOut(float t) {
    t = clampf(t, 0.0f, 1.0f);
    // Flat at both ends: 0.25 gives 0.15625, 0.5 gives 0.5.
    return t * t * (3.0f - 2.0f * t);
}

float CameraBrain::blendProgress() const {
    if (!blending_ || defaultBlend <= 0) return 1.0f;
    return clampf(elapsed_ / defaultBlend, 0.0f, 1.0f);
}

void CameraBrain::onEnable() {
    if (hook_.connected()) return;
    Ref<CameraBrain> self(this);
    hook_ = Engine::get().addHook(FrameStep::Camera, [self] {
        if (CameraBrain* b = self.get(); b && b->isActiveAndEnabled()) b->step(Engine::get().deltaTime());
    });
}

void CameraBrain::onDisable() { hook_.disconnect(); }

VirtualCamera* CameraBrain::choose() const {
    auto* list = Engine::get().service<VirtualCameraList>();
    if (!list) return nullptr;
    VirtualCamera* best = nullptr;
    for (const Ref<VirtualCamera>& r : list->live) {
        VirtualCamera* c = r.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        // Picks up priorities written straight to the field, so the order compared below is
        // current.
        c->notePriority();
        // Equal priorities go to the camera with the later live order.
        if (!best || c->priority > best->priority ||
            (c->priority == best->priority && c->liveOrder() > best->liveOrder()))
            best = c;
    }
    return best;
}

void CameraBrain::step(float dt) {
    VirtualCamera* cam = choose();
    if (!cam) {
        // Nothing to show: stay where we are.
        active_.reset();
        blending_ = false;
        return;
    }
    Transform& me = transform();
    if (!(active_ == cam)) {
        active_ = Ref<VirtualCamera>(cam);
        // The very first pose is a cut, as there is nothing to blend from.
        if (hadPose_ && defaultBlend > 0) {
            blending_ = true;
            elapsed_ = 0;
            // The start is the pose shown now, so a switch in the middle of a blend carries on
            // from there without a jump.
            fromPos_ = me.position();
            fromRot_ = me.rotation();
            fromFov_ = fov_;
        } else {
            blending_ = false;
        }
    } else if (blending_) {
        elapsed_ += dt;
        // Frame times summed in floats fall a hair short of the total: a microsecond is slack enough.
        if (defaultBlend <= 0 || elapsed_ >= defaultBlend - 1e-6f * std::max(1.0f, defaultBlend)) blending_ = false;
    }
    cam->updatePose();
    Vec3 pos = cam->transform().position();
    Quat rot = cam->transform().rotation();
    float fov = cam->fieldOfView;
    if (blending_) {
        float e = easeInOut(elapsed_ / defaultBlend);
        pos = glm::mix(fromPos_, pos, e);
        rot = glm::slerp(fromRot_, rot, e);
        fov = lerpf(fromFov_, fov, e);
    }
    me.setPosition(pos);
    me.setRotation(rot);
    fov_ = fov;
    hadPose_ = true;
}

} // namespace eng
