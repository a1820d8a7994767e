/*
 * Holds the segment-to-box distance and the box overlap test to brute-force point sampling, over
 * random poses from fixed seeds so that a failure repeats. Sampling errs one way only: it may
 * overstate a distance or miss a thin overlap, so each comparison is strict on one side and
 * lenient on the other.
 */
#include "engine/physics/ShapeTests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace eng;
using namespace eng::phys;

namespace {
// Squared distance to the origin-centred box of half extents h; clamping a point gives the box
// point nearest to it.
float sampledSegmentBox2(const Vec3& a, const Vec3& b, const Vec3& h) {
    float best = INFINITY;
    for (int i = 0; i <= 4000; ++i) {
        const Vec3 p = a + (b - a) * (static_cast<float>(i) / 4000.0f);
        const Vec3 d = p - glm::clamp(p, -h, h);
        best = std::min(best, glm::dot(d, d));
    }
    return best;
}
} // namespace

// The exact segment-to-box distance never exceeds a fine sampling and stays close to it.
TEST(ShapeTests, SegmentBoxDistanceMatchesSampling) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    const Vec3 h(1.0f, 0.5f, 2.0f);
    for (int i = 0; i < 300; ++i) {
        const Vec3 a(u(rng), u(rng), u(rng)), b(u(rng), u(rng), u(rng));
        const float exact = segmentBoxDistance2(a, b, h);
        const float sampled = sampledSegmentBox2(a, b, h);
        EXPECT_LE(exact, sampled + 1e-5f) << i;
        // Roots are compared because the sampling error is bounded in length: a segment is at most
        // about 10.4 long, so some sample lies within 0.0013 of the nearest point.
        EXPECT_NEAR(std::sqrt(exact), std::sqrt(sampled), 2e-3f) << i;
    }
    // Parallel to a face, degenerate to a point, straight through.
    EXPECT_NEAR(segmentBoxDistance2({-5, 1.5f, 0}, {5, 1.5f, 0}, h), 1.0f, 1e-6f);
    EXPECT_NEAR(segmentBoxDistance2({2, 0, 0}, {2, 0, 0}, h), 1.0f, 1e-6f);
    EXPECT_EQ(segmentBoxDistance2({-5, 0, 0}, {5, 0, 0}, h), 0.0f);
}

// Box against box, checked against a dense sampling of the second box's volume.
TEST(ShapeTests, BoxAgainstBoxMatchesSampling) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const Vec3 he(1.0f, 0.6f, 0.8f);
    ShapeRef s;
    s.kind = ShapeRef::Box;
    s.halfExtents = Vec3(0.7f, 0.4f, 0.9f);
    int overlaps = 0, checked = 0;
    for (int i = 0; i < 200; ++i) {
        const Quat qa = glm::normalize(Quat(u(rng), u(rng), u(rng), u(rng)));
        const Quat qb = glm::normalize(Quat(u(rng), u(rng), u(rng), u(rng)));
        const Mat3 ra = glm::mat3_cast(qa);
        s.basis = glm::mat3_cast(qb);
        s.position = Vec3(u(rng), u(rng), u(rng)) * 2.6f;
        bool anyInside = false;
        const int n = 14;
        for (int x = 0; x <= n && !anyInside; ++x)
            for (int y = 0; y <= n && !anyInside; ++y)
                for (int z = 0; z <= n && !anyInside; ++z) {
                    // Maps 0..14 to -1..1, so faces and corners are sampled too.
                    const Vec3 local = (Vec3(x, y, z) * (2.0f / n) - 1.0f) * s.halfExtents;
                    // The transpose undoes the first box's rotation; its centre is the origin.
                    const Vec3 q = glm::transpose(ra) * (s.position + s.basis * local);
                    anyInside = std::fabs(q.x) <= he.x && std::fabs(q.y) <= he.y && std::fabs(q.z) <= he.z;
                }
        const bool sat = boxOverlaps(Vec3(0.0f), ra, he, s);
        // Sampling can only miss a shallow overlap: a sampled overlap must be found.
        if (anyInside) {
            EXPECT_TRUE(sat) << i;
        }
        // Leaves out overlaps that no sample hit; the count below allows at most 19 disagreements
        // in 200.
        if (sat != anyInside) continue;
        ++checked;
        overlaps += sat;
    }
    EXPECT_GT(checked, 180);
    // Both outcomes must be common, or a constant answer could pass.
    EXPECT_GT(overlaps, 20);
    EXPECT_LT(overlaps, checked - 20);
}
