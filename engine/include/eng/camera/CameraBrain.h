#pragma once
// Sits on the main camera object and shows the live VirtualCamera with the highest priority; a
// tie goes to the camera made live or given its priority most recently. When the shown camera
// changes, position, rotation and field of view blend from the current pose with ease in and
// out over defaultBlend scaled seconds (the very first camera is cut to). With no live camera
// the brain keeps its pose. It runs in the engine's Late phase, after every late step, and
// writes its object's world transform and fieldOfView(), which the renderer reads.
#include "eng/core/CallbackList.h"
#include "eng/camera/VirtualCamera.h"
#include "eng/core/Component.h"
#include "eng/core/Math.h"

namespace eng {

class CameraBrain : public Component {
public:
    float defaultBlend = 2.0f;

    // Vertical field of view in degrees, as shown this frame.
    float fieldOfView() const { return fov_; }
    // Seconds a change of camera takes to blend.
    float blendTime() const { return defaultBlend; }
    bool isBlending() const { return blending_; }
    // 0..1 through the running blend (1 when none runs).
    float blendProgress() const;
    // The camera shown (or blended to); null when none is live.
    VirtualCamera* liveCamera() const { return active_.get(); }

    // The brain's step; the Late hook calls it once a frame with the scaled frame time.
    void step(float dt);

    // Smooth ease in and out, 0 at 0 and 1 at 1.
    static float easeInOut(float t);

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override { onDisable(); }

private:
    VirtualCamera* choose() const;

    Ref<VirtualCamera> active_;
    Connection hook_;
    float fov_ = 60.0f;
    bool hadPose_ = false;
    bool blending_ = false;
    float elapsed_ = 0;
    Vec3 fromPos_{0};
    Quat fromRot_{1, 0, 0, 0};
    float fromFov_ = 60.0f;
};

} // namespace eng
