// Ray tests against the collider shapes, in each shape's own frame.
#include "engine/physics/ShapeTests.h"

#include <algorithm>
#include <cmath>

namespace eng::phys {

namespace {

// Entry of the ray o + t d into the sphere |x - c| <= r, for t in [0, tMax].
bool raySphere(const Vec3& o, const Vec3& d, float tMax, const Vec3& c, float r, float& t) {
    const Vec3 m = o - c;
    const float b = glm::dot(m, d);
    const float cc = glm::dot(m, m) - r * r;
    if (cc <= 0.0f) {
        t = 0.0f; // starts inside
        return true;
    }
    if (b > 0.0f) return false; // outside and pointing away
    const float disc = b * b - cc;
    if (disc < 0.0f) return false;
    const float hit = -b - std::sqrt(disc);
    if (hit > tMax) return false;
    t = std::max(hit, 0.0f);
    return true;
}

// Slabs of the box |x| <= h in its own frame.
bool rayBox(const Vec3& o, const Vec3& d, float tMax, const Vec3& h, float& t) {
    float lo = 0.0f, hi = tMax;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-12f) {
            if (o[i] < -h[i] || o[i] > h[i]) return false;
            continue;
        }
        float a = (-h[i] - o[i]) / d[i], b = (h[i] - o[i]) / d[i];
        if (a > b) std::swap(a, b);
        lo = std::max(lo, a);
        hi = std::min(hi, b);
        if (lo > hi) return false;
    }
    t = lo;
    return true;
}

// A capsule along local Y: the cylinder's side, then the two end spheres; the nearest entry wins.
bool rayCapsule(const Vec3& o, const Vec3& d, float tMax, float r, float half, float& t) {
    const Vec3 a(0, -half, 0), b(0, half, 0);
    if (pointSegmentDistance2(o, a, b) <= r * r) {
        t = 0.0f;
        return true;
    }
    bool found = false;
    float best = tMax;
    // Side: x^2 + z^2 = r^2 with |y| <= half.
    const float qa = d.x * d.x + d.z * d.z;
    if (qa > 1e-12f) {
        const float qb = o.x * d.x + o.z * d.z;
        const float qc = o.x * o.x + o.z * o.z - r * r;
        const float disc = qb * qb - qa * qc;
        if (disc >= 0.0f) {
            const float hit = (-qb - std::sqrt(disc)) / qa;
            const float y = o.y + hit * d.y;
            if (hit >= 0.0f && hit <= best && std::fabs(y) <= half) {
                best = hit;
                found = true;
            }
        }
    }
    for (const Vec3& c : {a, b}) {
        float hit;
        if (raySphere(o, d, best, c, r, hit) && (!found || hit < best)) {
            best = hit;
            found = true;
        }
    }
    if (found) t = best;
    return found;
}

} // namespace

bool rayHits(const Vec3& origin, const Vec3& direction, float maxDistance, const ShapeRef& shape, float& t) {
    if (!(maxDistance >= 0.0f)) return false;
    // Into the shape's frame (the basis is a rotation).
    const Mat3 toLocal = glm::transpose(shape.basis);
    const Vec3 o = toLocal * (origin - shape.position);
    const Vec3 d = toLocal * direction;
    switch (shape.kind) {
    case ShapeRef::Box: return rayBox(o, d, maxDistance, shape.halfExtents, t);
    case ShapeRef::Sphere: return raySphere(o, d, maxDistance, Vec3(0.0f), shape.radius, t);
    case ShapeRef::Capsule: return rayCapsule(o, d, maxDistance, shape.radius, shape.halfSegment, t);
    }
    return false;
}

} // namespace eng::phys
