#pragma once
// A camera placement the CameraBrain can show: a priority, a vertical field of view in degrees,
// and optionally a target to follow at a world-space offset and a target to look at. Without a
// follow target it stays where it is put. It places itself in the late step, after the frame's
// movement. It is live while it is enabled on an active object.
#include "eng/core/Component.h"
#include "eng/core/Math.h"

#include <cstdint>
#include <vector>

namespace eng {

class VirtualCamera : public Component {
public:
    // Highest live priority is shown. Prefer setPriority(): it marks the camera as the latest
    // raised, which wins a tie (a direct write is noticed by the brain on its next step).
    int32_t priority = 10;
    float fieldOfView = 60.0f;
    Ref<GameObject> follow;
    Vec3 followOffset{0, 0, 0};
    Ref<GameObject> lookAt;

    void setPriority(int32_t p);
    // Larger for the camera made live or given a priority more recently.
    uint64_t liveOrder() const { return liveOrder_; }
    // Puts the camera on its targets now.
    void updatePose();
    // Picks up a priority written directly to the field.
    void notePriority();

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void onLateFrame() override { updatePose(); }

private:
    uint64_t liveOrder_ = 0;
    int32_t seenPriority_ = 0;
    bool listed_ = false;
};

// The live virtual cameras of the running engine (a service).
struct VirtualCameraList {
    std::vector<Ref<VirtualCamera>> live;
    void remove(VirtualCamera* c);
};

} // namespace eng
