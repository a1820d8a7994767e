#pragma once
// Triangle meshes in memory and the procedural primitives every model is made of.
//
// Winding: seen from outside, triangles run clockwise on screen (the cross product of the
// first two edges points along the outward normal in our left-handed frame).
// Sizes of the primitives at scale 1:
//   box      1 x 1 x 1, centred
//   sphere   diameter 1
//   capsule  radius 0.5, height 2 along Y (hemispheres included)
//   cylinder radius 0.5, height 2 along Y, capped
//   plane    10 x 10 in XZ, facing +Y
//   quad     1 x 1 in XY, facing -Z (towards a camera that looks along +Z)
#include "eng/core/Math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace eng {

struct MeshData {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec2> uvs;
    // Per-vertex colour multiplied into the material (white when a mesh has none).
    std::vector<Color> colors;
    std::vector<uint32_t> indices;

    size_t vertexCount() const { return positions.size(); }
    size_t triangleCount() const { return indices.size() / 3; }
    // Fills missing normals, texture coordinates and colours; checks the index range.
    // Returns an empty string when the mesh is sound, otherwise what is wrong.
    std::string validate() const;
    void fillMissing();
    // Bounding sphere in the mesh's own space.
    void bounds(Vec3& centre, float& radius) const;
};

namespace meshgen {
MeshData box(Vec3 size = {1, 1, 1});
MeshData sphere(float radius = 0.5f, int32_t segments = 16, int32_t rings = 12);
MeshData capsule(float radius = 0.5f, float height = 2.0f, int32_t segments = 12, int32_t capRings = 4);
MeshData cylinder(float radius = 0.5f, float height = 2.0f, int32_t segments = 16);
MeshData plane(Vec2 size = {10, 10}, int32_t subdivisions = 1);
MeshData quad(Vec2 size = {1, 1});
} // namespace meshgen

// Composes several primitives into one mesh (one draw for a whole prop).
class MeshBuilder {
public:
    // Appends the part moved by the transform, with every vertex coloured.
    MeshBuilder& add(const MeshData& part, const Mat4& transform = Mat4(1.0f), Color color = {});
    MeshBuilder& add(const MeshData& part, Vec3 position, Vec3 eulerDeg = {0, 0, 0}, Vec3 scale = {1, 1, 1},
                     Color color = {});
    const MeshData& data() const { return data_; }
    MeshData build() { return std::move(data_); }

private:
    MeshData data_;
};

// Translation, Euler rotation (degrees, R = Ry Rx Rz) and scale as one matrix.
Mat4 composeTrs(Vec3 position, Quat rotation, Vec3 scale);

} // namespace eng
