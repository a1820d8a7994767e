#include "eng/nav/NavWorld.h"

#include "eng/core/Log.h"
#include "eng/nav/NavWorldAccess.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourLocalBoundary.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <DetourObstacleAvoidance.h>
#include <DetourPathCorridor.h>
#include <DetourTileCache.h>
#include <DetourTileCacheBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

namespace eng {

namespace {

constexpr unsigned short kWalkFlag = 1;
constexpr int kMaxNeighbours = 6;
constexpr int kMaxAgentObstacles = 8;
constexpr int kMaxCorners = 4;
constexpr int kMaxPath = 256;
constexpr float kGridCell = 1.0f;
constexpr int kMaxQueryNodes = 2048;
constexpr float kArriveEpsilon = 0.02f;
constexpr float kContactMargin = 0.1f;
constexpr float kRetargetTolerance = 0.1f; // a moved path end this far from the destination needs a search
constexpr float kPartialReplanDelay = 1.0f;
constexpr float kTopologyInterval = 0.5f;
constexpr float kSnapHalfExtents[3] = {4.0f, 8.0f, 4.0f};
constexpr int kCarveRequestsPerFlush = 8; // each may touch up to 8 tiles; the cache takes 64 per flush

float* fp(Vec3& v) { return &v.x; }
const float* fp(const Vec3& v) { return &v.x; }

float distSqrXZ(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

float lenXZ(const Vec3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

Vec3 clampLengthXZ(Vec3 v, float maxLen) {
    const float l2 = v.x * v.x + v.z * v.z;
    if (l2 > maxLen * maxLen && l2 > 0.0f) {
        const float s = maxLen / std::sqrt(l2);
        v.x *= s;
        v.z *= s;
    }
    v.y = 0.0f;
    return v;
}

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Tile layers are kept uncompressed: the memory is small for a track and rebuilds stay cheap.
struct PassThroughCompressor final : dtTileCacheCompressor {
    int maxCompressedSize(const int bufferSize) override { return bufferSize; }
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                      const int maxCompressedSize, int* compressedSize) override {
        if (bufferSize > maxCompressedSize) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(compressed, buffer, static_cast<size_t>(bufferSize));
        *compressedSize = bufferSize;
        return DT_SUCCESS;
    }
    dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer,
                        const int maxBufferSize, int* bufferSize) override {
        if (compressedSize > maxBufferSize) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(buffer, compressed, static_cast<size_t>(compressedSize));
        *bufferSize = compressedSize;
        return DT_SUCCESS;
    }
};

// Scratch memory for tile rebuilds: one block reused by every rebuild, heap only past its end.
struct ScratchAllocator final : dtTileCacheAlloc {
    explicit ScratchAllocator(size_t capacity) : block(capacity) {}
    ~ScratchAllocator() override { reset(); }
    void reset() override {
        top = 0;
        for (void* p : overflow) std::free(p);
        overflow.clear();
    }
    void* alloc(const size_t size) override {
        const size_t rounded = (size + 15) & ~static_cast<size_t>(15);
        if (top + rounded <= block.size()) {
            void* p = block.data() + top;
            top += rounded;
            return p;
        }
        void* p = std::malloc(size);
        if (p) overflow.push_back(p);
        return p;
    }
    void free(void*) override {}

    std::vector<unsigned char> block;
    size_t top = 0;
    std::vector<void*> overflow;
};

struct WalkFlags final : dtTileCacheMeshProcess {
    void process(dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags) override {
        for (int i = 0; i < params->polyCount; ++i)
            polyFlags[i] = polyAreas[i] == DT_TILECACHE_WALKABLE_AREA ? kWalkFlag : 0;
    }
};

// The navigation library's memory from free lists by power-of-two size: a tile carved again
// when an obstacle stops (its data made anew each time) reuses freed blocks instead of going to
// the heap in a running level. Blocks keep their class in a header; beyond 4 MiB they are plain.
namespace navmem {
constexpr size_t kHeader = 16;
constexpr int kClasses = 17; // 64 B .. 4 MiB
void* g_free[kClasses] = {};
std::mutex g_lock; // the mesh build works in several threads

int classFor(size_t bytes) {
    size_t size = 64;
    for (int c = 0; c < kClasses; ++c, size <<= 1)
        if (bytes <= size) return c;
    return -1;
}
void* allocate(size_t size, dtAllocHint) {
    const int c = classFor(size + kHeader);
    unsigned char* block = nullptr;
    if (c >= 0) {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_free[c]) {
            block = static_cast<unsigned char*>(g_free[c]);
            g_free[c] = *reinterpret_cast<void**>(block);
        }
    }
    if (!block) {
        block = static_cast<unsigned char*>(std::malloc(c >= 0 ? (size_t(64) << c) : size + kHeader));
        if (!block) return nullptr;
    }
    *reinterpret_cast<int*>(block) = c;
    return block + kHeader;
}
void release(void* p) {
    if (!p) return;
    unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
    const int c = *reinterpret_cast<int*>(block);
    if (c < 0) {
        std::free(block);
        return;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    *reinterpret_cast<void**>(block) = g_free[c];
    g_free[c] = block;
}
// Installed when the program starts, before anything of the library is made, so every block it
// frees has its header.
struct Install {
    Install() { dtAllocSetCustom(allocate, release); }
};
const Install g_install;
} // namespace navmem

struct NavMeshDeleter {
    void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
};
struct TileCacheDeleter {
    void operator()(dtTileCache* t) const { dtFreeTileCache(t); }
};
struct QueryDeleter {
    void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};
struct AvoidanceDeleter {
    void operator()(dtObstacleAvoidanceQuery* q) const { dtFreeObstacleAvoidanceQuery(q); }
};

// Agents sorted by grid cell over the area the crowd covers, rebuilt every update. Each cell's
// agents lie next to each other with what the neighbour search reads, so a query walks memory
// in order instead of chasing agents.
struct AgentGrid {
    struct Item {
        float x, y, z, radius, height;
        int slot;
    };
    static constexpr int kMaxCells = 1 << 16;
    float cell = 1.0f;
    float inv = 1.0f;
    int x0 = 0, z0 = 0, w = 0, h = 0;
    std::vector<int> cellStart; // w * h + 1
    std::vector<Item> items;
    std::vector<int> itemCell;

    int cellX(float x) const { return static_cast<int>(std::floor(x * inv)) - x0; }
    int cellZ(float z) const { return static_cast<int>(std::floor(z * inv)) - z0; }

    template <typename Agents>
    void build(const std::vector<int>& active, const Agents& agents, float baseCell) {
        items.clear();
        if (active.empty()) {
            w = h = 0;
            return;
        }
        float minx = std::numeric_limits<float>::max(), minz = minx, maxx = -minx, maxz = -minx;
        for (int slot : active) {
            const Vec3& p = agents[slot].pos;
            minx = std::min(minx, p.x);
            maxx = std::max(maxx, p.x);
            minz = std::min(minz, p.z);
            maxz = std::max(maxz, p.z);
        }
        cell = baseCell;
        // A crowd spread over a huge area gets coarser cells rather than a huge grid.
        while (((maxx - minx) / cell + 2.0f) * ((maxz - minz) / cell + 2.0f) > static_cast<float>(kMaxCells)) cell *= 2.0f;
        inv = 1.0f / cell;
        x0 = static_cast<int>(std::floor(minx * inv));
        z0 = static_cast<int>(std::floor(minz * inv));
        w = static_cast<int>(std::floor(maxx * inv)) - x0 + 1;
        h = static_cast<int>(std::floor(maxz * inv)) - z0 + 1;
        const auto ncells = static_cast<size_t>(w * h);
        if (cellStart.size() < ncells + 1) cellStart.resize(ncells + 1);
        std::fill(cellStart.begin(), cellStart.begin() + static_cast<std::ptrdiff_t>(ncells + 1), 0);
        itemCell.resize(active.size());
        for (size_t i = 0; i < active.size(); ++i) {
            const Vec3& p = agents[active[i]].pos;
            const int c = cellZ(p.z) * w + cellX(p.x);
            itemCell[i] = c;
            ++cellStart[static_cast<size_t>(c + 1)];
        }
        for (size_t c = 1; c <= ncells; ++c) cellStart[c] += cellStart[c - 1];
        items.resize(active.size());
        // Filling from the back of each cell keeps agents in slot order within a cell.
        for (size_t i = active.size(); i-- > 0;) {
            const auto& a = agents[active[i]];
            const int at = --cellStart[static_cast<size_t>(itemCell[i] + 1)];
            items[static_cast<size_t>(at)] = {a.pos.x, a.pos.y, a.pos.z, a.params.radius, a.params.height, active[i]};
        }
        // cellStart[c + 1] now holds the start of cell c; shift back so cell c is [start[c], start[c+1]).
        for (size_t c = 0; c < ncells; ++c) cellStart[c] = cellStart[c + 1];
        cellStart[ncells] = static_cast<int>(active.size());
    }

    template <typename F>
    void forCell(int x, int z, F&& f) const {
        if (x < 0 || z < 0 || x >= w || z >= h) return;
        const int c = z * w + x;
        const int end = cellStart[static_cast<size_t>(c + 1)];
        for (int i = cellStart[static_cast<size_t>(c)]; i < end; ++i) f(items[static_cast<size_t>(i)]);
    }
};

// Horizontal footprint of a volume: centre, the box's turn and its reach.
struct Footprint {
    float cx = 0, cz = 0;
    float c = 1, s = 0;    // cos and sin of the yaw
    float hx = 0, hz = 0;  // box half sizes
    float radius = 0;      // cylinder radius
    float bound = 0;       // radius of a circle holding the footprint
    float bottom = 0, top = 0;
    bool box = true;
};

Footprint footprintOf(const NavVolume& v) {
    Footprint f;
    f.cx = v.center.x;
    f.cz = v.center.z;
    f.bottom = v.center.y - v.halfExtents.y;
    f.top = v.center.y + v.halfExtents.y;
    f.box = v.shape == NavShape::Box;
    if (f.box) {
        const float a = v.yawDeg * kDeg2Rad;
        f.c = std::cos(a);
        f.s = std::sin(a);
        f.hx = std::fabs(v.halfExtents.x);
        f.hz = std::fabs(v.halfExtents.z);
        f.bound = std::sqrt(f.hx * f.hx + f.hz * f.hz);
    } else {
        f.radius = std::fabs(v.halfExtents.x);
        f.bound = f.radius;
    }
    return f;
}

// World corner of a box footprint from local coordinates (yaw turns +Z towards +X).
Vec3 boxCorner(const Footprint& f, float lx, float lz, float y) {
    return {f.cx + f.c * lx + f.s * lz, y, f.cz - f.s * lx + f.c * lz};
}

// Push that moves a point of the given radius out of the footprint (zero when clear).
Vec3 pushOut(const Footprint& f, const Vec3& p, float r, float preferX, float preferZ) {
    const float dx = p.x - f.cx, dz = p.z - f.cz;
    if (!f.box) {
        const float reach = f.radius + r;
        const float d2 = dx * dx + dz * dz;
        if (d2 >= reach * reach) return Vec3(0.0f);
        const float d = std::sqrt(d2);
        if (d < 1e-4f) {
            const float l = std::sqrt(preferX * preferX + preferZ * preferZ);
            if (l < 1e-4f) return Vec3(reach, 0, 0);
            return Vec3(preferX / l * reach, 0, preferZ / l * reach);
        }
        const float k = (reach - d) / d;
        return Vec3(dx * k, 0, dz * k);
    }
    const float lx = f.c * dx - f.s * dz;
    const float lz = f.s * dx + f.c * dz;
    const float qx = clampf(lx, -f.hx, f.hx), qz = clampf(lz, -f.hz, f.hz);
    float ox = lx - qx, oz = lz - qz;
    const float d2 = ox * ox + oz * oz;
    float px = 0, pz = 0;
    if (d2 > 1e-8f) {
        if (d2 >= r * r) return Vec3(0.0f);
        const float d = std::sqrt(d2);
        px = ox / d * (r - d);
        pz = oz / d * (r - d);
    } else {
        // Inside: leave through the nearest face.
        const float ex = f.hx - std::fabs(lx), ez = f.hz - std::fabs(lz);
        if (ex < ez)
            px = (lx >= 0 ? 1.0f : -1.0f) * (ex + r);
        else
            pz = (lz >= 0 ? 1.0f : -1.0f) * (ez + r);
    }
    return Vec3(f.c * px + f.s * pz, 0, -f.s * px + f.c * pz);
}

dtObstacleAvoidanceParams avoidanceParams(NavAvoidance quality) {
    dtObstacleAvoidanceParams p{};
    p.velBias = 0.5f;
    p.weightDesVel = 2.0f;
    p.weightCurVel = 0.75f;
    p.weightSide = 0.75f;
    p.weightToi = 2.5f;
    p.horizTime = 2.5f;
    p.gridSize = 33;
    if (quality == NavAvoidance::High) {
        p.adaptiveDivs = 7;
        p.adaptiveRings = 3;
        p.adaptiveDepth = 3;
    } else {
        // Sixteen samples and a short look ahead: a crowd running the same way stays together.
        // Division counts stay odd: the library builds its pattern from unset values for even ones.
        p.adaptiveDivs = 7;
        p.adaptiveRings = 1;
        p.adaptiveDepth = 2;
        p.horizTime = 1.0f;
    }
    return p;
}

bool volumesDiffer(const NavVolume& a, const NavVolume& b, float tolerance) {
    if (a.shape != b.shape) return true;
    const Vec3 dc = a.center - b.center, dh = a.halfExtents - b.halfExtents;
    if (glm::dot(dc, dc) > tolerance * tolerance) return true;
    if (std::fabs(dh.x) > tolerance || std::fabs(dh.y) > tolerance || std::fabs(dh.z) > tolerance) return true;
    if (a.shape == NavShape::Box) {
        const float reach = std::max(std::fabs(a.halfExtents.x), std::fabs(a.halfExtents.z));
        const float turn = std::fabs(wrapAngle(a.yawDeg - b.yawDeg)) * kDeg2Rad;
        if (turn * reach > tolerance) return true;
    }
    return false;
}

// Ids pack a slot (low 16 bits, plus one) and a generation (high bits).
int32_t packId(int slot, uint16_t gen) { return static_cast<int32_t>((static_cast<uint32_t>(gen & 0x7fff) << 16) | static_cast<uint32_t>(slot + 1)); }
int slotOf(int32_t id) { return static_cast<int>(static_cast<uint32_t>(id) & 0xffff) - 1; }
uint16_t genOf(int32_t id) { return static_cast<uint16_t>((static_cast<uint32_t>(id) >> 16) & 0x7fff); }

std::string fmtVec(const Vec3& v) {
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g)", static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z));
    return text;
}

} // namespace

void NavGeometry::addTriangle(const Vec3& a, const Vec3& b, const Vec3& c) {
    const auto base = static_cast<int32_t>(vertices.size());
    vertices.push_back(a);
    vertices.push_back(b);
    vertices.push_back(c);
    indices.insert(indices.end(), {base, base + 1, base + 2});
}

void NavGeometry::addBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation) {
    const auto base = static_cast<int32_t>(vertices.size());
    for (int i = 0; i < 8; ++i) {
        const Vec3 local((i & 1) ? halfExtents.x : -halfExtents.x, (i & 2) ? halfExtents.y : -halfExtents.y,
                         (i & 4) ? halfExtents.z : -halfExtents.z);
        vertices.push_back(center + rotate(rotation, local));
    }
    // Top and sides; nothing stands on the underside, and leaving it out halves the voxel work.
    static constexpr int32_t faces[5][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& f : faces) {
        indices.insert(indices.end(), {base + f[0], base + f[1], base + f[2], base + f[0], base + f[2], base + f[3]});
    }
}

struct NavWorld::Impl {
    struct Agent {
        bool used = false;
        bool enabled = true;
        uint16_t gen = 1;
        NavAgentParams params;
        Vec3 pos{0.0f}, vel{0.0f}, dvel{0.0f}, nvel{0.0f}, disp{0.0f};
        Vec3 avoidOffset{0.0f};
        float yaw = 0.0f;
        dtPathCorridor corridor;
        dtLocalBoundary boundary;
        bool onMesh = false;
        bool needsSnap = true;
        bool hasDest = false;
        bool destDirty = false;
        bool pathPending = false;
        bool hasPath = false;
        bool partial = false;
        bool arrived = true;
        Vec3 dest{0.0f};
        float replanDelay = 0.0f;
        float topologyTime = 0.0f;
        uint32_t meshGen = 0;
        int nneis = 0;
        uint16_t neis[kMaxNeighbours] = {};
        float neiDist[kMaxNeighbours] = {};
        int nobs = 0;
        uint16_t obs[kMaxAgentObstacles] = {};
        int ncorners = 0;
        // The corridor the corners were found on; they are reused while it stays the same.
        dtPolyRef cornerFirst = 0, cornerLast = 0;
        int cornerPathCount = 0;
        float cornerTarget[3] = {};
        float cornerVerts[kMaxCorners * 3] = {};
        unsigned char cornerFlags[kMaxCorners] = {};
        dtPolyRef cornerPolys[kMaxCorners] = {};
    };

    struct Obstacle {
        bool used = false;
        bool enabled = true;
        uint16_t gen = 1;
        NavObstacleParams params;
        Footprint foot;
        Vec3 prevCenter{0.0f};
        Vec3 vel{0.0f};
        NavVolume restVolume;
        float stillTime = 0.0f;
        dtObstacleRef carved = 0;
        NavVolume carvedVolume;
    };

    NavCrowdSettings settings;
    NavBuildSettings build;
    NavBuildStats stats;

    PassThroughCompressor compressor;
    ScratchAllocator scratch{512 * 1024};
    WalkFlags walkFlags;
    std::unique_ptr<dtNavMesh, NavMeshDeleter> navMesh;
    std::unique_ptr<dtTileCache, TileCacheDeleter> tileCache;
    std::unique_ptr<dtNavMeshQuery, QueryDeleter> query;
    std::unique_ptr<dtObstacleAvoidanceQuery, AvoidanceDeleter> avoidance;
    AgentGrid grid;
    float maxAgentRadius = 0.0f;
    bool crowdChanged = true;
    dtQueryFilter filter;
    uint32_t meshGen = 1;
    uint64_t frame = 0;

    std::unique_ptr<Agent[]> agents;
    int maxAgents = 0;
    int agentsUsed = 0;
    int freeAgentHint = 0;

    std::vector<Obstacle> obstacles;
    std::vector<int> freeObstacles;
    int obstaclesUsed = 0;
    std::vector<dtObstacleRef> pendingUncarve;
    bool warnedObstacleLimit = false;

    // Per-update lists, reserved once.
    std::vector<int> active;
    std::vector<int> pathQueue; // ring buffer of agent slots
    int pathHead = 0, pathCount = 0;
    std::vector<int32_t> activeOwners;
    std::vector<int> liveObstacles; // enabled obstacles sorted by centre z
    float maxObstacleBound = 0.0f;
    int avoidCursor = 0;
    int topologyCursor = 0;

    explicit Impl(const NavCrowdSettings& s) : settings(s) {
        maxAgents = std::clamp(s.maxAgents, 1, 65000);
        settings.maxAgents = maxAgents;
        agents = std::make_unique<Agent[]>(static_cast<size_t>(maxAgents));
        for (int i = 0; i < maxAgents; ++i) agents[i].corridor.init(kMaxPath);
        avoidance.reset(dtAllocObstacleAvoidanceQuery());
        avoidance->init(kMaxNeighbours + kMaxAgentObstacles, 8 + 4 * kMaxAgentObstacles);
        grid.items.reserve(static_cast<size_t>(maxAgents));
        grid.itemCell.reserve(static_cast<size_t>(maxAgents));
        grid.cellStart.reserve(static_cast<size_t>(decltype(grid)::kMaxCells) + 1); // a crowd spreading out never grows it
        active.reserve(static_cast<size_t>(maxAgents));
        dots.assign(static_cast<size_t>(maxAgents), Dot{});
        activeOwners.reserve(static_cast<size_t>(maxAgents));
        pathQueue.assign(static_cast<size_t>(maxAgents), 0);
        filter.setIncludeFlags(kWalkFlag);
        filter.setExcludeFlags(0);
        clampSettings();
    }

    void clampSettings() {
        settings.maxAgents = maxAgents;
        settings.fullAvoidanceAgents = std::max(0, settings.fullAvoidanceAgents);
        settings.maxNeighbours = std::clamp(settings.maxNeighbours, 0, kMaxNeighbours);
        settings.neighbourRangeRadii = std::max(settings.neighbourRangeRadii, 2.0f);
        settings.separationWeight = std::max(settings.separationWeight, 0.0f);
        settings.retargetDistance = std::max(settings.retargetDistance, 0.0f);
        settings.maxPathSearchesPerUpdate = std::max(settings.maxPathSearchesPerUpdate, 1);
        settings.pathOptimiseInterval = std::max(settings.pathOptimiseInterval, 0);
        settings.staggerInterval = std::max(settings.staggerInterval, 1);
        settings.carveStillTime = std::max(settings.carveStillTime, 0.0f);
        settings.carveMoveTolerance = std::max(settings.carveMoveTolerance, 0.0f);
    }

    // ----- ids -----
    Agent* agent(NavAgentId id) {
        const int s = slotOf(id.value);
        if (s < 0 || s >= maxAgents) return nullptr;
        Agent& a = agents[s];
        return a.used && a.gen == genOf(id.value) ? &a : nullptr;
    }
    const Agent* agent(NavAgentId id) const { return const_cast<Impl*>(this)->agent(id); }
    Obstacle* obstacle(NavObstacleId id) {
        const int s = slotOf(id.value);
        if (s < 0 || s >= static_cast<int>(obstacles.size())) return nullptr;
        Obstacle& o = obstacles[static_cast<size_t>(s)];
        return o.used && o.gen == genOf(id.value) ? &o : nullptr;
    }
    const Obstacle* obstacle(NavObstacleId id) const { return const_cast<Impl*>(this)->obstacle(id); }

    // ----- build -----
    void dropMesh() {
        query.reset();
        tileCache.reset();
        navMesh.reset();
        pendingUncarve.clear();
        for (Obstacle& o : obstacles) o.carved = 0;
        ++meshGen;
        for (int i = 0; i < maxAgents; ++i) {
            Agent& a = agents[i];
            if (!a.used) continue;
            a.needsSnap = true;
            a.hasPath = false;
            a.pathPending = false;
            a.ncorners = 0;
            a.boundary.reset();
        }
        pathHead = pathCount = 0;
        crowdChanged = true;
    }

    bool fail(std::string* error, const std::string& what) {
        dropMesh();
        stats = {};
        if (error)
            *error = "navigation mesh: " + what;
        else
            Log::error("navigation mesh: " + what);
        return false;
    }

    bool buildMesh(const NavGeometry& geo, const NavBuildSettings& s, std::string* error) {
        const auto t0 = std::chrono::steady_clock::now();
        dropMesh();
        build = s;

        if (!(s.cellSize > 0.0f) || !(s.cellHeight > 0.0f))
            return fail(error, "cell size and cell height must be positive (got " + std::to_string(s.cellSize) +
                                   ", " + std::to_string(s.cellHeight) + ")");
        if (!(s.agentRadius >= 0.0f) || !(s.agentHeight > 0.0f) || !(s.maxClimb >= 0.0f))
            return fail(error, "agent radius and climb must not be negative and agent height must be positive");
        if (!(s.maxSlopeDeg >= 0.0f && s.maxSlopeDeg < 90.0f))
            return fail(error, "max slope must lie in [0, 90) degrees (got " + std::to_string(s.maxSlopeDeg) + ")");
        if (s.maxLayersPerTile < 1 || s.maxLayersPerTile > 32)
            return fail(error, "layers per tile must lie in [1, 32] (got " + std::to_string(s.maxLayersPerTile) + ")");
        if (s.maxObstacles < 1 || s.maxObstacles > 4096)
            return fail(error, "max obstacles must lie in [1, 4096] (got " + std::to_string(s.maxObstacles) + ")");
        const int walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
        const int border = walkableRadius + 3;
        if (s.tileSize < 8 || s.tileSize + 2 * border > 255)
            return fail(error, "tile size " + std::to_string(s.tileSize) + " cells must lie in [8, " +
                                   std::to_string(255 - 2 * border) + "] for this cell size and agent radius");
        if (geo.indices.empty()) return fail(error, "no walkable triangles given");
        if (geo.indices.size() % 3 != 0)
            return fail(error, "index count " + std::to_string(geo.indices.size()) + " is not a multiple of 3");
        const auto nverts = static_cast<int64_t>(geo.vertices.size());
        for (size_t i = 0; i < geo.indices.size(); ++i) {
            if (geo.indices[i] < 0 || geo.indices[i] >= nverts)
                return fail(error, "triangle " + std::to_string(i / 3) + " uses vertex " +
                                       std::to_string(geo.indices[i]) + " but there are " + std::to_string(nverts) +
                                       " vertices");
        }
        Vec3 bmin(std::numeric_limits<float>::max()), bmax(-std::numeric_limits<float>::max());
        for (size_t i = 0; i < geo.indices.size(); ++i) {
            const Vec3& v = geo.vertices[static_cast<size_t>(geo.indices[i])];
            if (!finite(v)) return fail(error, "vertex " + std::to_string(geo.indices[i]) + " is not a finite number");
            bmin = glm::min(bmin, v);
            bmax = glm::max(bmax, v);
        }
        for (size_t i = 0; i < geo.blocked.size(); ++i) {
            const NavVolume& b = geo.blocked[i];
            if (!finite(b.center) || !finite(b.halfExtents) || !std::isfinite(b.yawDeg))
                return fail(error, "blocked volume " + std::to_string(i) + " has a value that is not a finite number");
        }
        bmax.y += s.agentHeight; // room above the highest floor
        const float cs = s.cellSize, ch = s.cellHeight;
        const int gw = std::max(1, static_cast<int>(std::ceil((bmax.x - bmin.x) / cs)));
        const int gh = std::max(1, static_cast<int>(std::ceil((bmax.z - bmin.z) / cs)));
        const int tw = (gw + s.tileSize - 1) / s.tileSize, th = (gh + s.tileSize - 1) / s.tileSize;
        const float tcs = static_cast<float>(s.tileSize) * cs;
        const int64_t maxTiles64 = static_cast<int64_t>(tw) * th * s.maxLayersPerTile;
        const int tileBits = static_cast<int>(dtIlog2(dtNextPow2(static_cast<unsigned>(std::min<int64_t>(maxTiles64, 1 << 20)))));
        if (maxTiles64 > (1 << 14) || tileBits > 14)
            return fail(error, "ground of " + std::to_string(bmax.x - bmin.x) + " x " + std::to_string(bmax.z - bmin.z) +
                                   " needs " + std::to_string(maxTiles64) +
                                   " tile layers, more than 16384: use larger tiles or cells");
        const int polyBits = std::min(22 - tileBits, 16);

        // Triangles by tile, and their walkability (either winding faces up).
        const float walkCos = std::cos(s.maxSlopeDeg * kDeg2Rad);
        const size_t ntris = geo.indices.size() / 3;
        std::vector<unsigned char> areas(ntris, RC_NULL_AREA);
        std::vector<int> tileTriCount(static_cast<size_t>(tw * th) + 1, 0);
        std::vector<std::array<int, 4>> triTiles(ntris);
        const float pad = static_cast<float>(border) * cs;
        for (size_t t = 0; t < ntris; ++t) {
            const Vec3& a = geo.vertices[static_cast<size_t>(geo.indices[t * 3])];
            const Vec3& b = geo.vertices[static_cast<size_t>(geo.indices[t * 3 + 1])];
            const Vec3& c = geo.vertices[static_cast<size_t>(geo.indices[t * 3 + 2])];
            const Vec3 n = glm::cross(b - a, c - a);
            const float len = glm::length(n);
            if (len > 1e-12f && std::fabs(n.y) / len >= walkCos) areas[t] = RC_WALKABLE_AREA;
            const float minx = std::min({a.x, b.x, c.x}) - pad, maxx = std::max({a.x, b.x, c.x}) + pad;
            const float minz = std::min({a.z, b.z, c.z}) - pad, maxz = std::max({a.z, b.z, c.z}) + pad;
            auto& r = triTiles[t];
            r[0] = std::clamp(static_cast<int>(std::floor((minx - bmin.x) / tcs)), 0, tw - 1);
            r[1] = std::clamp(static_cast<int>(std::floor((maxx - bmin.x) / tcs)), 0, tw - 1);
            r[2] = std::clamp(static_cast<int>(std::floor((minz - bmin.z) / tcs)), 0, th - 1);
            r[3] = std::clamp(static_cast<int>(std::floor((maxz - bmin.z) / tcs)), 0, th - 1);
            for (int y = r[2]; y <= r[3]; ++y)
                for (int x = r[0]; x <= r[1]; ++x) ++tileTriCount[static_cast<size_t>(y * tw + x + 1)];
        }
        for (size_t i = 1; i < tileTriCount.size(); ++i) tileTriCount[i] += tileTriCount[i - 1];
        std::vector<int> tileTris(static_cast<size_t>(tileTriCount.back()));
        {
            std::vector<int> fill(tileTriCount.begin(), tileTriCount.end() - 1);
            for (size_t t = 0; t < ntris; ++t) {
                const auto& r = triTiles[t];
                for (int y = r[2]; y <= r[3]; ++y)
                    for (int x = r[0]; x <= r[1]; ++x) tileTris[static_cast<size_t>(fill[static_cast<size_t>(y * tw + x)]++)] = static_cast<int>(t);
            }
        }

        dtTileCacheParams tcp{};
        dtVcopy(tcp.orig, fp(bmin));
        tcp.cs = cs;
        tcp.ch = ch;
        tcp.width = s.tileSize;
        tcp.height = s.tileSize;
        tcp.walkableHeight = s.agentHeight;
        tcp.walkableRadius = s.agentRadius;
        tcp.walkableClimb = s.maxClimb;
        tcp.maxSimplificationError = s.maxEdgeError;
        tcp.maxTiles = static_cast<int>(maxTiles64);
        tcp.maxObstacles = s.maxObstacles;
        tileCache.reset(dtAllocTileCache());
        if (!tileCache || dtStatusFailed(tileCache->init(&tcp, &scratch, &compressor, &walkFlags)))
            return fail(error, "could not set up the tile cache");

        dtNavMeshParams nmp{};
        dtVcopy(nmp.orig, fp(bmin));
        nmp.tileWidth = tcs;
        nmp.tileHeight = tcs;
        nmp.maxTiles = static_cast<int>(maxTiles64);
        nmp.maxPolys = 1 << polyBits;
        navMesh.reset(dtAllocNavMesh());
        if (!navMesh || dtStatusFailed(navMesh->init(&nmp))) return fail(error, "could not set up the mesh");

        const int walkableHeight = static_cast<int>(std::ceil(s.agentHeight / ch));
        const int walkableClimb = static_cast<int>(std::floor(s.maxClimb / ch));
        const int side = s.tileSize + 2 * border;
        std::vector<Footprint> blockedFeet;
        blockedFeet.reserve(geo.blocked.size());
        for (const NavVolume& b : geo.blocked) blockedFeet.push_back(footprintOf(b));

        // Tiles are voxelised independently (in parallel when allowed) and stored in a fixed order,
        // so the result never depends on the number of threads.
        struct TileOut {
            std::vector<std::pair<unsigned char*, int>> layers;
            std::string error;
            int floors = 0;
        };
        std::vector<TileOut> outs(static_cast<size_t>(tw * th));
        auto buildTile = [&](int ti, rcContext& ctx) {
            TileOut& out = outs[static_cast<size_t>(ti)];
            const int tx = ti % tw, ty = ti / tw;
            const std::string where = "tile " + std::to_string(tx) + "," + std::to_string(ty);
            const int first = tileTriCount[static_cast<size_t>(ti)], last = tileTriCount[static_cast<size_t>(ti + 1)];
            if (first == last) return;
            float tbmin[3] = {bmin.x + static_cast<float>(tx) * tcs - pad, bmin.y, bmin.z + static_cast<float>(ty) * tcs - pad};
            float tbmax[3] = {bmin.x + static_cast<float>(tx + 1) * tcs + pad, bmax.y, bmin.z + static_cast<float>(ty + 1) * tcs + pad};

            rcHeightfield* hf = rcAllocHeightfield();
            if (!hf || !rcCreateHeightfield(&ctx, *hf, side, side, tbmin, tbmax, cs, ch)) {
                rcFreeHeightField(hf);
                out.error = "out of memory for " + where;
                return;
            }
            for (int k = first; k < last; ++k) {
                const auto t = static_cast<size_t>(tileTris[static_cast<size_t>(k)]);
                rcRasterizeTriangle(&ctx, fp(geo.vertices[static_cast<size_t>(geo.indices[t * 3])]),
                                    fp(geo.vertices[static_cast<size_t>(geo.indices[t * 3 + 1])]),
                                    fp(geo.vertices[static_cast<size_t>(geo.indices[t * 3 + 2])]), areas[t], *hf,
                                    walkableClimb);
            }
            rcFilterLowHangingWalkableObstacles(&ctx, walkableClimb, *hf);
            if (s.filterLedges) rcFilterLedgeSpans(&ctx, walkableHeight, walkableClimb, *hf);
            rcFilterWalkableLowHeightSpans(&ctx, walkableHeight, *hf);
            rcCompactHeightfield* chf = rcAllocCompactHeightfield();
            const bool compacted = chf && rcBuildCompactHeightfield(&ctx, walkableHeight, walkableClimb, *hf, *chf);
            rcFreeHeightField(hf);
            if (!compacted) {
                rcFreeCompactHeightfield(chf);
                out.error = "could not build " + where;
                return;
            }
            // Blocked volumes go in before the erosion, so agents keep their radius clear of them.
            for (const Footprint& f : blockedFeet) {
                if (f.cx + f.bound < tbmin[0] || f.cx - f.bound > tbmax[0] || f.cz + f.bound < tbmin[2] ||
                    f.cz - f.bound > tbmax[2])
                    continue;
                const float floorReach = s.agentHeight; // anything lower than a head blocks the floor below
                if (f.box) {
                    float verts[12];
                    const float lx[4] = {-f.hx, f.hx, f.hx, -f.hx}, lz[4] = {-f.hz, -f.hz, f.hz, f.hz};
                    for (int k = 0; k < 4; ++k) {
                        const Vec3 c = boxCorner(f, lx[k], lz[k], 0.0f);
                        verts[k * 3] = c.x;
                        verts[k * 3 + 1] = c.y;
                        verts[k * 3 + 2] = c.z;
                    }
                    rcMarkConvexPolyArea(&ctx, verts, 4, f.bottom - floorReach, f.top, RC_NULL_AREA, *chf);
                } else {
                    const float base[3] = {f.cx, f.bottom - floorReach, f.cz};
                    rcMarkCylinderArea(&ctx, base, f.radius, f.top - base[1], RC_NULL_AREA, *chf);
                }
            }
            const bool eroded = rcErodeWalkableArea(&ctx, walkableRadius, *chf);
            rcHeightfieldLayerSet* lset = rcAllocHeightfieldLayerSet();
            const bool layered = eroded && lset && rcBuildHeightfieldLayers(&ctx, *chf, border, walkableHeight, *lset);
            rcFreeCompactHeightfield(chf);
            if (!layered) {
                rcFreeHeightfieldLayerSet(lset);
                out.error = "could not build the layers of " + where;
                return;
            }
            out.floors = lset->nlayers;
            const int nlayers = std::min(lset->nlayers, s.maxLayersPerTile);
            for (int i = 0; i < nlayers; ++i) {
                const rcHeightfieldLayer& layer = lset->layers[i];
                dtTileCacheLayerHeader header{};
                header.magic = DT_TILECACHE_MAGIC;
                header.version = DT_TILECACHE_VERSION;
                header.tx = tx;
                header.ty = ty;
                header.tlayer = i;
                dtVcopy(header.bmin, layer.bmin);
                dtVcopy(header.bmax, layer.bmax);
                header.width = static_cast<unsigned char>(layer.width);
                header.height = static_cast<unsigned char>(layer.height);
                header.minx = static_cast<unsigned char>(layer.minx);
                header.maxx = static_cast<unsigned char>(layer.maxx);
                header.miny = static_cast<unsigned char>(layer.miny);
                header.maxy = static_cast<unsigned char>(layer.maxy);
                header.hmin = static_cast<unsigned short>(layer.hmin);
                header.hmax = static_cast<unsigned short>(layer.hmax);
                unsigned char* data = nullptr;
                int size = 0;
                if (dtStatusFailed(dtBuildTileCacheLayer(&compressor, &header, layer.heights, layer.areas, layer.cons, &data, &size))) {
                    dtFree(data);
                    out.error = "could not store " + where;
                    break;
                }
                out.layers.emplace_back(data, size);
            }
            rcFreeHeightfieldLayerSet(lset);
        };
        const int ntiles = tw * th;
        int threads = s.buildThreads > 0 ? s.buildThreads
                                         : static_cast<int>(std::min(4u, std::max(1u, std::thread::hardware_concurrency())));
        threads = std::clamp(threads, 1, std::max(1, ntiles));
        if (threads == 1) {
            rcContext ctx(false);
            for (int ti = 0; ti < ntiles; ++ti) buildTile(ti, ctx);
        } else {
            std::atomic<int> next{0};
            std::vector<std::thread> pool;
            for (int t = 0; t < threads; ++t)
                pool.emplace_back([&]() {
                    rcContext ctx(false);
                    for (int ti = next++; ti < ntiles; ti = next++) buildTile(ti, ctx);
                });
            for (std::thread& t : pool) t.join();
        }
        std::string firstError;
        for (int ti = 0; ti < ntiles; ++ti) {
            TileOut& out = outs[static_cast<size_t>(ti)];
            if (firstError.empty() && !out.error.empty()) firstError = out.error;
            if (out.floors > s.maxLayersPerTile)
                Log::warning("navigation mesh: tile " + std::to_string(ti % tw) + "," + std::to_string(ti / tw) + " has " +
                             std::to_string(out.floors) + " floors, only " + std::to_string(s.maxLayersPerTile) + " are kept");
            for (auto& [data, size] : out.layers) {
                if (!firstError.empty() || dtStatusFailed(tileCache->addTile(data, size, DT_COMPRESSEDTILE_FREE_DATA, nullptr))) {
                    if (firstError.empty()) firstError = "could not store tile " + std::to_string(ti % tw) + "," + std::to_string(ti / tw);
                    dtFree(data);
                }
                data = nullptr;
            }
        }
        if (!firstError.empty()) return fail(error, firstError);
        for (int ty = 0; ty < th; ++ty)
            for (int tx = 0; tx < tw; ++tx)
                if (dtStatusFailed(tileCache->buildNavMeshTilesAt(tx, ty, navMesh.get())))
                    return fail(error, "could not build the polygons of tile " + std::to_string(tx) + "," + std::to_string(ty));

        query.reset(dtAllocNavMeshQuery());
        if (!query || dtStatusFailed(query->init(navMesh.get(), kMaxQueryNodes)))
            return fail(error, "could not set up the path search");

        stats = {};
        const dtNavMesh* nm = navMesh.get();
        for (int i = 0; i < nm->getMaxTiles(); ++i) {
            const dtMeshTile* tile = nm->getTile(i);
            if (!tile || !tile->header) continue;
            ++stats.tiles;
            stats.polygons += tile->header->polyCount;
        }
        if (stats.polygons == 0) return fail(error, "the ground has no walkable area wide enough for the agents");
        ++meshGen;
        const auto t1 = std::chrono::steady_clock::now();
        stats.milliseconds = std::chrono::duration<float, std::milli>(t1 - t0).count();
        return true;
    }

    // ----- queries -----
    bool nearest(const Vec3& p, const float* half, dtPolyRef& ref, Vec3& out) const {
        ref = 0;
        if (!query) return false;
        if (dtStatusFailed(query->findNearestPoly(fp(p), half, &filter, &ref, fp(out))) || !ref) return false;
        return true;
    }

    // ----- obstacles -----
    bool ownerActive(int32_t owner) const {
        return owner != 0 && std::binary_search(activeOwners.begin(), activeOwners.end(), owner);
    }

    bool flushCarving() {
        bool upToDate = false;
        int guard = 0;
        while (!upToDate && guard++ < 100000) {
            if (dtStatusFailed(tileCache->update(0.0f, navMesh.get(), &upToDate))) {
                Log::error("navigation mesh: rebuilding tiles around obstacles failed");
                return false;
            }
        }
        return true;
    }

    // Brings carved holes in line with the obstacles; true when the mesh changed.
    bool syncObstacles(float dt) {
        activeOwners.clear();
        for (int i = 0; i < maxAgents; ++i) {
            const Agent& a = agents[i];
            if (a.used && a.enabled && a.params.owner != 0) activeOwners.push_back(a.params.owner);
        }
        std::sort(activeOwners.begin(), activeOwners.end());

        liveObstacles.clear();
        maxObstacleBound = 0.0f;
        const float inv = dt > 0.0f ? 1.0f / dt : 0.0f;
        for (size_t i = 0; i < obstacles.size(); ++i) {
            Obstacle& o = obstacles[i];
            if (!o.used) continue;
            o.vel = (o.params.volume.center - o.prevCenter) * inv;
            o.vel.y = 0.0f;
            o.prevCenter = o.params.volume.center;
            if (volumesDiffer(o.params.volume, o.restVolume, settings.carveMoveTolerance)) {
                o.restVolume = o.params.volume;
                o.stillTime = 0.0f;
            } else {
                o.stillTime += dt;
            }
            if (o.enabled) {
                liveObstacles.push_back(static_cast<int>(i));
                maxObstacleBound = std::max(maxObstacleBound, o.foot.bound);
            }
        }
        std::sort(liveObstacles.begin(), liveObstacles.end(), [this](int a, int b) {
            const float za = obstacles[static_cast<size_t>(a)].foot.cz, zb = obstacles[static_cast<size_t>(b)].foot.cz;
            return za < zb || (za == zb && a < b);
        });

        if (!tileCache) return false;
        int requests = 0;
        bool changed = false;
        auto request = [&]() {
            changed = true;
            if (++requests >= kCarveRequestsPerFlush) {
                flushCarving();
                requests = 0;
            }
        };
        for (dtObstacleRef ref : pendingUncarve) {
            if (dtStatusSucceed(tileCache->removeObstacle(ref))) request();
        }
        pendingUncarve.clear();
        const float ar = build.agentRadius, reachDown = build.agentHeight;
        for (Obstacle& o : obstacles) {
            if (!o.used) continue;
            const bool stale = o.carved && volumesDiffer(o.params.volume, o.carvedVolume, settings.carveMoveTolerance);
            const bool want = o.enabled && o.params.carve && !ownerActive(o.params.owner) &&
                              o.stillTime >= settings.carveStillTime && !stale;
            if (o.carved && (!want || stale)) {
                if (dtStatusSucceed(tileCache->removeObstacle(o.carved))) request();
                o.carved = 0;
            }
            if (!o.carved && want) {
                const NavVolume& v = o.params.volume;
                const Footprint& f = o.foot;
                dtObstacleRef ref = 0;
                dtStatus st;
                if (f.box) {
                    const float half[3] = {f.hx + ar, (f.top - f.bottom + reachDown) * 0.5f, f.hz + ar};
                    const float center[3] = {f.cx, (f.top + f.bottom - reachDown) * 0.5f, f.cz};
                    st = tileCache->addBoxObstacle(center, half, v.yawDeg * kDeg2Rad, &ref);
                } else {
                    const float base[3] = {f.cx, f.bottom - reachDown, f.cz};
                    st = tileCache->addObstacle(base, f.radius + ar, f.top - base[1], &ref);
                }
                if (dtStatusSucceed(st)) {
                    o.carved = ref;
                    o.carvedVolume = v;
                    request();
                } else if (!warnedObstacleLimit) {
                    warnedObstacleLimit = true;
                    Log::warning("navigation mesh: more carved obstacles than the mesh holds (" +
                                 std::to_string(build.maxObstacles) + "); the rest are only avoided");
                }
            }
        }
        if (requests > 0) flushCarving();
        return changed;
    }

    // ----- agents -----
    void snap(Agent& a) {
        dtPolyRef ref = 0;
        Vec3 p;
        a.vel = a.dvel = a.nvel = Vec3(0.0f);
        a.boundary.reset();
        a.ncorners = 0;
        a.hasPath = false;
        a.meshGen = meshGen;
        if (!nearest(a.pos, kSnapHalfExtents, ref, p)) {
            a.onMesh = false;
            a.needsSnap = true;
            return;
        }
        a.pos = p;
        a.corridor.reset(ref, fp(p));
        a.onMesh = true;
        a.needsSnap = false;
        crowdChanged = true;
        if (a.hasDest) a.destDirty = true;
    }

    void enqueuePath(int slot) {
        Agent& a = agents[slot];
        if (a.pathPending) return;
        a.pathPending = true;
        pathQueue[static_cast<size_t>((pathHead + pathCount) % maxAgents)] = slot;
        ++pathCount;
    }

    void revalidate(Agent& a, int slot) {
        a.meshGen = meshGen;
        a.boundary.reset();
        const dtPolyRef first = a.corridor.getFirstPoly();
        if (!first || !query->isValidPolyRef(first, &filter)) {
            dtPolyRef ref = 0;
            Vec3 p;
            if (!nearest(a.pos, kSnapHalfExtents, ref, p)) {
                a.onMesh = false;
                a.needsSnap = true;
                return;
            }
            a.pos = p;
            a.corridor.reset(ref, fp(p));
            a.hasPath = false;
        } else if (!a.corridor.isValid(a.corridor.getPathCount(), query.get(), &filter)) {
            // The way runs through rebuilt tiles: keep the part still valid and search again.
            a.corridor.trimInvalidPath(first, fp(a.pos), query.get(), &filter);
            if (a.hasDest) {
                a.destDirty = true;
                enqueuePath(slot);
            }
        }
    }

    void planPath(Agent& a) {
        a.pathPending = false;
        a.destDirty = false;
        dtPolyRef endRef = 0;
        Vec3 endPos;
        const float half[3] = {std::max(2.0f, a.params.radius * 4.0f), a.params.height * 2.0f + 2.0f,
                               std::max(2.0f, a.params.radius * 4.0f)};
        dtPolyRef path[kMaxPath];
        int npath = 0;
        const dtPolyRef startRef = a.corridor.getFirstPoly();
        if (!nearest(a.dest, half, endRef, endPos) ||
            dtStatusFailed(query->findPath(startRef, endRef, a.corridor.getPos(), fp(endPos), &filter, path, &npath, kMaxPath)) ||
            npath == 0) {
            a.corridor.reset(startRef, fp(a.pos));
            a.hasPath = true; // an empty path: stand still
            a.partial = true;
            a.replanDelay = kPartialReplanDelay;
            return;
        }
        a.partial = path[npath - 1] != endRef;
        if (a.partial) {
            Vec3 closest;
            bool over = false;
            query->closestPointOnPoly(path[npath - 1], fp(endPos), fp(closest), &over);
            endPos = closest;
            a.replanDelay = kPartialReplanDelay;
        }
        a.corridor.setCorridor(fp(endPos), path, npath);
        a.hasPath = true;
    }

    void handleTarget(Agent& a, int slot, float dt) {
        a.replanDelay = std::max(0.0f, a.replanDelay - dt);
        if (!a.hasDest) return;
        if (!a.hasPath) {
            // Until the search is done, head straight for the destination over the surface.
            a.corridor.reset(a.corridor.getFirstPoly(), fp(a.pos));
            a.corridor.moveTargetPosition(fp(a.dest), query.get(), &filter);
            a.hasPath = true;
            a.partial = false;
            a.destDirty = false;
            enqueuePath(slot);
            return;
        }
        if (!a.destDirty) return;
        const float* ct = a.corridor.getTarget();
        const Vec3 target(ct[0], ct[1], ct[2]);
        const float retarget = settings.retargetDistance;
        if (!a.partial && distSqrXZ(a.dest, target) <= retarget * retarget && std::fabs(a.dest.y - target.y) < a.params.height) {
            a.destDirty = false;
            return;
        }
        if (a.partial) {
            if (a.replanDelay <= 0.0f) enqueuePath(slot);
            return;
        }
        // While a search is queued the current corridor still follows the destination.
        // Stretch the path end over the surface; a blocked or long move needs a fresh search.
        const bool moved = a.corridor.moveTargetPosition(fp(a.dest), query.get(), &filter);
        const float* nt = a.corridor.getTarget();
        if (!moved || distSqrXZ(a.dest, Vec3(nt[0], nt[1], nt[2])) > kRetargetTolerance * kRetargetTolerance)
            enqueuePath(slot);
        a.destDirty = false;
    }

    void processPathQueue() {
        int budget = settings.maxPathSearchesPerUpdate;
        while (budget > 0 && pathCount > 0) {
            const int slot = pathQueue[static_cast<size_t>(pathHead)];
            pathHead = (pathHead + 1) % maxAgents;
            --pathCount;
            Agent& a = agents[slot];
            if (!a.used || !a.pathPending) continue;
            if (!a.enabled || !a.onMesh || !a.hasDest) {
                a.pathPending = false;
                continue;
            }
            planPath(a);
            --budget;
        }
    }

    // The nearest agents within range, looked for ring by ring around the agent's cell until no
    // farther ring can hold a nearer one.
    void findNeighbours(Agent& a, int self) {
        a.nneis = 0;
        const int maxN = settings.maxNeighbours;
        if (maxN == 0) return;
        const float range = a.params.radius * settings.neighbourRangeRadii;
        const int cx = grid.cellX(a.pos.x), cz = grid.cellZ(a.pos.z);
        const int maxRing = static_cast<int>(std::ceil((range + maxAgentRadius) * grid.inv));
        auto consider = [&](const AgentGrid::Item& b) {
            const int j = b.slot;
            if (j == self) return;
            if (std::fabs(b.y - a.pos.y) >= (a.params.height + b.height) * 0.5f) return;
            const float dx = b.x - a.pos.x, dz = b.z - a.pos.z;
            const float d2 = dx * dx + dz * dz;
            const float reach = range + b.radius;
            if (d2 > reach * reach) return;
            // Keep the nearest, ties by slot so the order never depends on the grid.
            int at = a.nneis;
            while (at > 0 && (a.neiDist[at - 1] > d2 || (a.neiDist[at - 1] == d2 && a.neis[at - 1] > j))) --at;
            if (at >= maxN) return;
            const int last = std::min(a.nneis, maxN - 1);
            for (int m = last; m > at; --m) {
                a.neis[m] = a.neis[m - 1];
                a.neiDist[m] = a.neiDist[m - 1];
            }
            a.neis[at] = static_cast<uint16_t>(j);
            a.neiDist[at] = d2;
            if (a.nneis < maxN) ++a.nneis;
        };
        for (int r = 0; r <= maxRing; ++r) {
            for (int z = cz - r; z <= cz + r; ++z) {
                if (z == cz - r || z == cz + r) {
                    for (int x = cx - r; x <= cx + r; ++x) grid.forCell(x, z, consider);
                } else {
                    grid.forCell(cx - r, z, consider);
                    grid.forCell(cx + r, z, consider);
                }
            }
            const float clear = static_cast<float>(r) * grid.cell;
            if (a.nneis == maxN && a.neiDist[maxN - 1] <= clear * clear) break;
        }
    }

    bool obstacleTouchesHeight(const Obstacle& o, const Agent& a) const {
        return a.pos.y <= o.foot.top && a.pos.y + a.params.height >= o.foot.bottom;
    }

    void findObstacles(Agent& a) {
        a.nobs = 0;
        if (liveObstacles.empty()) return;
        const float range = a.params.radius * settings.neighbourRangeRadii;
        const float zmin = a.pos.z - range - maxObstacleBound;
        float dist[kMaxAgentObstacles];
        auto it = std::lower_bound(liveObstacles.begin(), liveObstacles.end(), zmin,
                                   [this](int i, float z) { return obstacles[static_cast<size_t>(i)].foot.cz < z; });
        const float zmax = a.pos.z + range + maxObstacleBound;
        for (; it != liveObstacles.end(); ++it) {
            const Obstacle& o = obstacles[static_cast<size_t>(*it)];
            if (o.foot.cz > zmax) break;
            if (o.params.owner != 0 && o.params.owner == a.params.owner) continue;
            if (!obstacleTouchesHeight(o, a)) continue;
            const float reach = range + o.foot.bound;
            const float d2 = (a.pos.x - o.foot.cx) * (a.pos.x - o.foot.cx) + (a.pos.z - o.foot.cz) * (a.pos.z - o.foot.cz);
            if (d2 > reach * reach) continue;
            const float d = std::sqrt(d2) - o.foot.bound;
            int at = a.nobs;
            while (at > 0 && dist[at - 1] > d) --at;
            if (at >= kMaxAgentObstacles) continue;
            const int last = std::min(a.nobs, kMaxAgentObstacles - 1);
            for (int m = last; m > at; --m) {
                a.obs[m] = a.obs[m - 1];
                dist[m] = dist[m - 1];
            }
            a.obs[at] = static_cast<uint16_t>(*it);
            dist[at] = d;
            if (a.nobs < kMaxAgentObstacles) ++a.nobs;
        }
    }

    void steer(Agent& a, int slot, float dt) {
        a.dvel = Vec3(0.0f);
        if (!a.hasDest || !a.hasPath) {
            a.ncorners = 0;
            a.arrived = true;
            return;
        }
        // Corners stay right until the corridor changes or the first one is reached, so the
        // periodic refresh is only a safety net and runs at half the neighbour rate.
        const int stagger = settings.staggerInterval * 2;
        const float* target = a.corridor.getTarget();
        const bool samePolys = a.cornerFirst == a.corridor.getFirstPoly() && a.cornerLast == a.corridor.getLastPoly() &&
                               a.cornerPathCount == a.corridor.getPathCount();
        bool refresh = stagger <= 2 || a.ncorners == 0 || !samePolys ||
                       (frame + static_cast<uint64_t>(slot)) % static_cast<uint64_t>(stagger) == 0;
        if (!refresh && !dtVequal(a.cornerTarget, target)) {
            // Only the end moved within the same polygons: move the end corner along, if it is in sight.
            if (a.cornerFlags[a.ncorners - 1] & DT_STRAIGHTPATH_END) {
                dtVcopy(&a.cornerVerts[(a.ncorners - 1) * 3], target);
                dtVcopy(a.cornerTarget, target);
            } else {
                refresh = true;
            }
        }
        if (!refresh && !(a.cornerFlags[0] & DT_STRAIGHTPATH_END)) {
            // About to round the first corner: the next one takes over.
            const float near = a.params.radius + a.params.speed * dt * 2.0f;
            refresh = dtVdist2DSqr(fp(a.pos), a.cornerVerts) < near * near;
        }
        if (refresh) {
            a.ncorners = a.corridor.findCorners(a.cornerVerts, a.cornerFlags, a.cornerPolys, kMaxCorners, query.get(), &filter);
            a.cornerFirst = a.corridor.getFirstPoly();
            a.cornerLast = a.corridor.getLastPoly();
            a.cornerPathCount = a.corridor.getPathCount();
            dtVcopy(a.cornerTarget, target);
        }
        const int interval = settings.pathOptimiseInterval;
        if (interval > 0 && a.ncorners > 1 && static_cast<int>((frame + static_cast<uint64_t>(slot)) % static_cast<uint64_t>(interval)) == 0) {
            const float* next = &a.cornerVerts[std::min(1, a.ncorners - 1) * 3];
            a.corridor.optimizePathVisibility(next, a.params.radius * 30.0f, query.get(), &filter);
        }
        if (a.ncorners == 0) {
            a.arrived = true;
            return;
        }
        const bool endVisible = (a.cornerFlags[a.ncorners - 1] & DT_STRAIGHTPATH_END) != 0;
        const float* endCorner = &a.cornerVerts[(a.ncorners - 1) * 3];
        const float remaining = endVisible ? std::sqrt(dtVdist2DSqr(fp(a.pos), endCorner)) - a.params.stoppingDistance
                                           : std::numeric_limits<float>::max();
        // Once stopped, a small push does not restart the walk.
        const float restart = std::max(0.1f, a.params.radius * 0.5f);
        if (remaining <= kArriveEpsilon || (a.arrived && remaining <= restart) || (endVisible && queuesBehindArrived(a))) {
            a.arrived = true;
            return;
        }
        a.arrived = false;

        // Head for the first corner, bending early towards the second.
        const float* c0 = &a.cornerVerts[0];
        float dir[3] = {c0[0] - a.pos.x, 0.0f, c0[2] - a.pos.z};
        if (a.ncorners > 1) {
            const float* c1 = &a.cornerVerts[3];
            float d1[3] = {c1[0] - a.pos.x, 0.0f, c1[2] - a.pos.z};
            const float len0 = dtVlen(dir), len1 = dtVlen(d1);
            if (len1 > 0.001f) dtVscale(d1, d1, 1.0f / len1);
            dir[0] -= d1[0] * len0 * 0.5f;
            dir[2] -= d1[2] * len0 * 0.5f;
        }
        const float dl = std::sqrt(dir[0] * dir[0] + dir[2] * dir[2]);
        if (dl < 1e-5f) return;
        float speed = a.params.speed;
        if (endVisible) {
            // Brake so that the agent comes to rest at the stopping distance.
            const float rem = std::max(remaining, 0.0f);
            speed = std::min({speed, std::sqrt(2.0f * std::max(a.params.acceleration, 0.01f) * rem), rem / dt});
        }
        a.dvel = Vec3(dir[0] / dl * speed, 0.0f, dir[2] / dl * speed);

        if (settings.separationWeight > 0.0f && a.nneis > 0 && speed > 0.0f) {
            Vec3 disp(0.0f);
            float w = 0.0f;
            for (int k = 0; k < a.nneis; ++k) {
                const Agent& b = agents[a.neis[k]];
                const float sep = (a.params.radius + b.params.radius) * 2.0f;
                const float dx = a.pos.x - b.pos.x, dz = a.pos.z - b.pos.z;
                const float d2 = dx * dx + dz * dz;
                if (d2 < 1e-5f || d2 > sep * sep) continue;
                const float d = std::sqrt(d2);
                const float k1 = 1.0f - d / sep;
                const float weight = settings.separationWeight * k1 * k1;
                disp.x += dx * (weight / d);
                disp.z += dz * (weight / d);
                w += 1.0f;
            }
            if (w > 0.0f) {
                a.dvel += disp * (speed / w);
                a.dvel = clampLengthXZ(a.dvel, speed);
            }
        }
    }

    // A crowd heading for one spot cannot all stand within the stopping distance: an agent that
    // touches one already standing nearer the same destination stops too, instead of pushing.
    bool queuesBehindArrived(const Agent& a) const {
        const float same = a.params.radius * 4.0f + settings.retargetDistance;
        const float myDist = distSqrXZ(a.pos, a.dest);
        for (int k = 0; k < a.nneis; ++k) {
            const Agent& b = agents[a.neis[k]];
            if (!b.arrived || !b.hasDest || b.partial) continue;
            if (distSqrXZ(a.dest, b.dest) > same * same) continue;
            const float contact = a.params.radius + b.params.radius + kContactMargin;
            if (distSqrXZ(a.pos, b.pos) > contact * contact) continue;
            if (distSqrXZ(b.pos, a.dest) < myDist) return true;
        }
        return false;
    }

    // Whether moving at v relative to something at p (relative position) of combined radius r
    // meets it within the horizon.
    static bool meetsWithin(float px, float pz, float vx, float vz, float r, float horizon) {
        const float pv = px * vx + pz * vz;
        const float c = px * px + pz * pz - r * r;
        if (c <= 0.0f) return pv > 0.0f;
        if (pv <= 0.0f) return false;
        const float vv = vx * vx + vz * vz;
        const float disc = pv * pv - vv * c;
        if (disc < 0.0f) return false;
        return (pv - std::sqrt(disc)) <= horizon * vv;
    }

    // Sampling is only worth it when something is on a collision course with the wanted velocity.
    bool needsAvoidance(const Agent& a, float horizon) const {
        if (settings.avoidance == NavAvoidance::High && a.boundary.getSegmentCount() > 0) return true;
        for (int k = 0; k < a.nneis; ++k) {
            const Agent& b = agents[a.neis[k]];
            if (meetsWithin(b.pos.x - a.pos.x, b.pos.z - a.pos.z, a.dvel.x - b.vel.x, a.dvel.z - b.vel.z,
                            a.params.radius + b.params.radius, horizon))
                return true;
        }
        for (int k = 0; k < a.nobs; ++k) {
            const Obstacle& o = obstacles[a.obs[k]];
            if (meetsWithin(o.foot.cx - a.pos.x, o.foot.cz - a.pos.z, a.dvel.x - o.vel.x, a.dvel.z - o.vel.z,
                            a.params.radius + o.foot.bound, horizon))
                return true;
        }
        return false;
    }

    void sampleAvoidance(Agent& a, const dtObstacleAvoidanceParams& params) {
        dtObstacleAvoidanceQuery& q = *avoidance;
        q.reset();
        for (int k = 0; k < a.nneis; ++k) {
            const Agent& b = agents[a.neis[k]];
            q.addCircle(fp(b.pos), b.params.radius, fp(b.vel), fp(b.dvel));
        }
        for (int k = 0; k < a.nobs; ++k) {
            const Obstacle& o = obstacles[a.obs[k]];
            const Footprint& f = o.foot;
            if (!f.box) {
                const Vec3 c(f.cx, a.pos.y, f.cz);
                q.addCircle(fp(c), f.radius, fp(o.vel), fp(o.vel));
                continue;
            }
            const float r = a.params.radius;
            const Vec3 p0 = boxCorner(f, -f.hx - r, -f.hz - r, a.pos.y), p1 = boxCorner(f, f.hx + r, -f.hz - r, a.pos.y);
            const Vec3 p2 = boxCorner(f, f.hx + r, f.hz + r, a.pos.y), p3 = boxCorner(f, -f.hx - r, f.hz + r, a.pos.y);
            q.addSegment(fp(p0), fp(p1));
            q.addSegment(fp(p1), fp(p2));
            q.addSegment(fp(p2), fp(p3));
            q.addSegment(fp(p3), fp(p0));
        }
        if (settings.avoidance == NavAvoidance::High) {
            for (int k = 0; k < a.boundary.getSegmentCount(); ++k) {
                const float* s = a.boundary.getSegment(k);
                if (dtTriArea2D(fp(a.pos), s, s + 3) < 0.0f) continue; // facing away
                q.addSegment(s, s + 3);
            }
        }
        Vec3 out(0.0f);
        q.sampleVelocityAdaptive(fp(a.pos), a.params.radius, a.params.speed, fp(a.vel), fp(a.dvel), fp(out), &params);
        out.y = 0.0f;
        a.nvel = out;
        a.avoidOffset = out - a.dvel;
    }

    void avoid(float dt) {
        const int n = static_cast<int>(active.size());
        if (settings.avoidance == NavAvoidance::None || n == 0) {
            for (int slot : active) agents[slot].nvel = agents[slot].dvel;
            return;
        }
        const dtObstacleAvoidanceParams params = avoidanceParams(settings.avoidance);
        if (settings.avoidance == NavAvoidance::High) {
            for (int slot : active) {
                Agent& a = agents[slot];
                const float range = a.params.radius * settings.neighbourRangeRadii;
                const float* c = a.boundary.getCenter(); // far away after a reset
                if (dtVdist2DSqr(fp(a.pos), c) > (range * 0.25f) * (range * 0.25f) || !a.boundary.isValid(query.get(), &filter)) {
                    a.boundary.update(a.corridor.getFirstPoly(), fp(a.pos), range, query.get(), &filter);
                }
            }
        }
        int budget = settings.fullAvoidanceAgents;
        const int start = avoidCursor % n;
        int lastServed = -1;
        for (int k = 0; k < n; ++k) {
            const int idx = (start + k) % n;
            Agent& a = agents[active[static_cast<size_t>(idx)]];
            if (lenXZ(a.dvel) < 1e-4f || !needsAvoidance(a, params.horizTime)) {
                a.nvel = a.dvel;
                a.avoidOffset = Vec3(0.0f);
                continue;
            }
            if (budget > 0) {
                sampleAvoidance(a, params);
                --budget;
                lastServed = idx;
            } else {
                a.nvel = clampLengthXZ(a.dvel + a.avoidOffset, a.params.speed);
            }
        }
        if (lastServed >= 0) avoidCursor = (lastServed + 1) % n;
    }

    void integrate(float dt) {
        for (int slot : active) {
            Agent& a = agents[slot];
            Vec3 dv = a.nvel - a.vel;
            dv.y = 0.0f;
            const float maxDelta = a.params.acceleration * dt;
            const float l = lenXZ(dv);
            if (l > maxDelta && l > 0.0f) dv *= maxDelta / l;
            a.vel += dv;
            if (lenXZ(a.vel) > 1e-4f)
                a.pos += a.vel * dt;
            else
                a.vel = Vec3(0.0f);
        }
    }

    // What the separation passes read of every agent, side by side: the agents themselves are
    // large, and reading a neighbour's place from its record missed the cache at every step.
    struct Dot {
        float x, z, radius;
        float dx, dz; // this pass's push
    };
    std::vector<Dot> dots; // by slot

    void resolveCollisions() {
        for (int slot : active) {
            const Agent& a = agents[slot];
            dots[static_cast<size_t>(slot)] = {a.pos.x, a.pos.z, a.params.radius, 0.0f, 0.0f};
        }
        for (int iter = 0; iter < 4; ++iter) {
            for (int slot : active) {
                const Agent& a = agents[slot];
                Dot& da = dots[static_cast<size_t>(slot)];
                float px = 0.0f, pz = 0.0f;
                float w = 0.0f;
                for (int k = 0; k < a.nneis; ++k) {
                    const int j = a.neis[k];
                    const Dot& db = dots[static_cast<size_t>(j)];
                    float dx = da.x - db.x, dz = da.z - db.z;
                    const float d2 = dx * dx + dz * dz;
                    const float reach = da.radius + db.radius;
                    if (d2 > reach * reach) continue;
                    const float d = std::sqrt(d2);
                    float pen = reach - d;
                    if (d < 1e-4f) {
                        // Same spot: step aside, the two agents to opposite sides.
                        if (slot > j) {
                            dx = -a.dvel.z;
                            dz = a.dvel.x;
                        } else {
                            dx = a.dvel.z;
                            dz = -a.dvel.x;
                        }
                        if (std::fabs(dx) + std::fabs(dz) < 1e-6f) {
                            dx = slot > j ? 1.0f : -1.0f;
                            dz = 0.0f;
                        }
                        pen = 0.01f;
                    } else {
                        pen = (1.0f / d) * (pen * 0.5f) * 0.7f;
                    }
                    px += dx * pen;
                    pz += dz * pen;
                    w += 1.0f;
                }
                if (w > 0.0f) {
                    px *= 1.0f / w;
                    pz *= 1.0f / w;
                }
                da.dx = px;
                da.dz = pz;
            }
            for (int slot : active) {
                Dot& d = dots[static_cast<size_t>(slot)];
                d.x += d.dx;
                d.z += d.dz;
            }
        }
        for (int slot : active) {
            Agent& a = agents[slot];
            const Dot& d = dots[static_cast<size_t>(slot)];
            a.disp = Vec3(d.dx, 0.0f, d.dz);
            a.pos.x = d.x;
            a.pos.z = d.z;
        }
        for (int slot : active) {
            Agent& a = agents[slot];
            for (int k = 0; k < a.nobs; ++k) {
                const Obstacle& o = obstacles[a.obs[k]];
                a.pos += pushOut(o.foot, a.pos, a.params.radius, -a.vel.x, -a.vel.z);
            }
        }
    }

    void moveOnMesh() {
        for (int slot : active) {
            Agent& a = agents[slot];
            const float* cp = a.corridor.getPos();
            if (dtVdist2DSqr(cp, fp(a.pos)) > 1e-10f) {
                a.corridor.movePosition(fp(a.pos), query.get(), &filter);
            }
            const float* np = a.corridor.getPos();
            a.pos = Vec3(np[0], np[1], np[2]);
            if (lenXZ(a.vel) > 0.05f) a.yaw = std::atan2(a.vel.x, a.vel.z) * kRad2Deg;
        }
    }

    void optimiseTopology(float dt) {
        // At most one agent per update tidies its path; each gets a turn every half second.
        const int n = static_cast<int>(active.size());
        for (int slot : active) agents[slot].topologyTime += dt;
        for (int k = 0; k < n; ++k) {
            const int idx = (topologyCursor + k) % n;
            Agent& a = agents[active[static_cast<size_t>(idx)]];
            if (a.topologyTime < kTopologyInterval || !a.hasPath || !a.hasDest || a.arrived) continue;
            a.topologyTime = 0.0f;
            a.corridor.optimizePathTopology(query.get(), &filter);
            topologyCursor = (idx + 1) % n;
            return;
        }
    }

    void update(float dt) {
        if (!(dt > 0.0f) || !std::isfinite(dt)) return;
        ++frame;
        const bool meshChanged = syncObstacles(dt);
        if (meshChanged) ++meshGen;
        if (!navMesh) return;

        active.clear();
        for (int i = 0; i < maxAgents; ++i) {
            Agent& a = agents[i];
            if (!a.used || !a.enabled) continue;
            if (a.needsSnap)
                snap(a);
            else if (a.meshGen != meshGen)
                revalidate(a, i);
            if (a.onMesh) active.push_back(i);
        }
        for (int slot : active) handleTarget(agents[slot], slot, dt);
        processPathQueue();

        maxAgentRadius = 0.0f;
        for (int slot : active) maxAgentRadius = std::max(maxAgentRadius, agents[slot].params.radius);
        grid.build(active, agents, kGridCell);
        // Neighbour lists of one agent are refreshed every few updates; any change to the set of
        // agents refreshes them all, so a list never names an agent that left.
        const auto stagger = static_cast<uint64_t>(std::max(1, settings.staggerInterval));
        for (int slot : active) {
            if (crowdChanged || (frame + static_cast<uint64_t>(slot)) % stagger == 0) findNeighbours(agents[slot], slot);
            findObstacles(agents[slot]);
        }
        crowdChanged = false;
        optimiseTopology(dt);
        for (int slot : active) steer(agents[slot], slot, dt);
        avoid(dt);
        integrate(dt);
        resolveCollisions();
        moveOnMesh();
    }
};

// ----- NavWorld -----

NavWorld::NavWorld(const NavCrowdSettings& settings) : impl_(std::make_unique<Impl>(settings)) {}
NavWorld::~NavWorld() = default;

bool NavWorld::build(const NavGeometry& geometry, const NavBuildSettings& settings, std::string* error) {
    return impl_->buildMesh(geometry, settings, error);
}

void NavWorld::clear() {
    impl_->dropMesh();
    impl_->stats = {};
}

bool NavWorld::hasMesh() const { return impl_->navMesh != nullptr; }
const NavBuildStats& NavWorld::buildStats() const { return impl_->stats; }
const NavBuildSettings& NavWorld::buildSettings() const { return impl_->build; }

void NavWorld::setCrowdSettings(const NavCrowdSettings& settings) {
    impl_->settings = settings;
    impl_->clampSettings();
}
const NavCrowdSettings& NavWorld::crowdSettings() const { return impl_->settings; }

bool NavWorld::nearestPoint(const Vec3& p, Vec3& out, float reach, float heightReach) const {
    const float half[3] = {std::fabs(reach), std::fabs(heightReach), std::fabs(reach)};
    dtPolyRef ref = 0;
    return impl_->nearest(p, half, ref, out);
}

bool NavWorld::findPath(const Vec3& from, const Vec3& to, std::vector<Vec3>& corners) const {
    corners.clear();
    Impl& m = *impl_;
    dtPolyRef a = 0, b = 0;
    Vec3 pa, pb;
    if (!m.nearest(from, kSnapHalfExtents, a, pa) || !m.nearest(to, kSnapHalfExtents, b, pb)) return false;
    dtPolyRef path[kMaxPath];
    int npath = 0;
    if (dtStatusFailed(m.query->findPath(a, b, fp(pa), fp(pb), &m.filter, path, &npath, kMaxPath)) || npath == 0)
        return false;
    if (path[npath - 1] != b) return false;
    std::vector<float> pts(kMaxPath * 3);
    int n = 0;
    if (dtStatusFailed(m.query->findStraightPath(fp(pa), fp(pb), path, npath, pts.data(), nullptr, nullptr, &n, kMaxPath)))
        return false;
    for (int i = 0; i < n; ++i) corners.emplace_back(pts[static_cast<size_t>(i * 3)], pts[static_cast<size_t>(i * 3 + 1)], pts[static_cast<size_t>(i * 3 + 2)]);
    return true;
}

NavAgentId NavWorld::addAgent(const Vec3& position, const NavAgentParams& params) {
    Impl& m = *impl_;
    if (m.agentsUsed >= m.maxAgents) {
        Log::warning("navigation: no room for another agent (" + std::to_string(m.maxAgents) + " at most)");
        return {};
    }
    if (!finite(position)) {
        Log::error("navigation: agent position " + fmtVec(position) + " is not a finite number");
        return {};
    }
    int slot = m.freeAgentHint;
    while (m.agents[slot].used) slot = (slot + 1) % m.maxAgents;
    m.freeAgentHint = (slot + 1) % m.maxAgents;
    Impl::Agent& a = m.agents[slot];
    const uint16_t gen = a.gen;
    a.corridor.reset(0, fp(position));
    a.boundary.reset();
    a.used = true;
    a.gen = gen;
    a.enabled = true;
    a.pos = position;
    a.vel = a.dvel = a.nvel = a.disp = a.avoidOffset = Vec3(0.0f);
    a.yaw = 0.0f;
    a.onMesh = false;
    a.needsSnap = true;
    a.hasDest = a.destDirty = a.pathPending = a.hasPath = a.partial = false;
    a.arrived = true;
    a.replanDelay = 0.0f;
    a.topologyTime = static_cast<float>(slot % 16) * (kTopologyInterval / 16.0f);
    a.nneis = a.nobs = a.ncorners = 0;
    ++m.agentsUsed;
    m.crowdChanged = true;
    const NavAgentId id{packId(slot, gen)};
    setAgentParams(id, params);
    return id;
}

void NavWorld::removeAgent(NavAgentId id) {
    Impl::Agent* a = impl_->agent(id);
    if (!a) return;
    a->used = false;
    a->pathPending = false;
    a->gen = static_cast<uint16_t>(((a->gen + 1) & 0x7fff) == 0 ? 1 : (a->gen + 1) & 0x7fff);
    --impl_->agentsUsed;
    impl_->crowdChanged = true;
}

bool NavWorld::contains(NavAgentId id) const { return impl_->agent(id) != nullptr; }
int32_t NavWorld::agentCount() const { return impl_->agentsUsed; }

void NavWorld::setAgentParams(NavAgentId id, const NavAgentParams& params) {
    Impl::Agent* a = impl_->agent(id);
    if (!a) return;
    NavAgentParams p = params;
    auto sane = [](float v, float lo, float fallback) { return std::isfinite(v) ? std::max(v, lo) : fallback; };
    p.radius = sane(p.radius, 0.01f, 0.3f);
    p.height = sane(p.height, 0.01f, 1.8f);
    p.speed = sane(p.speed, 0.0f, 0.0f);
    p.acceleration = sane(p.acceleration, 0.0f, 0.0f);
    p.stoppingDistance = sane(p.stoppingDistance, 0.0f, 0.0f);
    a->params = p;
    impl_->crowdChanged = true;
}

const NavAgentParams& NavWorld::agentParams(NavAgentId id) const {
    static const NavAgentParams none{};
    const Impl::Agent* a = impl_->agent(id);
    return a ? a->params : none;
}

void NavWorld::setAgentEnabled(NavAgentId id, bool enabled) {
    Impl::Agent* a = impl_->agent(id);
    if (!a || a->enabled == enabled) return;
    a->enabled = enabled;
    impl_->crowdChanged = true;
    a->vel = a->dvel = a->nvel = a->avoidOffset = Vec3(0.0f);
    a->pathPending = false;
    if (enabled) {
        a->needsSnap = true;
        a->hasPath = false;
    }
}

bool NavWorld::agentEnabled(NavAgentId id) const {
    const Impl::Agent* a = impl_->agent(id);
    return a && a->enabled;
}

void NavWorld::setDestination(NavAgentId id, const Vec3& destination) {
    Impl::Agent* a = impl_->agent(id);
    if (!a || !finite(destination)) return;
    if (a->hasDest && a->dest == destination) return;
    if (!a->hasDest) a->arrived = false;
    a->hasDest = true;
    a->dest = destination;
    a->destDirty = true;
}

void NavWorld::clearDestination(NavAgentId id) {
    Impl::Agent* a = impl_->agent(id);
    if (!a) return;
    a->hasDest = false;
    a->destDirty = false;
    a->partial = false;
}

bool NavWorld::hasDestination(NavAgentId id) const {
    const Impl::Agent* a = impl_->agent(id);
    return a && a->hasDest;
}

void NavWorld::warpAgent(NavAgentId id, const Vec3& position) {
    Impl::Agent* a = impl_->agent(id);
    if (!a || !finite(position)) return;
    a->pos = position;
    a->vel = a->dvel = a->nvel = a->avoidOffset = Vec3(0.0f);
    a->needsSnap = true;
    impl_->crowdChanged = true;
    a->hasPath = false;
}

Vec3 NavWorld::agentPosition(NavAgentId id) const {
    const Impl::Agent* a = impl_->agent(id);
    return a ? a->pos : Vec3(0.0f);
}

Vec3 NavWorld::agentVelocity(NavAgentId id) const {
    const Impl::Agent* a = impl_->agent(id);
    return a && a->enabled ? a->vel : Vec3(0.0f);
}

float NavWorld::agentYaw(NavAgentId id) const {
    const Impl::Agent* a = impl_->agent(id);
    return a ? a->yaw : 0.0f;
}

bool NavWorld::agentOnMesh(NavAgentId id) const {
    const Impl::Agent* a = impl_->agent(id);
    return a && a->onMesh && !a->needsSnap;
}

bool NavWorld::agentArrived(NavAgentId id) const {
    const Impl::Agent* a = impl_->agent(id);
    if (!a || !a->hasDest) return true;
    return a->hasPath && a->arrived && !a->partial && !a->pathPending;
}

bool NavWorld::agentPathPartial(NavAgentId id) const {
    const Impl::Agent* a = impl_->agent(id);
    return a && a->hasDest && a->partial;
}

NavObstacleId NavWorld::addObstacle(const NavObstacleParams& params) {
    Impl& m = *impl_;
    const NavVolume& v = params.volume;
    if (!finite(v.center) || !finite(v.halfExtents) || !std::isfinite(v.yawDeg)) {
        Log::error("navigation: obstacle at " + fmtVec(v.center) + " has a value that is not a finite number");
        return {};
    }
    int slot;
    if (!m.freeObstacles.empty()) {
        slot = m.freeObstacles.back();
        m.freeObstacles.pop_back();
    } else {
        if (m.obstacles.size() >= 0xffff) {
            Log::warning("navigation: no room for another obstacle");
            return {};
        }
        slot = static_cast<int>(m.obstacles.size());
        m.obstacles.emplace_back();
    }
    Impl::Obstacle& o = m.obstacles[static_cast<size_t>(slot)];
    const uint16_t gen = o.gen;
    o = Impl::Obstacle{};
    o.gen = gen;
    o.used = true;
    o.enabled = true;
    o.params = params;
    o.foot = footprintOf(params.volume);
    o.prevCenter = params.volume.center;
    o.restVolume = params.volume;
    o.stillTime = m.settings.carveStillTime; // a new obstacle carves at once
    ++m.obstaclesUsed;
    return NavObstacleId{packId(slot, gen)};
}

void NavWorld::removeObstacle(NavObstacleId id) {
    Impl::Obstacle* o = impl_->obstacle(id);
    if (!o) return;
    if (o->carved) impl_->pendingUncarve.push_back(o->carved);
    o->carved = 0;
    o->used = false;
    o->gen = static_cast<uint16_t>(((o->gen + 1) & 0x7fff) == 0 ? 1 : (o->gen + 1) & 0x7fff);
    impl_->freeObstacles.push_back(slotOf(id.value));
    --impl_->obstaclesUsed;
}

bool NavWorld::contains(NavObstacleId id) const { return impl_->obstacle(id) != nullptr; }

void NavWorld::setObstacleEnabled(NavObstacleId id, bool enabled) {
    Impl::Obstacle* o = impl_->obstacle(id);
    if (o) o->enabled = enabled;
}

bool NavWorld::obstacleEnabled(NavObstacleId id) const {
    const Impl::Obstacle* o = impl_->obstacle(id);
    return o && o->enabled;
}

void NavWorld::setObstacleVolume(NavObstacleId id, const NavVolume& volume) {
    Impl::Obstacle* o = impl_->obstacle(id);
    if (!o || !finite(volume.center) || !finite(volume.halfExtents) || !std::isfinite(volume.yawDeg)) return;
    o->params.volume = volume;
    o->foot = footprintOf(volume);
}

const NavObstacleParams& NavWorld::obstacleParams(NavObstacleId id) const {
    static const NavObstacleParams none{};
    const Impl::Obstacle* o = impl_->obstacle(id);
    return o ? o->params : none;
}

int32_t NavWorld::obstacleCount() const { return impl_->obstaclesUsed; }

void NavWorld::update(float dt) { impl_->update(dt); }

dtNavMesh* NavWorldAccess::navMesh(NavWorld& world) { return world.impl_->navMesh.get(); }

} // namespace eng
