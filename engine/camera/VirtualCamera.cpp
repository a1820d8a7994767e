/*
 * A camera pose with a priority, which can follow one object and look at another. Enabling enters
 * it in a shared list, and disabling or destroying takes it out. Enabling and priority changes
 * draw a new number from one rising counter, which tells the latest among equals.
 */
#include "eng/camera/VirtualCamera.h"

#include "eng/core/Engine.h"
#include "eng/core/Reflection.h"

#include <algorithm>

namespace eng {

RS_COMPONENT(VirtualCamera) {
    t.field("priority", &VirtualCamera::priority);
    t.field("fieldOfView", &VirtualCamera::fieldOfView);
    t.field("follow", &VirtualCamera::follow);
    t.field("followOffset", &VirtualCamera::followOffset);
    t.field("lookAt", &VirtualCamera::lookAt);
    t.method("setPriority", static_cast<void (VirtualCamera::*)(int32_t)>(&VirtualCamera::setPriority));
}

static uint64_t nextLiveOrder() {
    static uint64_t counter = 0;
    return ++counter;
}

// Also sweeps out entries whose camera no longer exists.
void VirtualCameraList::remove(VirtualCamera* c) {
    std::erase_if(live, [c](const Ref<VirtualCamera>& r) { return !r || r.get() == c; });
}

void VirtualCamera::setPriority(int32_t p) {
    priority = p;
    // Recorded here so that notePriority does not draw a second number for the same change.
    seenPriority_ = p;
    liveOrder_ = nextLiveOrder();
}

void VirtualCamera::notePriority() {
    if (priority == seenPriority_) return;
    seenPriority_ = priority;
    liveOrder_ = nextLiveOrder();
}

void VirtualCamera::updatePose() {
    // Position comes first, because the look direction depends on it. The offset is added as is,
    // without the target's rotation.
    if (GameObject* f = follow.get()) transform().setPosition(f->transform().position() + followOffset);
    if (GameObject* l = lookAt.get()) {
        Vec3 to = l->transform().position();
        // Two points that coincide give no direction, so the rotation stays.
        if (glm::length(to - transform().position()) > 1e-6f) transform().lookAt(to);
    }
}

void VirtualCamera::onEnable() {
    seenPriority_ = priority;
    liveOrder_ = nextLiveOrder();
    if (!listed_) {
        Engine::get().ensureService<VirtualCameraList>().live.push_back(Ref<VirtualCamera>(this));
        listed_ = true;
    }
    updatePose();
}

void VirtualCamera::onDisable() {
    if (!listed_) return;
    listed_ = false;
    if (auto* list = Engine::get().service<VirtualCameraList>()) list->remove(this);
}

void VirtualCamera::onDestroy() { onDisable(); }

} // namespace eng
