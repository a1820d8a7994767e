#pragma once
// Exact overlap and ray tests against the collider shapes, used by the world's queries after the
// broadphase.
#include "eng/core/Math.h"

namespace eng::phys {

// A collider shape in its world frame (centre offset already applied). The basis columns are the
// shape's local axes in world space.
struct ShapeRef {
    enum Kind { Box, Sphere, Capsule } kind = Box;
    Vec3 halfExtents{0.0f}; // box
    float radius = 0; // sphere, capsule
    float halfSegment = 0; // capsule: half the distance between the cap centres (along local Y)
    Vec3 position{0.0f};
    Mat3 basis{1.0f};
    bool operator==(const ShapeRef&) const = default;
};

bool boxOverlaps(const Vec3& center, const Mat3& basis, const Vec3& halfExtents, const ShapeRef& shape);
bool sphereOverlaps(const Vec3& center, float radius, const ShapeRef& shape);
// Whether two shapes share inner points: shapes that only touch do not (the trigger test).
bool shapesPenetrate(const ShapeRef& a, const ShapeRef& b);

// Where the ray origin + t * direction (direction of unit length) first meets the shape, for
// 0 <= t <= maxDistance; a ray that starts inside meets it at t = 0. False when it misses.
bool rayHits(const Vec3& origin, const Vec3& direction, float maxDistance, const ShapeRef& shape, float& t);

// Squared distance from the segment p0..p1 to the axis-aligned box |x| <= h (box frame).
float segmentBoxDistance2(const Vec3& p0, const Vec3& p1, const Vec3& h);
// Squared distance from a point to the segment a..b.
float pointSegmentDistance2(const Vec3& p, const Vec3& a, const Vec3& b);
// Squared distance between the segments p0..p1 and q0..q1.
float segmentSegmentDistance2(const Vec3& p0, const Vec3& p1, const Vec3& q0, const Vec3& q1);

} // namespace eng::phys
