/*
 * Turns control points into a smooth curve through them that can be read by distance. refresh()
 * caches the points in world space and a table of samples with the distance so far, and rebuilds
 * both only after a change. A distance is mapped by parameterAt() to a curve parameter, whose
 * whole part is the segment, and evaluate() turns that into a position. These two read the cache
 * as it is, so refresh() must run first.
 */
#include "eng/motion/SplinePath.h"

#include "eng/core/Log.h"
#include "eng/core/Reflection.h"

#include <algorithm>
#include <cmath>

namespace eng {

RS_COMPONENT(SplinePath) { t.field("points", &SplinePath::points); }

namespace {

// Table spacing: about a quarter of a world unit, at least 16 and at most 1024 steps a segment.
constexpr float kSampleSpacing = 0.25f;
constexpr int kMinSamples = 16;
constexpr int kMaxSamples = 1024;

float knotStep(const Vec3& a, const Vec3& b) {
    // Centripetal: the square root of the chord; coincident points get a tiny step so the
    // weights below stay finite.
    return std::max(std::sqrt(glm::length(b - a)), 1e-4f);
}

// Blends the four points in three rounds over uneven knots, running from p1 at u = 0 to p2 at u =
// 1. Points 4 units apart get knots 0, 2, 4 and 6, so u = 0.5 means t = 3.
Vec3 centripetal(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, float u) {
    if (glm::length(p2 - p1) < 1e-6f) return p1;
    float t0 = 0;
    float t1 = t0 + knotStep(p0, p1);
    float t2 = t1 + knotStep(p1, p2);
    float t3 = t2 + knotStep(p2, p3);
    float t = t1 + (t2 - t1) * u;
    Vec3 a1 = p0 * ((t1 - t) / (t1 - t0)) + p1 * ((t - t0) / (t1 - t0));
    Vec3 a2 = p1 * ((t2 - t) / (t2 - t1)) + p2 * ((t - t1) / (t2 - t1));
    Vec3 a3 = p2 * ((t3 - t) / (t3 - t2)) + p3 * ((t - t2) / (t3 - t2));
    Vec3 b1 = a1 * ((t2 - t) / (t2 - t0)) + a2 * ((t - t0) / (t2 - t0));
    Vec3 b2 = a2 * ((t3 - t) / (t3 - t1)) + a3 * ((t - t1) / (t3 - t1));
    return b1 * ((t2 - t) / (t2 - t1)) + b2 * ((t - t1) / (t2 - t1));
}

} // namespace

// Only reports the problem. Two points still give a straight line, one a fixed position, and none
// the object's own position.
void SplinePath::onCreate() {
    if (points.size() < 3)
        Log::error("SplinePath on \"" + gameObject().path() + "\": a path needs at least 3 control points, it has " +
                   std::to_string(points.size()));
}

void SplinePath::setPoints(std::vector<Vec3> localPoints) {
    points = std::move(localPoints);
    pointsChanged();
}

Vec3 SplinePath::worldPoint(int index) const {
    if (points.empty()) return transform().position();
    // Indexes out of range give the nearest end point.
    index = std::clamp(index, 0, pointCount() - 1);
    return transform().transformPoint(points[static_cast<size_t>(index)]);
}

void SplinePath::refresh() const {
    uint32_t tv = transform().version();
    // With an unmoved transform, an edit of points in place that keeps their number is not noticed
    // unless pointsRevision_ changes too.
    bool same = pointsRevision_ == cachedRevision_ && points.size() == cachedCount_;
    if (same && tv == cachedTransform_) return;
    cachedTransform_ = tv;
    // A rewrite of the same placement bumps the version too; only a real move rebuilds.
    const Mat4& m = transform().localToWorld();
    if (same && m == cachedMatrix_) return;
    cachedMatrix_ = m;
    cachedRevision_ = pointsRevision_;
    cachedCount_ = points.size();

    world_.clear();
    table_.clear();
    for (const Vec3& p : points) world_.push_back(transform().transformPoint(p));
    // The first sample is added even without points, so the table is never empty after a rebuild
    // and the length is then 0.
    table_.push_back({0.0f, 0.0f, world_.empty() ? Vec3(0) : world_[0]});
    int segments = static_cast<int>(world_.size()) - 1;
    float total = 0;
    for (int s = 0; s < segments; ++s) {
        float chord = glm::length(world_[s + 1] - world_[s]);
        // A chord of 10 gives 40 steps, a chord of 1 is raised from 4 to 16, and one of 300 is cut
        // from 1200 to 1024.
        int n = std::clamp(static_cast<int>(std::ceil(chord / kSampleSpacing)), kMinSamples, kMaxSamples);
        Vec3 prev = world_[s];
        for (int k = 1; k <= n; ++k) {
            float param = static_cast<float>(s) + static_cast<float>(k) / static_cast<float>(n);
            // The last step uses the control point itself, so rounding in the curve cannot shift
            // the joints.
            Vec3 p = k == n ? world_[s + 1] : evaluate(param);
            total += glm::length(p - prev);
            prev = p;
            table_.push_back({total, param, p});
        }
    }
}

Vec3 SplinePath::evaluate(float s) const {
    int segments = static_cast<int>(world_.size()) - 1;
    if (segments <= 0) return world_.empty() ? transform().position() : world_[0];
    // The end of the path, s = segments, belongs to the last segment with u = 1; s = 2.25 is
    // segment 2 with u = 0.25.
    int i = std::clamp(static_cast<int>(std::floor(s)), 0, segments - 1);
    float u = std::clamp(s - static_cast<float>(i), 0.0f, 1.0f);
    const Vec3& p1 = world_[i];
    const Vec3& p2 = world_[i + 1];
    // The ends continue the first and last chords, so the curve leaves and arrives straight.
    Vec3 p0 = i > 0 ? world_[i - 1] : p1 * 2.0f - p2;
    Vec3 p3 = i + 2 <= segments ? world_[i + 2] : p2 * 2.0f - p1;
    return centripetal(p0, p1, p2, p3, u);
}

float SplinePath::length() const {
    refresh();
    return table_.empty() ? 0.0f : table_.back().distance;
}

// The cursor is the table step found last time, and is updated for the next call. Callers that
// advance a little per frame keep it to avoid a search.
float SplinePath::parameterAt(float distance, int& cursor) const {
    int last = static_cast<int>(table_.size()) - 1;
    if (last <= 0) return 0.0f;
    if (distance <= 0) {
        cursor = 0;
        return 0.0f;
    }
    if (distance >= table_[last].distance) {
        cursor = last - 1;
        return table_[last].segment;
    }
    // The table may have become shorter since the cursor was stored.
    int c = std::clamp(cursor, 0, last - 1);
    // A short walk from the cursor; a far jump searches.
    int steps = 0;
    while (c < last - 1 && table_[c + 1].distance <= distance && steps < 8) ++c, ++steps;
    while (c > 0 && table_[c].distance > distance && steps < 8) --c, ++steps;
    // If eight steps were not enough, a binary search finds the first sample beyond the distance,
    // and the step starts one before it. Among distances 0, 1, 2 and 3, looking for 1.5 finds
    // index 2, so c is 1.
    if (table_[c].distance > distance || table_[c + 1].distance <= distance) {
        auto it = std::upper_bound(table_.begin(), table_.end(), distance,
                                   [](float d, const Sample& s) { return d < s.distance; });
        c = std::clamp(static_cast<int>(it - table_.begin()) - 1, 0, last - 1);
    }
    cursor = c;
    const Sample& a = table_[c];
    const Sample& b = table_[c + 1];
    float span = b.distance - a.distance;
    float target = distance - a.distance;
    if (span <= 0) return a.segment;
    // Within a table step the curve's speed can still change a lot (a short segment next to a
    // long one); a few false-position steps on the chord from the step's start fix that.
    float lo = a.segment, hi = b.segment, glo = -target, ghi = span - target;
    // The first guess assumes even speed: a target of 0.1 in a span of 0.25 starts 40% into the
    // step.
    float u = lo + (hi - lo) * (target / span);
    for (int it = 0; it < 3; ++it) {
        float g = glm::length(evaluate(u) - a.position) - target;
        if (std::fabs(g) < 1e-6f) break;
        // Replaces the bound on the same side as the error, so the wanted parameter stays between
        // lo and hi.
        if (g < 0) lo = u, glo = g;
        else hi = u, ghi = g;
        u = lo + (hi - lo) * (-glo / (ghi - glo));
    }
    return u;
}

Vec3 SplinePath::pointAtDistance(float distance, int& cursor) const {
    refresh();
    if (world_.empty()) return transform().position();
    return evaluate(parameterAt(distance, cursor));
}

// Starts from the table's beginning each time; for steady movement the version with a cursor is
// cheaper.
Vec3 SplinePath::pointAtDistance(float distance) const {
    int cursor = 0;
    return pointAtDistance(distance, cursor);
}

Vec3 SplinePath::tangentAtDistance(float distance) const {
    float len = length();
    if (len <= 0) return Vec3(0);
    // Half the length at most, so the window of 2h fits on the path and the clamp below has a
    // valid range.
    float h = std::min(0.01f, len * 0.5f);
    // Near an end the window shifts inwards: for length 10 and distance 10 it covers 9.98 to 10.
    float a = std::clamp(distance - h, 0.0f, len - 2 * h);
    Vec3 d = pointAtDistance(a + 2 * h) - pointAtDistance(a);
    float l = glm::length(d);
    // The result has length 1, or is zero where the two points coincide.
    return l > 0 ? d / l : Vec3(0);
}

} // namespace eng
