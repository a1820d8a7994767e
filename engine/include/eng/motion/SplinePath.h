#pragma once
// A smooth path through control points, walked by distance in world units.
// The control points are positions local to the path's object; the curve passes through every
// one of them (centripetal Catmull-Rom, so uneven spacing gives no loops or cusps). Distances are
// measured along the curve in world space, so a follower that adds speed * dt to its distance
// moves at a constant speed.
#include "eng/core/Component.h"
#include "eng/core/Math.h"

#include <vector>

namespace eng {

class SplinePath : public Component {
public:
    // Local positions of the control points. After editing the list from code call
    // pointsChanged() (or use setPoints); moving the object is noticed by itself.
    std::vector<Vec3> points;

    void setPoints(std::vector<Vec3> localPoints);
    void pointsChanged() { ++pointsRevision_; }

    int pointCount() const { return static_cast<int>(points.size()); }
    // A control point in world space; index clamped to the list (the object's position when empty).
    Vec3 worldPoint(int index) const;

    // Length of the curve in world units.
    float length() const;
    // The point at a distance along the curve from its start, clamped to [0, length].
    Vec3 pointAtDistance(float distance) const;
    // Same, starting the table walk at *cursor and leaving it there: a caller that moves forward
    // in small steps pays nothing for the lookup.
    Vec3 pointAtDistance(float distance, int& cursor) const;
    // Unit direction of travel at a distance (zero on a curve of no length).
    Vec3 tangentAtDistance(float distance) const;
    // The point at a fraction 0..1 of the length.
    Vec3 pointAtFraction(float f) const { return pointAtDistance(f * length()); }

    void onCreate() override;

private:
    struct Sample {
        float distance; // from the start of the curve
        float segment; // segment index + local parameter, 0 .. segments
        Vec3 position;
    };
    void refresh() const;
    Vec3 evaluate(float s) const; // s = segment index + local parameter
    float parameterAt(float distance, int& cursor) const;

    // World-space cache, rebuilt when the points or the object's placement change.
    mutable std::vector<Vec3> world_;
    mutable std::vector<Sample> table_;
    mutable uint32_t cachedTransform_ = 0;
    mutable Mat4 cachedMatrix_{0.0f};
    mutable uint32_t cachedRevision_ = UINT32_MAX;
    mutable size_t cachedCount_ = SIZE_MAX;
    uint32_t pointsRevision_ = 0;
};

} // namespace eng
