/*
 * Builds, checks and joins triangle meshes in main memory. The generators in meshgen put vertices
 * and triangles into a Gen, which turns each triangle to face along its vertex normals, so they
 * need not care about the order of corners. MeshBuilder appends transformed copies of such meshes
 * to one, after fillMissing has given each copy a full set of normals, texture coordinates and
 * colours.
 */
#include "eng/render/Mesh.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace eng {

// Returns the first problem found, or an empty string for a usable mesh. Normals, texture
// coordinates and colours may be left out, but when given there must be one per vertex. The other
// methods index positions without a check, so indices from outside should pass here first.
std::string MeshData::validate() const {
    if (positions.empty()) return "the mesh has no vertices";
    if (indices.size() % 3 != 0) return "the index count " + std::to_string(indices.size()) + " is not a multiple of 3";
    if (!normals.empty() && normals.size() != positions.size())
        return "the mesh has " + std::to_string(normals.size()) + " normals for " + std::to_string(positions.size()) +
               " vertices";
    if (!uvs.empty() && uvs.size() != positions.size())
        return "the mesh has " + std::to_string(uvs.size()) + " texture coordinates for " +
               std::to_string(positions.size()) + " vertices";
    if (!colors.empty() && colors.size() != positions.size())
        return "the mesh has " + std::to_string(colors.size()) + " colours for " + std::to_string(positions.size()) +
               " vertices";
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= positions.size())
            return "index " + std::to_string(i) + " points at vertex " + std::to_string(indices[i]) + " of " +
                   std::to_string(positions.size());
    return {};
}

void MeshData::fillMissing() {
    size_t n = positions.size();
    if (normals.size() != n) {
        // Face normals accumulated per vertex.
        normals.assign(n, Vec3(0));
        for (size_t t = 0; t + 2 < indices.size(); t += 3) {
            Vec3 a = positions[indices[t]], b = positions[indices[t + 1]], c = positions[indices[t + 2]];
            // The cross product is left unnormalised: its length is twice the triangle's area, so
            // large triangles weigh more in the shared normal.
            Vec3 fn = glm::cross(b - a, c - a);
            for (int k = 0; k < 3; ++k) normals[indices[t + k]] += fn;
        }
        for (Vec3& v : normals) {
            float l = glm::length(v);
            // A vertex in no triangle, or whose face normals cancel out, would divide by zero; it
            // points up instead.
            v = l > 1e-12f ? v / l : Vec3(0, 1, 0);
        }
    }
    if (uvs.size() != n) uvs.assign(n, Vec2(0));
    if (colors.size() != n) colors.assign(n, Color{});
}

// The sphere is centred on the bounding box, so it holds every vertex but need not be the smallest
// one. Points (0,0,0), (2,0,0) and (0,2,0) give the centre (1,1,0) and the radius sqrt(2).
void MeshData::bounds(Vec3& centre, float& radius) const {
    if (positions.empty()) {
        centre = Vec3(0);
        radius = 0;
        return;
    }
    Vec3 lo = positions[0], hi = positions[0];
    for (const Vec3& p : positions) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    centre = (lo + hi) * 0.5f;
    float r2 = 0;
    for (const Vec3& p : positions) r2 = std::max(r2, glm::dot(p - centre, p - centre));
    radius = std::sqrt(r2);
}

namespace {

struct Gen {
    MeshData m;
    // Appends to all four arrays at once, which keeps them the same length, and returns the new
    // vertex's index.
    uint32_t vertex(Vec3 p, Vec3 n, Vec2 uv) {
        m.positions.push_back(p);
        m.normals.push_back(n);
        m.uvs.push_back(uv);
        m.colors.push_back(Color{});
        return static_cast<uint32_t>(m.positions.size() - 1);
    }
    // Adds the triangle wound so that it faces along its vertex normals; drops slivers.
    void triangle(uint32_t a, uint32_t b, uint32_t c) {
        const Vec3 &pa = m.positions[a], &pb = m.positions[b], &pc = m.positions[c];
        Vec3 fn = glm::cross(pb - pa, pc - pa);
        // This also removes triangles that name one vertex twice, which lathe relies on at the
        // poles.
        if (glm::dot(fn, fn) < 1e-14f) return;
        Vec3 ref = m.normals[a] + m.normals[b] + m.normals[c];
        if (glm::dot(fn, ref) < 0) std::swap(b, c);
        m.indices.insert(m.indices.end(), {a, b, c});
    }
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        triangle(a, b, c);
        triangle(a, c, d);
    }
    // A flat face: centre, half extents along u and v, the normal is u x v.
    void face(Vec3 c, Vec3 u, Vec3 v, Vec3 n) {
        uint32_t i0 = vertex(c - u - v, n, {0, 1});
        uint32_t i1 = vertex(c + u - v, n, {1, 1});
        uint32_t i2 = vertex(c + u + v, n, {1, 0});
        uint32_t i3 = vertex(c - u + v, n, {0, 0});
        quad(i0, i1, i2, i3);
    }

    struct ProfilePoint {
        float r, y;
        Vec2 n; // (radial, up)
        float v;
    };
    // sin(pi) in floats is not quite 0.
    static bool onAxis(const ProfilePoint& p) { return std::abs(p.r) < 1e-6f; }
    // Revolves a profile about +Y. A point on the axis (a pole) is one vertex shared by its
    // ring's triangles: the software renderer and the placing of batches on the CPU pay for every
    // vertex, and a ring of copies of one point was a third of a small sphere's vertices.
    void lathe(const std::vector<ProfilePoint>& profile, int32_t segments) {
        // The index of each profile point's first vertex. It has to be stored because rows differ
        // in length: one vertex for a pole, segments + 1 for a ring.
        std::vector<uint32_t> rows;
        rows.reserve(profile.size());
        for (const ProfilePoint& p : profile) {
            rows.push_back(static_cast<uint32_t>(m.positions.size()));
            if (onAxis(p)) {
                vertex({0, p.y, 0}, glm::normalize(Vec3(0, p.n.y, 0)), {0.5f, p.v});
                continue;
            }
            // The last column repeats the first one's position with u = 1 instead of 0. Without it
            // the last strip would run its texture backwards from nearly 1 to 0.
            for (int32_t j = 0; j <= segments; ++j) {
                float a = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(segments);
                float cs = std::cos(a), sn = std::sin(a);
                Vec3 n = glm::normalize(Vec3(p.n.x * cs, p.n.y, p.n.x * sn));
                vertex({p.r * cs, p.y, p.r * sn}, n, {static_cast<float>(j) / static_cast<float>(segments), p.v});
            }
        }
        for (size_t k = 0; k + 1 < profile.size(); ++k) {
            const bool poleA = onAxis(profile[k]), poleB = onAxis(profile[k + 1]);
            for (int32_t j = 0; j < segments; ++j) {
                const auto at = [&](size_t row, bool pole, int32_t col) {
                    return rows[row] + (pole ? 0u : static_cast<uint32_t>(col));
                };
                // Next to a pole two corners are the same vertex, so one of the quad's two
                // triangles has no area and is dropped. A sphere of 3 segments and 2 rings thus
                // has 1 + 4 + 1 vertices and 6 triangles.
                quad(at(k, poleA, j), at(k, poleA, j + 1), at(k + 1, poleB, j + 1), at(k + 1, poleB, j));
            }
        }
    }
    void disc(float y, float r, float ny, int32_t segments) {
        Vec3 n(0, ny, 0);
        // The disc has its own vertices even where a side wall meets it, so the edge stays sharp.
        // The sign of ny alone decides which way it faces, as triangle() follows the normals.
        uint32_t c = vertex({0, y, 0}, n, {0.5f, 0.5f});
        uint32_t first = static_cast<uint32_t>(m.positions.size());
        for (int32_t j = 0; j <= segments; ++j) {
            float a = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(segments);
            vertex({r * std::cos(a), y, r * std::sin(a)}, n, {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
        }
        for (int32_t j = 0; j < segments; ++j) triangle(c, first + j, first + j + 1);
    }
};

} // namespace

namespace meshgen {

MeshData box(Vec3 size) {
    Gen g;
    Vec3 h = size * 0.5f;
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a)
        for (float s : {1.0f, -1.0f}) {
            Vec3 n = axes[a] * s;
            // u is the next axis and v = n x u, so u x v is n again. Multiplying by h picks the
            // half extent of each axis: for the size (2,4,6) and n = +X the centre is (1,0,0), u
            // is (0,2,0) and v is (0,0,3).
            Vec3 u = axes[(a + 1) % 3], v = glm::cross(n, u);
            g.face(n * h, u * h, v * h, n);
        }
    return std::move(g.m);
}

MeshData sphere(float radius, int32_t segments, int32_t rings) {
    segments = std::max(segments, 3);
    rings = std::max(rings, 2);
    Gen g;
    std::vector<Gen::ProfilePoint> prof;
    for (int32_t i = 0; i <= rings; ++i) {
        // The profile runs from the top pole to the bottom one, so v is 0 at the top and 1 at the
        // bottom.
        float t = kPi * static_cast<float>(i) / static_cast<float>(rings);
        float s = std::sin(t), c = std::cos(t);
        prof.push_back({radius * s, radius * c, {s, c}, static_cast<float>(i) / static_cast<float>(rings)});
    }
    g.lathe(prof, segments);
    return std::move(g.m);
}

MeshData capsule(float radius, float height, int32_t segments, int32_t capRings) {
    segments = std::max(segments, 3);
    capRings = std::max(capRings, 1);
    // height includes both caps. A radius of 0.5 and a height of 2 leave half = 0.5 for the
    // straight part; a height below twice the radius leaves 0 and makes a sphere.
    float half = std::max(height * 0.5f - radius, 0.0f);
    Gen g;
    std::vector<Gen::ProfilePoint> prof;
    float total = 2 * half + 2 * radius;
    for (int32_t i = 0; i <= capRings; ++i) {
        float t = 0.5f * kPi * static_cast<float>(i) / static_cast<float>(capRings);
        float s = std::sin(t), c = std::cos(t);
        float y = half + radius * c;
        prof.push_back({radius * s, y, {s, c}, (half + radius - y) / total});
    }
    // The second cap starts with a ring of its own at -half, and the strip between the two rings
    // is the straight side. When half is 0 the rings coincide and triangle() drops that strip. v
    // follows the height: in the example above the rings lie at 0.25 and 0.75.
    for (int32_t i = 0; i <= capRings; ++i) {
        float t = 0.5f * kPi + 0.5f * kPi * static_cast<float>(i) / static_cast<float>(capRings);
        float s = std::sin(t), c = std::cos(t);
        float y = -half + radius * c;
        prof.push_back({radius * s, y, {s, c}, (half + radius - y) / total});
    }
    g.lathe(prof, segments);
    return std::move(g.m);
}

MeshData cylinder(float radius, float height, int32_t segments) {
    segments = std::max(segments, 3);
    float h = height * 0.5f;
    Gen g;
    // The side's normals are purely radial; the caps bring separate vertices with vertical ones.
    g.lathe({{radius, h, {1, 0}, 0}, {radius, -h, {1, 0}, 1}}, segments);
    g.disc(h, radius, 1, segments);
    g.disc(-h, radius, -1, segments);
    return std::move(g.m);
}

MeshData plane(Vec2 size, int32_t subdivisions) {
    subdivisions = std::max(subdivisions, 1);
    Gen g;
    int32_t n = subdivisions;
    for (int32_t i = 0; i <= n; ++i)
        for (int32_t j = 0; j <= n; ++j) {
            float u = static_cast<float>(j) / static_cast<float>(n), v = static_cast<float>(i) / static_cast<float>(n);
            g.vertex({(u - 0.5f) * size.x, 0, (v - 0.5f) * size.y}, {0, 1, 0}, {u, v});
        }
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            // Each row holds n + 1 vertices. With n = 2 the cell i = 1, j = 0 starts at a = 3 and
            // has the corners 3, 4, 7 and 6.
            uint32_t a = static_cast<uint32_t>(i * (n + 1) + j);
            g.quad(a, a + 1, a + 2 + static_cast<uint32_t>(n), a + 1 + static_cast<uint32_t>(n));
        }
    return std::move(g.m);
}

MeshData quad(Vec2 size) {
    Gen g;
    // u x v is +Z here while the normal is -Z, so triangle() swaps the corners and the quad faces
    // -Z.
    g.face({0, 0, 0}, {size.x * 0.5f, 0, 0}, {0, size.y * 0.5f, 0}, {0, 0, -1});
    return std::move(g.m);
}

} // namespace meshgen

Mat4 composeTrs(Vec3 position, Quat rotation, Vec3 scale) {
    Mat4 m = glm::mat4_cast(rotation);
    // Scaling the rotation's columns applies the scale first, along the object's own axes, then
    // the rotation, then the move.
    m[0] *= scale.x;
    m[1] *= scale.y;
    m[2] *= scale.z;
    m[3] = Vec4(position, 1.0f);
    return m;
}

MeshBuilder& MeshBuilder::add(const MeshData& partIn, const Mat4& t, Color color) {
    MeshData part = partIn;
    part.fillMissing();
    uint32_t base = static_cast<uint32_t>(data_.positions.size());
    // Normals need the inverse transpose to stay perpendicular under uneven scale. Scaled by
    // (2,1,1), the normal (1,1,0) becomes (0.5,1,0), still at right angles to the edge (1,-1,0),
    // which is now (2,-1,0).
    Mat3 nm = glm::transpose(glm::inverse(Mat3(t)));
    // A mirroring transform turns the triangles inside out: flip them back.
    bool mirrored = glm::determinant(Mat3(t)) < 0;
    for (size_t i = 0; i < part.positions.size(); ++i) {
        data_.positions.push_back(Vec3(t * Vec4(part.positions[i], 1.0f)));
        Vec3 n = nm * part.normals[i];
        float l = glm::length(n);
        data_.normals.push_back(l > 1e-12f ? n / l : Vec3(0, 1, 0));
        data_.uvs.push_back(part.uvs[i]);
        const Color& c = part.colors[i];
        // The tint multiplies the part's own colours, so white keeps them.
        data_.colors.push_back({c.r * color.r, c.g * color.g, c.b * color.b, c.a * color.a});
    }
    for (size_t i = 0; i + 2 < part.indices.size(); i += 3) {
        uint32_t a = base + part.indices[i], b = base + part.indices[i + 1], c = base + part.indices[i + 2];
        if (mirrored) std::swap(b, c);
        data_.indices.insert(data_.indices.end(), {a, b, c});
    }
    return *this;
}

MeshBuilder& MeshBuilder::add(const MeshData& part, Vec3 position, Vec3 eulerDeg, Vec3 scale, Color color) {
    return add(part, composeTrs(position, eulerToQuat(eulerDeg), scale), color);
}

} // namespace eng
