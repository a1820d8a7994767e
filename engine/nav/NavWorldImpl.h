#pragma once
// The navigation world's insides, shared by its files: NavWorld.cpp (construction, agents),
// NavMeshBuild.cpp (the mesh and its tile cache built from geometry, path queries),
// NavObstacles.cpp (obstacles: carving, footprints, pushes), NavCrowd.cpp (the crowd's update:
// paths, steering, avoidance, integration), NavSeparation.cpp (neighbours and the separation
// passes) and NavMemory.cpp (the library's memory).
#include "eng/nav/NavWorld.h"
#include "engine/nav/NavCorridor.h"

#include "eng/core/Log.h"
#include "eng/core/SlotMap.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourLocalBoundary.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <DetourObstacleAvoidance.h>
#include <DetourTileCache.h>
#include <DetourTileCacheBuilder.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace eng::nav {

constexpr unsigned short kWalkFlag = 1;
constexpr int kMaxNeighbours = 6;
constexpr int kMaxAgentObstacles = 8;
constexpr int kMaxCorners = 4;
constexpr int kMaxPath = 256;
// Polygons an agent's corridor holds. A follower's way is a few polygons long (fourteen at most
// in a crowd of a thousand); a longer way is searched this far, taken as a partial path and
// searched again from nearer. Every agent's corridor is made with the world, so its size is the
// navigation's largest share of memory.
constexpr int kMaxCorridor = 64;
constexpr float kGridCell = 1.0f;
constexpr int kMaxQueryNodes = 2048;
constexpr float kArriveEpsilon = 0.02f;
constexpr float kContactMargin = 0.1f;
constexpr float kRetargetTolerance = 0.1f; // a moved path end this far from the destination needs a search
constexpr float kPartialReplanDelay = 1.0f;
constexpr float kTopologyInterval = 0.5f;
constexpr float kSnapHalfExtents[3] = {4.0f, 8.0f, 4.0f};
constexpr int kCarveRequestsPerFlush = 8; // each may touch up to 8 tiles; the cache takes 64 per flush

inline float* fp(Vec3& v) { return &v.x; }
inline const float* fp(const Vec3& v) { return &v.x; }

inline float distSqrXZ(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

inline float lenXZ(const Vec3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

inline Vec3 clampLengthXZ(Vec3 v, float maxLen) {
    const float l2 = v.x * v.x + v.z * v.z;
    if (l2 > maxLen * maxLen && l2 > 0.0f) {
        const float s = maxLen / std::sqrt(l2);
        v.x *= s;
        v.z *= s;
    }
    v.y = 0.0f;
    return v;
}

inline bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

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
        while (((maxx - minx) / cell + 2.0f) * ((maxz - minz) / cell + 2.0f) > static_cast<float>(kMaxCells))
            cell *= 2.0f;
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
    float c = 1, s = 0; // cos and sin of the yaw
    float hx = 0, hz = 0; // box half sizes
    float radius = 0; // cylinder radius
    float bound = 0; // radius of a circle holding the footprint
    float bottom = 0, top = 0;
    bool box = true;
};

Footprint footprintOf(const NavVolume& v);

// World corner of a box footprint from local coordinates (yaw turns +Z towards +X).
inline Vec3 boxCorner(const Footprint& f, float lx, float lz, float y) {
    return {f.cx + f.c * lx + f.s * lz, y, f.cz - f.s * lx + f.c * lz};
}

// Push that moves a point of the given radius out of the footprint (zero when clear).
Vec3 pushOut(const Footprint& f, const Vec3& p, float r, float preferX, float preferZ);
dtObstacleAvoidanceParams avoidanceParams(NavAvoidance quality);
bool volumesDiffer(const NavVolume& a, const NavVolume& b, float tolerance);
std::string fmtVec(const Vec3& v);
// The navigation library allocates through free lists by size (NavMemory.cpp); true once set up.
bool memoryInstalled();

// Agents' and obstacles' ids are slot map ids (eng/core/SlotMap.h): never 0, the null id.
using Slots = SlotMap<>;

} // namespace eng::nav

namespace eng {

// Only the navigation files include this header; they all work in these helpers.
using namespace nav;

struct NavWorld::Impl {
    // Laid out for the crowd's passes over neighbours: what steering, avoidance and queueing read
    // of a neighbour (its place and speed, size, whether it stands) is the first cache line of its
    // record, so a neighbour costs one line read rather than three.
    struct alignas(64) Agent {
        NavAgentParams params;
        Vec3 pos{0.0f}, vel{0.0f};
        bool used = false;
        bool enabled = true;
        bool hasDest = false;
        bool partial = false;
        bool arrived = true;
        bool onMesh = false;
        bool needsSnap = true;
        bool destDirty = false;
        float yaw = 0.0f;
        // The second line: the rest the agent's own update reads most.
        Vec3 dest{0.0f};
        Vec3 dvel{0.0f}, nvel{0.0f}, disp{0.0f};
        Vec3 avoidOffset{0.0f};
        bool pathPending = false;
        bool hasPath = false;
        float replanDelay = 0.0f;
        float topologyTime = 0.0f;
        uint32_t meshGen = 0;
        NavCorridor corridor;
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

    // The last mesh built and what it was built from: building the same ground with the same
    // settings again (a restart of the same stage) copies its tiles instead of voxelising and
    // triangulating again. Survives clear() and dropMesh().
    struct KeptMesh {
        bool valid = false;
        NavGeometry geo;
        NavBuildSettings settings;
        std::vector<std::vector<unsigned char>> layers; // the tile cache's tiles, in slot order
        std::vector<std::vector<unsigned char>> tiles; // the mesh's tiles, in slot order
        std::vector<std::string> warnings; // said again when the copy is used
        bool matches(const NavGeometry& g, const NavBuildSettings& s) const;
        void keep(const NavGeometry& g, const NavBuildSettings& s, const dtTileCache& cache, const dtNavMesh& mesh,
                  std::vector<std::string> said);
        bool restore(dtTileCache& cache, dtNavMesh& mesh) const;
    };
    KeptMesh kept;

    PassThroughCompressor compressor;
    // A tile's rebuild takes about 22 KiB of it on the game's stages; a larger tile spills over
    // to the heap until the rebuild ends.
    ScratchAllocator scratch{64 * 1024};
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
    std::unique_ptr<dtPolyRef[]> corridorPolys; // kMaxCorridor for each agent, in slot order
    // The mesh edges around each agent, by slot: only the dense avoidance reads them, so they are
    // made when it is chosen (about 300 bytes an agent that the game's crowd does without).
    std::unique_ptr<dtLocalBoundary[]> boundaries;
    int slotOf(const Agent& a) const { return static_cast<int>(&a - agents.get()); }
    void resetBoundary(const Agent& a) {
        if (boundaries) boundaries[slotOf(a)].reset();
    }
    int maxAgents = 0;
    int agentsUsed = 0;
    int freeAgentHint = 0;
    Slots agentSlots; // slots handed out in a ring from freeAgentHint

    std::vector<Obstacle> obstacles;
    Slots obstacleSlots;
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

    explicit Impl(const NavCrowdSettings& s);

    void clampSettings() {
        settings.maxAgents = maxAgents;
        if (settings.avoidance == NavAvoidance::High && !boundaries) {
            boundaries = std::make_unique<dtLocalBoundary[]>(static_cast<size_t>(maxAgents));
        }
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
    // The agent an id names, or null. With `what` (the call), a non-null id that names nothing
    // (stale, or never made) is reported; the null id means "no agent" and is not.
    Agent* agent(NavAgentId id, const char* what = nullptr) {
        const uint32_t s = agentSlots.find(id.value);
        if (s != Slots::kNoSlot) [[likely]]
            return &agents[s];
        if (what && id) reportBadId("agent", id.value, agentSlots, what);
        return nullptr;
    }
    const Agent* agent(NavAgentId id, const char* what = nullptr) const {
        return const_cast<Impl*>(this)->agent(id, what);
    }
    Obstacle* obstacle(NavObstacleId id, const char* what = nullptr) {
        const uint32_t s = obstacleSlots.find(id.value);
        if (s != Slots::kNoSlot) [[likely]]
            return &obstacles[s];
        if (what && id) reportBadId("obstacle", id.value, obstacleSlots, what);
        return nullptr;
    }
    [[gnu::cold]] static void reportBadId(const char* kind, int32_t id, const Slots& slots, const char* what);
    const Obstacle* obstacle(NavObstacleId id, const char* what = nullptr) const {
        return const_cast<Impl*>(this)->obstacle(id, what);
    }

    // ----- build -----
    void dropMesh();

    bool fail(std::string* error, const std::string& what);

    bool buildMesh(const NavGeometry& geo, const NavBuildSettings& s, std::string* error);

    // ----- queries -----
    bool nearest(const Vec3& p, const float* half, dtPolyRef& ref, Vec3& out) const;

    // ----- obstacles -----
    bool ownerActive(int32_t owner) const;

    bool flushCarving();

    // Brings carved holes in line with the obstacles; true when the mesh changed.
    bool syncObstacles(float dt);

    // ----- agents -----
    // Moves the agent to the nearest point of the mesh and starts its corridor there; when there is
    // none near, marks it off the mesh (to be placed again) and returns false.
    bool placeOnMesh(Agent& a);
    void snap(Agent& a);

    void enqueuePath(int slot);

    void revalidate(Agent& a, int slot);

    void planPath(Agent& a);

    void handleTarget(Agent& a, int slot, float dt);

    void processPathQueue();

    // The nearest agents within range, looked for ring by ring around the agent's cell until no
    // farther ring can hold a nearer one.
    void findNeighbours(Agent& a, int self);

    bool obstacleTouchesHeight(const Obstacle& o, const Agent& a) const {
        return a.pos.y <= o.foot.top && a.pos.y + a.params.height >= o.foot.bottom;
    }

    void findObstacles(Agent& a);

    void steer(Agent& a, int slot, float dt);

    // A crowd heading for one spot cannot all stand within the stopping distance: an agent that
    // touches one already standing nearer the same destination stops too, instead of pushing.
    bool queuesBehindArrived(const Agent& a) const;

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
    bool needsAvoidance(const Agent& a, float horizon) const;

    void sampleAvoidance(Agent& a, const dtObstacleAvoidanceParams& params);

    void avoid(float dt);

    void integrate(float dt);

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

    void moveOnMesh();

    void optimiseTopology(float dt);

    void update(float dt);
};

} // namespace eng
