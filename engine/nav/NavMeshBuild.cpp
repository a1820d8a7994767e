/*
 * Turns walkable triangles and blocked volumes into a tiled navigation mesh and answers
 * nearest-point and path queries on it. buildMesh drops the old mesh, checks the input, then
 * either copies back the tiles of an earlier build with identical geometry and settings, or
 * voxelises the ground tile by tile into compressed layers and lets the tile cache make polygons
 * from them. The query object comes last because it points into the finished mesh. A failed build
 * goes through fail, which leaves no mesh at all, and queries then return false.
 */
#include "engine/nav/NavWorldImpl.h"

#include "eng/nav/NavWorldAccess.h"

#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <cmath>
#include <cstring>
#include <string>

namespace eng {

using namespace nav;

// ----- build -----
void NavWorld::Impl::dropMesh() {
    // The query goes first since it holds a plain pointer to the mesh. Obstacles forget their
    // carving because it lived in the tile cache freed here.
    query.reset();
    tileCache.reset();
    navMesh.reset();
    pendingUncarve.clear();
    for (Obstacle& o : obstacles) o.carved = 0;
    ++meshGen;
    // Agents keep their slots but lose paths and corners, which refer to polygons of the freed
    // mesh.
    for (int i = 0; i < maxAgents; ++i) {
        Agent& a = agents[i];
        if (!a.used) continue;
        a.needsSnap = true;
        a.hasPath = false;
        a.pathPending = false;
        a.ncorners = 0;
        resetBoundary(a);
    }
    pathHead = pathCount = 0;
    crowdChanged = true;
}

// Returns false so that callers can write return fail(...). The text is logged only when the
// caller passes no error string, so a failure is reported once.
bool NavWorld::Impl::fail(std::string* error, const std::string& what) {
    dropMesh();
    stats = {};
    if (error) *error = "navigation mesh: " + what;
    else Log::error("navigation mesh: " + what);
    return false;
}

namespace {
bool sameVolume(const NavVolume& a, const NavVolume& b) {
    return a.shape == b.shape && a.center == b.center && a.halfExtents == b.halfExtents && a.yawDeg == b.yawDeg;
}
// Floats are compared exactly, so the smallest change leads to a full rebuild. A new setting that
// shapes the tiles must be added here, or buildMesh would copy back tiles made with its old value.
bool sameSettings(const NavBuildSettings& a, const NavBuildSettings& b) {
    return a.cellSize == b.cellSize && a.cellHeight == b.cellHeight && a.agentRadius == b.agentRadius &&
           a.agentHeight == b.agentHeight && a.maxClimb == b.maxClimb && a.maxSlopeDeg == b.maxSlopeDeg &&
           a.maxEdgeError == b.maxEdgeError && a.tileSize == b.tileSize && a.maxLayersPerTile == b.maxLayersPerTile &&
           a.maxObstacles == b.maxObstacles && a.filterLedges == b.filterLedges;
    // (buildThreads is left out: the tiles never depend on the number of threads.)
}
std::vector<unsigned char> bytesOf(const unsigned char* data, int size) { return {data, data + size}; }
// Tiles are added with a flag that makes Detour release their data with dtFree, so the copy has to
// come from dtAlloc. Returns null when that fails.
unsigned char* copyForDetour(const std::vector<unsigned char>& bytes) {
    auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(bytes.size()), DT_ALLOC_PERM));
    if (data) std::memcpy(data, bytes.data(), bytes.size());
    return data;
}
} // namespace

// Order counts: the same triangles listed differently are another geometry. The four-iterator
// std::equal also rejects lists of different length.
bool NavWorld::Impl::KeptMesh::matches(const NavGeometry& g, const NavBuildSettings& s) const {
    return valid && sameSettings(settings, s) && geo.vertices == g.vertices && geo.indices == g.indices &&
           std::equal(geo.blocked.begin(), geo.blocked.end(), g.blocked.begin(), g.blocked.end(), sameVolume);
}

// The tiles are read back in slot order: added again in that order to a fresh cache and mesh, they
// take the same slots and salts, so every polygon keeps its reference.
void NavWorld::Impl::KeptMesh::keep(const NavGeometry& g, const NavBuildSettings& s, const dtTileCache& cache,
                                    const dtNavMesh& mesh, std::vector<std::string> said) {
    layers.clear();
    tiles.clear();
    for (int i = 0; i < cache.getTileCount(); ++i) {
        const dtCompressedTile* t = cache.getTile(i);
        // A slot without a header is empty.
        if (t && t->header) layers.push_back(bytesOf(t->data, t->dataSize));
    }
    for (int i = 0; i < mesh.getMaxTiles(); ++i) {
        const dtMeshTile* t = mesh.getTile(i);
        if (t && t->header) tiles.push_back(bytesOf(t->data, t->dataSize));
    }
    geo = g;
    settings = s;
    warnings = std::move(said);
    valid = true;
}

// Puts back both the cache layers and the finished mesh tiles, so no polygons have to be built. On
// false some tiles may already be in; buildMesh then drops everything through fail.
bool NavWorld::Impl::KeptMesh::restore(dtTileCache& cache, dtNavMesh& mesh) const {
    for (const auto& bytes : layers) {
        unsigned char* data = copyForDetour(bytes);
        if (!data ||
            dtStatusFailed(cache.addTile(data, static_cast<int>(bytes.size()), DT_COMPRESSEDTILE_FREE_DATA, nullptr))) {
            // A refused tile still belongs to this function; an accepted one belongs to the cache.
            dtFree(data);
            return false;
        }
    }
    for (const auto& bytes : tiles) {
        unsigned char* data = copyForDetour(bytes);
        if (!data ||
            dtStatusFailed(mesh.addTile(data, static_cast<int>(bytes.size()), DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(data);
            return false;
        }
    }
    return true;
}

// Even rejected input costs the old mesh, because the drop comes before the checks. The kept tiles
// survive those checks, so going back to the former input is still a quick copy.
bool NavWorld::Impl::buildMesh(const NavGeometry& geo, const NavBuildSettings& s, std::string* error) {
    const auto t0 = std::chrono::steady_clock::now();
    dropMesh();
    build = s;

    // Written as !(x > 0) rather than x <= 0 so that NaN, for which both comparisons are false, is
    // rejected too.
    if (!(s.cellSize > 0.0f) || !(s.cellHeight > 0.0f))
        return fail(error, "cell size and cell height must be positive (got " + std::to_string(s.cellSize) + ", " +
                               std::to_string(s.cellHeight) + ")");
    if (!(s.agentRadius >= 0.0f) || !(s.agentHeight > 0.0f) || !(s.maxClimb >= 0.0f))
        return fail(error, "agent radius and climb must not be negative and agent height must be positive");
    if (!(s.maxSlopeDeg >= 0.0f && s.maxSlopeDeg < 90.0f))
        return fail(error, "max slope must lie in [0, 90) degrees (got " + std::to_string(s.maxSlopeDeg) + ")");
    if (s.maxLayersPerTile < 1 || s.maxLayersPerTile > 32)
        return fail(error, "layers per tile must lie in [1, 32] (got " + std::to_string(s.maxLayersPerTile) + ")");
    if (s.maxObstacles < 1 || s.maxObstacles > 4096)
        return fail(error, "max obstacles must lie in [1, 4096] (got " + std::to_string(s.maxObstacles) + ")");
    // Rounded up so that erosion never takes less than the radius: 0.5 with cells of 0.2 gives 3
    // cells, a border of 6 and a largest tile size of 255 - 12 = 243.
    const int walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
    const int border = walkableRadius + 3;
    if (s.tileSize < 8 || s.tileSize + 2 * border > 255)
        return fail(error, "tile size " + std::to_string(s.tileSize) + " cells must lie in [8, " +
                               std::to_string(255 - 2 * border) + "] for this cell size and agent radius");
    if (geo.indices.empty()) return fail(error, "no walkable triangles given");
    if (geo.indices.size() % 3 != 0)
        return fail(error, "index count " + std::to_string(geo.indices.size()) + " is not a multiple of 3");
    const auto nverts = static_cast<int64_t>(geo.vertices.size());
    // Must come before the bounds loop, which reads vertices through these indices.
    for (size_t i = 0; i < geo.indices.size(); ++i) {
        if (geo.indices[i] < 0 || geo.indices[i] >= nverts)
            return fail(error, "triangle " + std::to_string(i / 3) + " uses vertex " + std::to_string(geo.indices[i]) +
                                   " but there are " + std::to_string(nverts) + " vertices");
    }
    Vec3 bmin(std::numeric_limits<float>::max()), bmax(-std::numeric_limits<float>::max());
    // Only vertices used by triangles widen the bounds or have to be finite.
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
    // At least one cell, even for ground with no extent along an axis. Ground 50 wide with cells
    // of 0.3 gives 167 cells; with tiles of 48 that is (167 + 47) / 48 = 4 tiles, the last only
    // partly covered.
    const int gw = std::max(1, static_cast<int>(std::ceil((bmax.x - bmin.x) / cs)));
    const int gh = std::max(1, static_cast<int>(std::ceil((bmax.z - bmin.z) / cs)));
    const int tw = (gw + s.tileSize - 1) / s.tileSize, th = (gh + s.tileSize - 1) / s.tileSize;
    const float tcs = static_cast<float>(s.tileSize) * cs;
    // Counts layers, not ground squares: 4 x 3 tiles of 4 layers need 48 slots, rounded up to 64,
    // so 6 bits. The cap at 1 << 20 keeps the cast to unsigned in range.
    const int64_t maxTiles64 = static_cast<int64_t>(tw) * th * s.maxLayersPerTile;
    const int tileBits =
        static_cast<int>(dtIlog2(dtNextPow2(static_cast<unsigned>(std::min<int64_t>(maxTiles64, 1 << 20)))));
    if (maxTiles64 > (1 << 14) || tileBits > 14)
        return fail(error, "ground of " + std::to_string(bmax.x - bmin.x) + " x " + std::to_string(bmax.z - bmin.z) +
                               " needs " + std::to_string(maxTiles64) +
                               " tile layers, more than 16384: use larger tiles or cells");
    // Tile and polygon numbers share at most 22 bits, so a 32-bit reference has at least 10 left
    // for the salt, the fewest dtNavMesh::init accepts. 6 tile bits allow 16 here, or 65536
    // polygons per tile; 14 leave only 8, or 256.
    const int polyBits = std::min(22 - tileBits, 16);

    dtTileCacheParams tcp{};
    // Cache and mesh get the same origin and tile span, so tile x,y is the same square in both.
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
    // The cache stores pointers to the three helpers and uses them when it builds tiles later, so
    // they must outlive it.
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

    const bool reuse = kept.matches(geo, s);
    if (reuse) {
        // No floors are counted when copying, so the warnings of the kept build are repeated.
        for (const std::string& w : kept.warnings) Log::warning(w);
        if (!kept.restore(*tileCache, *navMesh)) return fail(error, "could not copy the kept tiles");
    } else {
        // Triangles by tile, and their walkability (either winding faces up).
        const float walkCos = std::cos(s.maxSlopeDeg * kDeg2Rad);
        const size_t ntris = geo.indices.size() / 3;
        std::vector<unsigned char> areas(ntris, RC_NULL_AREA);
        std::vector<int> tileTriCount(static_cast<size_t>(tw * th) + 1, 0);
        std::vector<std::array<int, 4>> triTiles(ntris);
        // Each tile also voxelises a border around its square, so a triangle is listed for every
        // tile whose border its bounds touch. Without this, erosion at a tile edge would not see
        // the neighbour's ground.
        const float pad = static_cast<float>(border) * cs;
        for (size_t t = 0; t < ntris; ++t) {
            const Vec3& a = geo.vertices[static_cast<size_t>(geo.indices[t * 3])];
            const Vec3& b = geo.vertices[static_cast<size_t>(geo.indices[t * 3 + 1])];
            const Vec3& c = geo.vertices[static_cast<size_t>(geo.indices[t * 3 + 2])];
            const Vec3 n = glm::cross(b - a, c - a);
            const float len = glm::length(n);
            // fabs(n.y) / len is the cosine of the slope, so a limit of 45 degrees asks for at
            // least 0.707. Triangles with almost no area stay unwalkable. Steep ones are still
            // rasterised below, since they can obstruct a floor.
            if (len > 1e-12f && std::fabs(n.y) / len >= walkCos) areas[t] = RC_WALKABLE_AREA;
            const float minx = std::min({a.x, b.x, c.x}) - pad, maxx = std::max({a.x, b.x, c.x}) + pad;
            const float minz = std::min({a.z, b.z, c.z}) - pad, maxz = std::max({a.z, b.z, c.z}) + pad;
            auto& r = triTiles[t];
            // The padding can reach past the outermost tiles, hence the clamp.
            r[0] = std::clamp(static_cast<int>(std::floor((minx - bmin.x) / tcs)), 0, tw - 1);
            r[1] = std::clamp(static_cast<int>(std::floor((maxx - bmin.x) / tcs)), 0, tw - 1);
            r[2] = std::clamp(static_cast<int>(std::floor((minz - bmin.z) / tcs)), 0, th - 1);
            r[3] = std::clamp(static_cast<int>(std::floor((maxz - bmin.z) / tcs)), 0, th - 1);
            for (int y = r[2]; y <= r[3]; ++y)
                for (int x = r[0]; x <= r[1]; ++x) ++tileTriCount[static_cast<size_t>(y * tw + x + 1)];
        }
        // Counts become start offsets. Three tiles with 2, 0 and 3 triangles are stored as 0,2,0,3
        // and end as 0,2,2,5: tile 1 has the empty range 2 to 2, tile 2 has 2 to 5.
        for (size_t i = 1; i < tileTriCount.size(); ++i) tileTriCount[i] += tileTriCount[i - 1];
        std::vector<int> tileTris(static_cast<size_t>(tileTriCount.back()));
        {
            // The next write position of each tile, copied so that tileTriCount keeps the start
            // offsets.
            std::vector<int> fill(tileTriCount.begin(), tileTriCount.end() - 1);
            for (size_t t = 0; t < ntris; ++t) {
                const auto& r = triTiles[t];
                for (int y = r[2]; y <= r[3]; ++y)
                    for (int x = r[0]; x <= r[1]; ++x)
                        tileTris[static_cast<size_t>(fill[static_cast<size_t>(y * tw + x)]++)] = static_cast<int>(t);
            }
        }
        // Rounding goes against the agent: height 1.8 with cells of 0.25 needs 8 free cells, not
        // 7, and a climb of 0.4 allows 1 cell, not 2.
        const int walkableHeight = static_cast<int>(std::ceil(s.agentHeight / ch));
        const int walkableClimb = static_cast<int>(std::floor(s.maxClimb / ch));
        const int side = s.tileSize + 2 * border;
        std::vector<Footprint> blockedFeet;
        blockedFeet.reserve(geo.blocked.size());
        for (const NavVolume& b : geo.blocked) blockedFeet.push_back(footprintOf(b));

        // Tiles are voxelised independently (in parallel when allowed) and stored in a fixed order,
        // so the result never depends on the number of threads.
        struct TileOut {
            // Blocks allocated by Detour. This entry owns them until the storing loop hands them
            // to the cache or frees them.
            std::vector<std::pair<unsigned char*, int>> layers;
            std::string error;
            int floors = 0;
        };
        // One entry per tile, sized beforehand, so threads write to different entries without a
        // lock.
        std::vector<TileOut> outs(static_cast<size_t>(tw * th));
        // Errors are left in out.error instead of calling fail, which changes state shared by the
        // threads. A tile with an error can still hold layers.
        auto buildTile = [&](int ti, rcContext& ctx) {
            TileOut& out = outs[static_cast<size_t>(ti)];
            const int tx = ti % tw, ty = ti / tw;
            const std::string where = "tile " + std::to_string(tx) + "," + std::to_string(ty);
            const int first = tileTriCount[static_cast<size_t>(ti)], last = tileTriCount[static_cast<size_t>(ti + 1)];
            // No triangle comes near, so the tile stays without layers, which is no error.
            if (first == last) return;
            float tbmin[3] = {bmin.x + static_cast<float>(tx) * tcs - pad, bmin.y,
                              bmin.z + static_cast<float>(ty) * tcs - pad};
            float tbmax[3] = {bmin.x + static_cast<float>(tx + 1) * tcs + pad, bmax.y,
                              bmin.z + static_cast<float>(ty + 1) * tcs + pad};

            rcHeightfield* hf = rcAllocHeightfield();
            if (!hf || !rcCreateHeightfield(&ctx, *hf, side, side, tbmin, tbmax, cs, ch)) {
                rcFreeHeightField(hf);
                out.error = "out of memory for " + where;
                return;
            }
            for (int k = first; k < last; ++k) {
                const auto t = static_cast<size_t>(tileTris[static_cast<size_t>(k)]);
                // The climb is the merge threshold: where spans overlap and their tops differ by
                // no more than this, the walkable mark wins.
                rcRasterizeTriangle(&ctx, fp(geo.vertices[static_cast<size_t>(geo.indices[t * 3])]),
                                    fp(geo.vertices[static_cast<size_t>(geo.indices[t * 3 + 1])]),
                                    fp(geo.vertices[static_cast<size_t>(geo.indices[t * 3 + 2])]), areas[t], *hf,
                                    walkableClimb);
            }
            // This filter can make spans walkable again, such as kerbs within climbing height, so
            // it runs before the two that only take walkability away.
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
                // Skips volumes whose bound, taken as a square around the centre, misses the tile
                // and its border.
                if (f.cx + f.bound < tbmin[0] || f.cx - f.bound > tbmax[0] || f.cz + f.bound < tbmin[2] ||
                    f.cz - f.bound > tbmax[2])
                    continue;
                // With agents 1.8 high, a volume whose bottom is at 1.2 blocks floors from -0.6
                // up, so also one at 0. With its bottom at 2.0 the range starts at 0.2 and that
                // floor stays open.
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
                    // The height is measured from the lowered base, so the cylinder still ends at
                    // f.top.
                    const float base[3] = {f.cx, f.bottom - floorReach, f.cz};
                    rcMarkCylinderArea(&ctx, base, f.radius, f.top - base[1], RC_NULL_AREA, *chf);
                }
            }
            const bool eroded = rcErodeWalkableArea(&ctx, walkableRadius, *chf);
            rcHeightfieldLayerSet* lset = rcAllocHeightfieldLayerSet();
            // Splits floors lying above each other into layers with one height per cell. The
            // border is cut off here, after the erosion has used it.
            const bool layered = eroded && lset && rcBuildHeightfieldLayers(&ctx, *chf, border, walkableHeight, *lset);
            rcFreeCompactHeightfield(chf);
            if (!layered) {
                rcFreeHeightfieldLayerSet(lset);
                out.error = "could not build the layers of " + where;
                return;
            }
            // Taken before the cut to maxLayersPerTile, so the warning can name the real number.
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
                // These fit in a byte because the tile size check keeps even the bordered side
                // within 255.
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
                if (dtStatusFailed(dtBuildTileCacheLayer(&compressor, &header, layer.heights, layer.areas, layer.cons,
                                                         &data, &size))) {
                    dtFree(data);
                    out.error = "could not store " + where;
                    break;
                }
                out.layers.emplace_back(data, size);
            }
            rcFreeHeightfieldLayerSet(lset);
        };
        const int ntiles = tw * th;
        // hardware_concurrency may return 0 when the number is unknown, which counts as 1. The
        // default stops at 4, and there are never more threads than tiles.
        int threads = s.buildThreads > 0
                          ? s.buildThreads
                          : static_cast<int>(std::min(4u, std::max(1u, std::thread::hardware_concurrency())));
        threads = std::clamp(threads, 1, std::max(1, ntiles));
        if (threads == 1) {
            rcContext ctx(false);
            for (int ti = 0; ti < ntiles; ++ti) buildTile(ti, ctx);
        } else {
            // Each thread takes the next tile number when it is free, so slow tiles don't hold up
            // the others and no tile is built twice.
            std::atomic<int> next{0};
            std::vector<std::thread> pool;
            for (int t = 0; t < threads; ++t)
                pool.emplace_back([&]() {
                    rcContext ctx(false);
                    for (int ti = next++; ti < ntiles; ti = next++) buildTile(ti, ctx);
                });
            // The results are read only after every thread has ended.
            for (std::thread& t : pool) t.join();
        }
        std::string firstError;
        std::vector<std::string> said;
        // Tile order, not finishing order, decides which error is reported and in what order the
        // cache receives the layers.
        for (int ti = 0; ti < ntiles; ++ti) {
            TileOut& out = outs[static_cast<size_t>(ti)];
            if (firstError.empty() && !out.error.empty()) firstError = out.error;
            if (out.floors > s.maxLayersPerTile)
                said.push_back("navigation mesh: tile " + std::to_string(ti % tw) + "," + std::to_string(ti / tw) +
                               " has " + std::to_string(out.floors) + " floors, only " +
                               std::to_string(s.maxLayersPerTile) + " are kept");
            for (auto& [data, size] : out.layers) {
                // After the first error nothing more is added, but the loop goes on so that the
                // remaining blocks are freed. An accepted block belongs to the cache.
                if (!firstError.empty() ||
                    dtStatusFailed(tileCache->addTile(data, size, DT_COMPRESSEDTILE_FREE_DATA, nullptr))) {
                    if (firstError.empty())
                        firstError = "could not store tile " + std::to_string(ti % tw) + "," + std::to_string(ti / tw);
                    dtFree(data);
                }
                data = nullptr;
            }
        }
        for (const std::string& w : said) Log::warning(w);
        // The old copy is given up before the steps that can still fail; keep makes it valid again
        // once the polygons exist.
        kept.valid = false;
        if (!firstError.empty()) return fail(error, firstError);
        for (int ty = 0; ty < th; ++ty)
            for (int tx = 0; tx < tw; ++tx)
                if (dtStatusFailed(tileCache->buildNavMeshTilesAt(tx, ty, navMesh.get())))
                    return fail(error, "could not build the polygons of tile " + std::to_string(tx) + "," +
                                           std::to_string(ty));
        // Copied while no obstacle is carved, so a later restore gives uncarved ground.
        kept.keep(geo, s, *tileCache, *navMesh, std::move(said));
    }

    query.reset(dtAllocNavMeshQuery());
    if (!query || dtStatusFailed(query->init(navMesh.get(), kMaxQueryNodes)))
        return fail(error, "could not set up the path search");

    // Counted from the mesh itself, so copied and full builds are measured alike.
    stats = {};
    const dtNavMesh* nm = navMesh.get();
    for (int i = 0; i < nm->getMaxTiles(); ++i) {
        const dtMeshTile* tile = nm->getTile(i);
        if (!tile || !tile->header) continue;
        ++stats.tiles;
        stats.polygons += tile->header->polyCount;
    }
    stats.copied = reuse;
    // Reached when the ground is too steep, blocked, or so narrow that erosion leaves nothing.
    if (stats.polygons == 0) return fail(error, "the ground has no walkable area wide enough for the agents");
    ++meshGen;
    const auto t1 = std::chrono::steady_clock::now();
    stats.milliseconds = std::chrono::duration<float, std::milli>(t1 - t0).count();
    return true;
}

// ----- queries -----
bool NavWorld::Impl::nearest(const Vec3& p, const float* half, dtPolyRef& ref, Vec3& out) const {
    ref = 0;
    if (!query) return false;
    // Detour can report success without finding a polygon in the box, so ref has to be tested as
    // well.
    if (dtStatusFailed(query->findNearestPoly(fp(p), half, &filter, &ref, fp(out))) || !ref) return false;
    return true;
}

bool NavWorld::nearestPoint(const Vec3& p, Vec3& out, float reach, float heightReach) const {
    // Half extents: a heightReach of 2 searches from 2 below p to 2 above it. Negative values
    // count as positive.
    const float half[3] = {std::fabs(reach), std::fabs(heightReach), std::fabs(reach)};
    dtPolyRef ref = 0;
    return impl_->nearest(p, half, ref, out);
}

bool NavWorld::findPath(const Vec3& from, const Vec3& to, std::vector<Vec3>& corners) const {
    corners.clear();
    Impl& m = *impl_;
    dtPolyRef a = 0, b = 0;
    Vec3 pa, pb;
    // Both ends move to the nearest polygon first, so the path runs between pa and pb, not exactly
    // between from and to.
    if (!m.nearest(from, kSnapHalfExtents, a, pa) || !m.nearest(to, kSnapHalfExtents, b, pb)) return false;
    dtPolyRef path[kMaxPath];
    int npath = 0;
    if (dtStatusFailed(m.query->findPath(a, b, fp(pa), fp(pb), &m.filter, path, &npath, kMaxPath)) || npath == 0)
        return false;
    // When the goal can't be reached, Detour still succeeds with a path to the closest polygon it
    // found. Only a path ending in b counts.
    if (path[npath - 1] != b) return false;
    std::vector<float> pts(kMaxPath * 3);
    int n = 0;
    // Pulls the polygon corridor tight into corner points, start and end included.
    if (dtStatusFailed(
            m.query->findStraightPath(fp(pa), fp(pb), path, npath, pts.data(), nullptr, nullptr, &n, kMaxPath)))
        return false;
    for (int i = 0; i < n; ++i)
        corners.emplace_back(pts[static_cast<size_t>(i * 3)], pts[static_cast<size_t>(i * 3 + 1)],
                             pts[static_cast<size_t>(i * 3 + 2)]);
    return true;
}
} // namespace eng
