#pragma once
// One frame's draws as the renderer prepares them for the backend (internal to the renderer).
#include "engine/render/RenderTypes.h"

#include <cstdint>
#include <vector>

namespace eng {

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

struct MeshBatch {
    MeshId mesh;
    MaterialId material;
    uint32_t first, count;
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
