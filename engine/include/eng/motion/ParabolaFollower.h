#pragma once
// Flies its object through the three points of a parabola rig: the quadratic curve through the
// start at u = 0, the apex at u = 1/2 and the end at u = 1, at `speed` world units per second
// along the curve (scaled time), in its per-frame steps. The positions are world-space writes.
//
// startFlight() reads the points once (moving them later does not bend the flight), puts the
// object on the start and begins; a new startFlight() starts over with the points as they are
// then. At the end the object stays on the end point. A disabled follower does not move its
// object: the flight waits and carries on when it is enabled again. Nothing starts by itself
// unless autoStart is set, which starts a flight in the first frame.
#include "eng/core/Component.h"
#include "eng/core/Math.h"

#include <array>

namespace eng {

class ParabolaFollower : public Component {
public:
    Ref<GameObject> rigRoot;
    float speed = 10.0f;
    bool autoStart = false;

    // False, with an error in the log, when there is no usable rig or the speed is not positive.
    bool startFlight();
    bool flying() const { return flying_; }
    bool finished() const { return finished_; }
    // Length of the current flight's curve, and the time it takes at the current speed.
    float length() const { return length_; }
    float duration() const { return speed > 0 ? length_ / speed : 0.0f; }
    // Distance flown so far.
    float travelled() const { return travelled_; }
    // The points the current flight was started with.
    const std::array<Vec3, 3>& flightPoints() const { return points_; }

    // The quadratic through a at u = 0, b at u = 1/2 and c at u = 1.
    static Vec3 curvePoint(const Vec3& a, const Vec3& b, const Vec3& c, float u);

    void onFirstFrame() override;
    void onFrame() override;

private:
    static constexpr int kSamples = 256;
    Vec3 pointAtDistance(float d);

    std::array<Vec3, 3> points_{};
    std::array<float, kSamples + 1> table_{}; // arc length at u = i / kSamples
    float length_ = 0;
    float travelled_ = 0;
    int cursor_ = 0;
    bool flying_ = false;
    bool finished_ = false;
};

} // namespace eng
