// Procedural meshes, the mesh builder and the camera conversions (no graphics needed).
#include "eng/render/CameraMath.h"
#include "eng/render/Mesh.h"
#include "eng/render/Pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <tuple>

using namespace eng;

namespace {

struct PrimitiveCase {
    const char* name;
    std::function<MeshData()> make;
    Vec3 halfExtents;
};

TEST(Meshes, PrimitivesAreSoundSizedAndFaceOutwards) {
    const PrimitiveCase cases[] = {
        {"box", [] { return meshgen::box(); }, {0.5f, 0.5f, 0.5f}},
        {"sphere", [] { return meshgen::sphere(); }, {0.5f, 0.5f, 0.5f}},
        {"capsule", [] { return meshgen::capsule(); }, {0.5f, 1.0f, 0.5f}},
        {"cylinder", [] { return meshgen::cylinder(); }, {0.5f, 1.0f, 0.5f}},
        {"plane",
         [] {
             return meshgen::plane({10, 10}, 3);
         },
         {5.0f, 0.0f, 5.0f}},
        {"quad", [] { return meshgen::quad(); }, {0.5f, 0.5f, 0.0f}},
    };
    for (const PrimitiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        MeshData m = c.make();
        EXPECT_EQ(m.validate(), "");
        ASSERT_GT(m.triangleCount(), 0u);
        Vec3 lo(1e9f), hi(-1e9f);
        for (const Vec3& p : m.positions) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(hi[k], c.halfExtents[k], 1e-4f);
            EXPECT_NEAR(lo[k], -c.halfExtents[k], 1e-4f);
        }
        // Every triangle's first-edges cross product points along its normals: clockwise on
        // screen seen from outside, which is what back-face culling keeps.
        for (size_t t = 0; t < m.indices.size(); t += 3) {
            uint32_t a = m.indices[t], b = m.indices[t + 1], d = m.indices[t + 2];
            Vec3 fn = glm::cross(m.positions[b] - m.positions[a], m.positions[d] - m.positions[a]);
            Vec3 n = m.normals[a] + m.normals[b] + m.normals[d];
            ASSERT_GT(glm::dot(fn, n), 0.0f) << "triangle " << t / 3;
        }
        for (const Vec3& n : m.normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
    }
    // The quad faces a camera that looks along +Z.
    MeshData q = meshgen::quad();
    EXPECT_EQ(q.normals[0], Vec3(0, 0, -1));
}

// Round meshes at every tessellation the renderer uses: closed surfaces (each edge, by position,
// borders exactly two triangles, so no triangle is lost or doubled) whose poles are one vertex
// each (a ring of copies of the pole point costs vertex work and draws nothing).
TEST(Meshes, RoundMeshesAreClosedWithOneVertexPerPole) {
    const PrimitiveCase cases[] = {
        {"sphere 16x12", [] { return meshgen::sphere(); }, {}},
        {"sphere 6x4", [] { return meshgen::sphere(0.5f, 6, 4); }, {}},
        {"sphere 4x3", [] { return meshgen::sphere(0.5f, 4, 3); }, {}},
        {"capsule 12x4", [] { return meshgen::capsule(); }, {}},
        {"capsule 5x1", [] { return meshgen::capsule(0.5f, 2.0f, 5, 1); }, {}},
        {"capsule 4x1", [] { return meshgen::capsule(0.5f, 2.0f, 4, 1); }, {}},
    };
    for (const PrimitiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        MeshData m = c.make();
        EXPECT_EQ(m.validate(), "");
        int onAxis = 0;
        for (const Vec3& p : m.positions)
            if (std::abs(p.x) < 1e-5f && std::abs(p.z) < 1e-5f) ++onAxis;
        EXPECT_EQ(onAxis, 2);
        using Key = std::tuple<long, long, long>;
        auto key = [&](uint32_t i) {
            const Vec3& p = m.positions[i];
            return Key{std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f)};
        };
        std::map<std::pair<Key, Key>, int> edges;
        for (size_t t = 0; t < m.indices.size(); t += 3)
            for (int e = 0; e < 3; ++e) {
                Key a = key(m.indices[t + e]), b = key(m.indices[t + (e + 1) % 3]);
                ++edges[a < b ? std::pair{a, b} : std::pair{b, a}];
            }
        for (const auto& [edge, count] : edges) ASSERT_EQ(count, 2);
    }
}

TEST(Meshes, BuilderMovesColoursAndKeepsWindingUnderMirroring) {
    MeshBuilder b;
    b.add(meshgen::box(), {0, 1, 0}, {0, 90, 0}, {1, 2, 1}, Color(1, 0, 0));
    // A mirrored copy must not come out inside out.
    b.add(meshgen::box(), composeTrs({3, 0, 0}, Quat(1, 0, 0, 0), {-1, 1, 1}), Color(0, 0, 1));
    MeshData m = b.build();
    ASSERT_EQ(m.validate(), "");
    EXPECT_EQ(m.vertexCount(), 48u);
    Vec3 centre;
    float radius;
    m.bounds(centre, radius);
    EXPECT_NEAR(centre.x, 1.5f, 1e-4f);
    EXPECT_EQ(m.colors[0], Color(1, 0, 0));
    EXPECT_EQ(m.colors[47], Color(0, 0, 1));
    float maxY = -1e9f;
    for (size_t i = 0; i < 24; ++i) maxY = std::max(maxY, m.positions[i].y);
    EXPECT_NEAR(maxY, 2.0f, 1e-5f);
    for (size_t t = 0; t < m.indices.size(); t += 3) {
        uint32_t a = m.indices[t], bb = m.indices[t + 1], d = m.indices[t + 2];
        Vec3 fn = glm::cross(m.positions[bb] - m.positions[a], m.positions[d] - m.positions[a]);
        ASSERT_GT(glm::dot(fn, m.normals[a]), 0.0f) << "triangle " << t / 3;
    }
}

TEST(Meshes, BrokenMeshesAreNamed) {
    MeshData m;
    EXPECT_EQ(m.validate(), "the mesh has no vertices");
    m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.indices = {0, 1, 3};
    EXPECT_EQ(m.validate(), "index 2 points at vertex 3 of 3");
    m.indices = {0, 1};
    EXPECT_NE(m.validate().find("not a multiple of 3"), std::string::npos);
}

TEST(CameraMath, ScreenAndWorldAgree) {
    CameraView cam;
    cam.position = {1, 2, -5};
    cam.rotation = eulerToQuat({20, 30, 0});
    cam.fieldOfView = 60;
    Vec2 screen(540, 960);
    Vec3 ahead = cam.position + cam.rotation * Vec3(0, 0, 10);
    Vec3 p;
    ASSERT_TRUE(worldToScreen(cam, screen, ahead, p));
    EXPECT_NEAR(p.x, 270, 1e-2f);
    EXPECT_NEAR(p.y, 480, 1e-2f);
    EXPECT_NEAR(p.z, 10, 1e-4f);
    // Up in the world is up on the screen (smaller y), right is right.
    ASSERT_TRUE(worldToScreen(cam, screen, ahead + cam.rotation * Vec3(1, 1, 0), p));
    EXPECT_GT(p.x, 270);
    EXPECT_LT(p.y, 480);
    // A ray through a pixel passes through the world point seen there.
    Vec3 world = cam.position + cam.rotation * Vec3(-2, 3, 12);
    ASSERT_TRUE(worldToScreen(cam, screen, world, p));
    Ray ray = screenPointToRay(cam, screen, {p.x, p.y});
    Vec3 toPoint = world - ray.origin;
    Vec3 off = toPoint - ray.direction * glm::dot(toPoint, ray.direction);
    EXPECT_LT(glm::length(off), 1e-3f);
    EXPECT_FALSE(worldToScreen(cam, screen, cam.position - cam.rotation * Vec3(0, 0, 3), p));
}

} // namespace

namespace {

// A large picture is drawn in bands of rows: every row of a shape that covers the whole
// picture but a corner must be painted, and the corner left clear, at sizes that split unevenly.
TEST(Pictures, EveryRowOfALargePictureIsPainted) {
    const shapes::Layer all{[](Vec2 p) { return -shapes::circle(p, {-1, 1}, 0.3f); }, {1, 0.5f, 0, 1}};
    for (int32_t size : {64, 130, 256, 301}) {
        SCOPED_TRACE(size);
        const Bitmap img = shapes::paint(size, {all}, {1, 0.5f, 0, 1}, false);
        ASSERT_EQ(img.width, size);
        int32_t bare = 0;
        for (int32_t y = 0; y < size; ++y)
            bare += img.pixel(size / 2, y)[3] != 255 || img.pixel(size / 2, y)[0] != 255;
        EXPECT_EQ(bare, 0);
        EXPECT_EQ(img.pixel(0, 0)[3], 0) << "the top-left corner lies inside the hole";
    }
}

} // namespace
