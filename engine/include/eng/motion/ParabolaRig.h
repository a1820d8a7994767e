#pragma once
// A parabola rig is a plain object whose first three children mark a flight: child 0 the start,
// child 1 the apex, child 2 the end. The owner writes their world positions before each launch;
// a ParabolaFollower reads them when its flight starts.
#include "eng/core/GameObject.h"
#include "eng/core/Math.h"

#include <array>
#include <string>

namespace eng {

class ParabolaRig {
public:
    static constexpr int kStart = 0, kApex = 1, kEnd = 2, kPointCount = 3;

    explicit ParabolaRig(GameObject& root) : root_(root) {}

    // Adds the child points a rig lacks ("Start", "Apex", "End") at the root's position.
    static ParabolaRig build(GameObject& root);

    GameObject& root() const { return root_; }
    // The root has its three child points.
    bool valid() const { return root_.transform().childCount() >= kPointCount; }
    // World position of point i (0 start, 1 apex, 2 end); the root's position when it is missing.
    Vec3 point(int i) const;
    void setPoint(int i, const Vec3& world);
    void setPoints(const Vec3& start, const Vec3& apex, const Vec3& end);
    // All three points in world space; false, with what is wrong in *error, when points are missing.
    bool read(std::array<Vec3, 3>& out, std::string* error = nullptr) const;

private:
    GameObject& root_;
};

} // namespace eng
