/*
 * Decides whether boxes, spheres and capsules overlap. Tests of a sphere or capsule against a box
 * rotate it into the box's frame with the transposed basis, where the box is axis-aligned; two
 * boxes are compared along separating axes. A capsule is treated as a segment with a radius, so
 * its tests reduce to the segment distance functions. Distances stay squared and are compared with
 * squared radii, which avoids square roots. No state is kept between calls.
 */
#include "engine/physics/ShapeTests.h"

#include <algorithm>
#include <cmath>

namespace eng::phys {

namespace {

float len2(const Vec3& v) { return glm::dot(v, v); }

// Nearest point of the solid box to p. A point inside comes back unchanged, so its distance is
// zero. The half extents must not be negative, or the clamp bounds cross.
Vec3 clampToBox(const Vec3& p, const Vec3& h) { return glm::clamp(p, -h, h); }

// Separating axis test of two oriented boxes (15 axes). Strict: boxes that only touch along an
// axis count as apart.
bool boxBox(const Vec3& ca, const Mat3& ra, const Vec3& ha, const Vec3& cb, const Mat3& rb, const Vec3& hb,
            bool strict = false) {
    auto apart = [strict](float distance, float reach) { return strict ? distance >= reach : distance > reach; };
    float r[3][3], absR[3][3];
    const Vec3 d = cb - ca;
    float t[3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Cosine between axis i of the first box and axis j of the second: the second box's
            // rotation seen from the first.
            r[i][j] = glm::dot(ra[i], rb[j]);
            // Nearly parallel edges give a cross product close to zero, where both sides of the
            // test are rounding noise. The small addition keeps the reach above that noise, so
            // such an axis doesn't separate the boxes by accident.
            absR[i][j] = std::fabs(r[i][j]) + 1e-6f;
        }
        t[i] = glm::dot(d, ra[i]);
    }
    // Face axes of the first box. A unit cube turned 45 degrees reaches about 1.414 along such an
    // axis, so against an unturned one with half extent 1, centres 2.5 apart there are separated
    // (2.5 > 2.414).
    for (int i = 0; i < 3; ++i) {
        const float rB = hb[0] * absR[i][0] + hb[1] * absR[i][1] + hb[2] * absR[i][2];
        if (apart(std::fabs(t[i]), ha[i] + rB)) return false;
    }
    for (int j = 0; j < 3; ++j) {
        const float rA = ha[0] * absR[0][j] + ha[1] * absR[1][j] + ha[2] * absR[2][j];
        const float s = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
        if (apart(std::fabs(s), rA + hb[j])) return false;
    }
    // Cross products of one edge from each box, needed because boxes can be apart edge to edge
    // while all face axes overlap. The axes aren't normalised: distance and reach scale by the
    // same length, so the comparison holds.
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const float rA = ha[i1] * absR[i2][j] + ha[i2] * absR[i1][j];
            const float rB = hb[j1] * absR[i][j2] + hb[j2] * absR[i][j1];
            const float s = t[i2] * r[i1][j] - t[i1] * r[i2][j];
            if (apart(std::fabs(s), rA + rB)) return false;
        }
    }
    return true;
}

} // namespace

float pointSegmentDistance2(const Vec3& p, const Vec3& a, const Vec3& b) {
    const Vec3 ab = b - a;
    const float l2 = len2(ab);
    // Projects p onto the line and clamps to the ends; a segment of zero length falls back to a.
    // With a = (0,0,0), b = (4,0,0), p = (6,3,0), t is 24/16, clamped to 1, and the result is 4 +
    // 9 = 13.
    const float t = l2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / l2, 0.0f, 1.0f) : 0.0f;
    return len2(a + ab * t - p);
}

float segmentSegmentDistance2(const Vec3& p0, const Vec3& p1, const Vec3& q0, const Vec3& q1) {
    // Closest points of the two segments (clamped parameters; degenerate segments are points).
    const Vec3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const float a = len2(d1), e = len2(d2), f = glm::dot(d2, r);
    constexpr float kTiny = 1e-12f;
    float s = 0.0f, t = 0.0f;
    if (a <= kTiny && e <= kTiny) return len2(r);
    if (a <= kTiny) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        const float c = glm::dot(d1, r);
        if (e <= kTiny) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            const float b = glm::dot(d1, d2);
            const float denom = a * e - b * b;
            // Parallel segments have no unique closest pair, so s starts at 0 and the steps below
            // find the matching t.
            s = denom > kTiny ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            // Best t on the second line for this s. If it leaves 0..1 it is clamped, and s must
            // then be solved again for that fixed end, or the pair would not be the closest.
            t = (b * s + f) / e;
            if (t < 0.0f) {
                t = 0.0f;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    return len2(p0 + d1 * s - (q0 + d2 * t));
}

// The squared distance of p(t) = p0 + t (p1 - p0) to the box is convex and piecewise quadratic in t;
// the pieces break where a coordinate crosses a face plane. Minimise each piece exactly.
float segmentBoxDistance2(const Vec3& p0, const Vec3& p1, const Vec3& h) {
    const Vec3 dir = p1 - p0;
    // Room for both ends plus two face planes on each of three axes.
    float breaks[8];
    int n = 0;
    breaks[n++] = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // A coordinate that doesn't change crosses no plane, and would divide by zero below.
        if (dir[i] == 0.0f) continue;
        for (float plane : {h[i], -h[i]}) {
            const float t = (plane - p0[i]) / dir[i];
            if (t > 0.0f && t < 1.0f) breaks[n++] = t;
        }
    }
    breaks[n++] = 1.0f;
    std::sort(breaks, breaks + n);
    float best = INFINITY;
    for (int k = 0; k + 1 < n && best > 0.0f; ++k) {
        const float t0 = breaks[k], t1 = breaks[k + 1];
        // The midpoint tells which side each coordinate is on; a break itself lies on a face plane
        // and would be ambiguous.
        const float mid = 0.5f * (t0 + t1);
        // Inside one piece every coordinate stays on one side of the box (or within it).
        float target[3];
        bool outside[3];
        float num = 0.0f, den = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const float x = p0[i] + mid * dir[i];
            outside[i] = x > h[i] || x < -h[i];
            target[i] = x > h[i] ? h[i] : -h[i];
            if (outside[i]) {
                num += (p0[i] - target[i]) * dir[i];
                den += dir[i] * dir[i];
            }
        }
        // Zero of the derivative, held within the piece. When den is 0 no outside coordinate
        // moves, so the distance is constant and t0 will do. For h = (1,1,1) and a segment from
        // (-3,2,0) to (3,2,0), the middle piece runs from 1/3 to 2/3 with only y outside, giving
        // 1.
        const float t = den > 0.0f ? std::clamp(-num / den, t0, t1) : t0;
        float d2 = 0.0f;
        for (int i = 0; i < 3; ++i) {
            if (!outside[i]) continue;
            const float e = p0[i] + t * dir[i] - target[i];
            d2 += e * e;
        }
        best = std::min(best, d2);
    }
    return best;
}

bool boxOverlaps(const Vec3& center, const Mat3& basis, const Vec3& he, const ShapeRef& s) {
    const Mat3 toBox = glm::transpose(basis);
    switch (s.kind) {
    case ShapeRef::Box: return boxBox(center, basis, he, s.position, s.basis, s.halfExtents);
    case ShapeRef::Sphere: {
        const Vec3 p = toBox * (s.position - center);
        // A centre inside the box gives distance zero, which passes for any radius.
        return len2(p - clampToBox(p, he)) <= s.radius * s.radius;
    }
    case ShapeRef::Capsule: {
        const Vec3 axis = s.basis[1] * s.halfSegment;
        const Vec3 a = toBox * (s.position + axis - center);
        const Vec3 b = toBox * (s.position - axis - center);
        return segmentBoxDistance2(a, b, he) <= s.radius * s.radius;
    }
    }
    return false;
}

bool sphereOverlaps(const Vec3& c, float r, const ShapeRef& s) {
    switch (s.kind) {
    case ShapeRef::Box: {
        const Vec3 p = glm::transpose(s.basis) * (c - s.position);
        return len2(p - clampToBox(p, s.halfExtents)) <= r * r;
    }
    case ShapeRef::Sphere: {
        const float rr = r + s.radius;
        // Touching counts: radii 1 and 2 with centres 3 apart give 9 <= 9.
        return len2(c - s.position) <= rr * rr;
    }
    case ShapeRef::Capsule: {
        const Vec3 axis = s.basis[1] * s.halfSegment;
        const float rr = r + s.radius;
        return pointSegmentDistance2(c, s.position + axis, s.position - axis) <= rr * rr;
    }
    }
    return false;
}

// Swapping recurses at most once, as the swapped pair is in order. The cases below rely on the
// order of ShapeRef::Kind, so changing the enum means changing them too.
bool shapesPenetrate(const ShapeRef& a, const ShapeRef& b) {
    // Order the pair so that a's kind is at most b's: box, sphere, capsule.
    if (a.kind > b.kind) return shapesPenetrate(b, a);
    switch (a.kind) {
    case ShapeRef::Box: {
        const Mat3 toBox = glm::transpose(a.basis);
        switch (b.kind) {
        case ShapeRef::Box: return boxBox(a.position, a.basis, a.halfExtents, b.position, b.basis, b.halfExtents, true);
        case ShapeRef::Sphere: {
            const Vec3 p = toBox * (b.position - a.position);
            // Strict, unlike boxOverlaps: a sphere of radius 1 centred 1 away from a face gives 1
            // < 1 and doesn't penetrate.
            return len2(p - clampToBox(p, a.halfExtents)) < b.radius * b.radius;
        }
        case ShapeRef::Capsule: {
            const Vec3 axis = b.basis[1] * b.halfSegment;
            const Vec3 p = toBox * (b.position + axis - a.position);
            const Vec3 q = toBox * (b.position - axis - a.position);
            return segmentBoxDistance2(p, q, a.halfExtents) < b.radius * b.radius;
        }
        }
        return false;
    }
    case ShapeRef::Sphere: {
        const float rr = a.radius + b.radius;
        // The ordering has ruled out a box for b, so anything but a sphere is a capsule.
        if (b.kind == ShapeRef::Sphere) return len2(a.position - b.position) < rr * rr;
        const Vec3 axis = b.basis[1] * b.halfSegment;
        return pointSegmentDistance2(a.position, b.position + axis, b.position - axis) < rr * rr;
    }
    case ShapeRef::Capsule: {
        const Vec3 ax = a.basis[1] * a.halfSegment, bx = b.basis[1] * b.halfSegment;
        const float rr = a.radius + b.radius;
        return segmentSegmentDistance2(a.position + ax, a.position - ax, b.position + bx, b.position - bx) < rr * rr;
    }
    }
    return false;
}

} // namespace eng::phys
