#pragma once
// One frame's draws as the renderer prepares them for the backend (internal to the renderer).
#include "eng/render/RenderTypes.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace eng {

// Leaves elements made by resize uninitialised: the per-frame vertex and index lists are sized
// for a whole batch and then written, and zeroing them first was a pass over every byte.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};

struct DrawItem {
    MeshId mesh;
    MaterialId material;
    Mat4 world;
    Color tint;
};

// What one instance of a mesh reads: its world matrix and tint, as the shader sees them.
struct InstanceData {
    float m[16];
    float tint[4];
};
static_assert(sizeof(InstanceData) == 80);

// A vertex of a batch drawn with its instances already placed: world position, texture
// coordinates and the lit colour (material, vertex colour, tint and light multiplied in).
struct WorldVertex {
    float pos[3];
    float uv[2];
    float color[4];
};
static_assert(sizeof(WorldVertex) == 36);

struct MeshBatch {
    MeshId mesh;
    MaterialId material;
    // Instances in RenderFrame::instances.
    uint32_t first, count;
    // Set when the instances were placed on the CPU into RenderFrame::worldVertices: the batch
    // is then one plain draw of worldIndices [firstIndex, firstIndex + indexCount).
    bool placed = false;
    uint32_t firstIndex = 0, indexCount = 0;
};

struct BillboardInstance {
    float pos[3];
    float rotation;
    float size[2];
    float pad[2];
    float color[4];
};
static_assert(sizeof(BillboardInstance) == 48);

struct BillboardBatch {
    TextureId texture;
    uint32_t first, count;
};

struct RenderFrame {
    CameraView camera;
    Environment env;
    int32_t width = 0, height = 0;
    std::vector<DrawItem> items;
    std::vector<Billboard> billboards;

    // Prepared by Renderer::endFrame: instances grouped into batches, opaque ones by mesh and
    // material, transparent ones far to near.
    std::vector<InstanceData> instances;
    std::vector<MeshBatch> opaque, transparent;
    std::vector<WorldVertex, UninitialisedAllocator<WorldVertex>> worldVertices;
    std::vector<uint32_t, UninitialisedAllocator<uint32_t>> worldIndices;
    std::vector<BillboardInstance> billboardInstances;
    std::vector<BillboardBatch> billboardBatches;
    int32_t instancesDrawn = 0;
    int32_t triangles = 0;

    // Scratch, kept to avoid allocating every frame.
    struct SortKey {
        uint64_t key;
        float depth;
        uint32_t index;
    };
    std::vector<SortKey> order;
};

} // namespace eng
