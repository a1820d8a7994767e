#pragma once
// Moves its object along a SplinePath at followSpeed world units per second (scaled time), in
// its per-frame step, while enabled. Position only: the object's rotation is left alone.
//
// The first step with a spline puts the object at the start of the spline without advancing;
// later steps advance. Disabling keeps the distance travelled, so enabling again carries on
// from the same place. At the end of the spline the follower stops and leaves the object there.
// Giving it another spline starts over at that spline's start.
#include "eng/core/Component.h"
#include "eng/motion/SplinePath.h"

namespace eng {

class PathFollower : public Component {
public:
    Ref<SplinePath> spline;
    float followSpeed = 5.0f;

    // Distance travelled along the current spline, in world units.
    float distance() const { return distance_; }
    // Fraction of the spline's length travelled, 0..1 (0 without a spline).
    float progress() const;
    // At the end of the spline.
    bool finished() const { return finished_; }
    // Puts the follower back before its start: the next step places the object at the start again.
    void restart();

    void onFrame() override;

private:
    void place(SplinePath& s);

    Ref<SplinePath> progressOn_;
    float distance_ = 0;
    int cursor_ = 0;
    bool placed_ = false;
    bool finished_ = false;
    bool warned_ = false;
};

} // namespace eng
