#include "engine/nav/NavCorridor.h"

#include <DetourCommon.h>
#include <DetourPathCorridor.h>

#include <algorithm>
#include <cstring>

namespace eng::nav {

namespace {
// Corners nearer the position than this are behind the agent already.
constexpr float kCornerReached = 0.01f;
// Polygons one surface walk or shortcut may cover; a crowd's step covers one or two.
constexpr int kMaxWalk = 16;
constexpr int kMaxShortcut = 32;
// Search steps of one topology tidy-up.
constexpr int kTopologyIterations = 32;
} // namespace

void NavCorridor::reset(dtPolyRef ref, const float* pos) {
    path_[0] = ref;
    count_ = 1;
    dtVcopy(pos_, pos);
    dtVcopy(target_, pos);
}

void NavCorridor::setCorridor(const float* target, const dtPolyRef* polys, int count) {
    dtVcopy(target_, target);
    count = std::min(count, capacity_);
    std::memcpy(path_, polys, sizeof(dtPolyRef) * static_cast<size_t>(count));
    count_ = count;
}

namespace {
// Whether (x, z) of `p` lies inside the ground polygon `ref`; its tile and polygon when it does.
// The crossing test reads the tile's vertices in place, with the same arithmetic in the same
// order as the library's point-in-polygon test on a copy of them, so it answers the same.
bool insidePolygon(const dtNavMesh& mesh, dtPolyRef ref, const float* p, const dtMeshTile*& tile, const dtPoly*& poly) {
    if (!ref || dtStatusFailed(mesh.getTileAndPolyByRef(ref, &tile, &poly)) || poly->getType() != DT_POLYTYPE_GROUND)
        return false;
    const int nv = poly->vertCount;
    const float* verts = tile->verts;
    bool inside = false;
    for (int i = 0, j = nv - 1; i < nv; j = i++) {
        const float* vi = &verts[poly->verts[i] * 3];
        const float* vj = &verts[poly->verts[j] * 3];
        if (((vi[2] > p[2]) != (vj[2] > p[2])) && (p[0] < (vj[0] - vi[0]) * (p[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]))
            inside = !inside;
    }
    return inside;
}
} // namespace

bool NavCorridor::heightInFirst(const float* p, const dtNavMeshQuery& query, float& h) {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (!count_ || !insidePolygon(*query.getAttachedNavMesh(), path_[0], p, tile, poly)) return false;
    if (levelRef_ != path_[0]) {
        // Level when every vertex of the polygon and of its detail mesh has one height: then the
        // height anywhere inside is exactly that, as the detail triangles would give it.
        levelRef_ = path_[0];
        levelY_ = tile->verts[poly->verts[0] * 3 + 1];
        level_ = true;
        for (int i = 1; i < poly->vertCount && level_; ++i) level_ = tile->verts[poly->verts[i] * 3 + 1] == levelY_;
        const dtPolyDetail& pd = tile->detailMeshes[poly - tile->polys];
        for (unsigned int i = 0; i < pd.vertCount && level_; ++i)
            level_ = tile->detailVerts[(pd.vertBase + i) * 3 + 1] == levelY_;
    }
    if (level_) {
        h = levelY_;
        return true;
    }
    return dtStatusSucceed(query.getPolyHeight(path_[0], p, &h));
}

bool NavCorridor::movePosition(const float* pos, const dtNavMeshQuery& query, const dtQueryFilter& filter) {
    float h = pos_[1];
    if (heightInFirst(pos, query, h)) {
        // Still inside the first polygon: a walk would end where it starts, on that one polygon.
        const dtPolyRef first = path_[0];
        count_ = dtMergeCorridorStartMoved(path_, count_, capacity_, &first, 1);
        pos_[0] = pos[0];
        pos_[1] = h;
        pos_[2] = pos[2];
        return true;
    }
    float result[3];
    dtPolyRef visited[kMaxWalk];
    int nvisited = 0;
    if (!count_ ||
        dtStatusFailed(query.moveAlongSurface(path_[0], pos_, pos, &filter, result, visited, &nvisited, kMaxWalk)))
        return false;
    count_ = dtMergeCorridorStartMoved(path_, count_, capacity_, visited, nvisited);
    h = pos_[1];
    if (!heightInFirst(result, query, h)) query.getPolyHeight(path_[0], result, &h);
    result[1] = h;
    dtVcopy(pos_, result);
    return true;
}

bool NavCorridor::moveTargetPosition(const float* pos, const dtNavMeshQuery& query, const dtQueryFilter& filter) {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (count_ && insidePolygon(*query.getAttachedNavMesh(), path_[count_ - 1], pos, tile, poly)) {
        // The end stays in the last polygon (a follower's slot moving with the player): a walk would
        // end right there, on that one polygon.
        const dtPolyRef last = path_[count_ - 1];
        count_ = dtMergeCorridorEndMoved(path_, count_, capacity_, &last, 1);
        dtVcopy(target_, pos);
        return true;
    }
    float result[3];
    dtPolyRef visited[kMaxWalk];
    int nvisited = 0;
    if (!count_ || dtStatusFailed(query.moveAlongSurface(path_[count_ - 1], target_, pos, &filter, result, visited,
                                                         &nvisited, kMaxWalk)))
        return false;
    count_ = dtMergeCorridorEndMoved(path_, count_, capacity_, visited, nvisited);
    // The end keeps the walk's height: the path end is where the way leads, not a standing place.
    dtVcopy(target_, result);
    return true;
}

int NavCorridor::findCorners(float* verts, unsigned char* flags, dtPolyRef* polys, int max,
                             const dtNavMeshQuery& query) const {
    int n = 0;
    query.findStraightPath(pos_, target_, path_, count_, verts, flags, polys, &n, max);
    int skip = 0;
    while (skip < n && !(flags[skip] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) &&
           dtVdist2DSqr(&verts[skip * 3], pos_) <= kCornerReached * kCornerReached)
        ++skip;
    if (skip > 0) {
        n -= skip;
        std::memmove(flags, flags + skip, static_cast<size_t>(n));
        std::memmove(polys, polys + skip, sizeof(dtPolyRef) * static_cast<size_t>(n));
        std::memmove(verts, verts + skip * 3, sizeof(float) * 3 * static_cast<size_t>(n));
    }
    // Past a link off the mesh the corners are not this corridor's to give.
    for (int i = 0; i < n; ++i) {
        if (flags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) return i + 1;
    }
    return n;
}

void NavCorridor::optimizePathVisibility(const float* next, float range, const dtNavMeshQuery& query,
                                         const dtQueryFilter& filter) {
    float dist = dtVdist2D(pos_, next);
    if (dist < 0.01f || !count_) return;
    // A ray a little past the point, up to the range: open ground in tiled meshes shortcuts further.
    dist = std::min(dist + 0.01f, range);
    float delta[3], goal[3];
    dtVsub(delta, next, pos_);
    dtVmad(goal, pos_, delta, range / dist);
    dtPolyRef hit[kMaxShortcut];
    int nhit = 0;
    float t = 0.0f, normal[3];
    query.raycast(path_[0], pos_, goal, &filter, &t, normal, hit, &nhit, kMaxShortcut);
    if (nhit > 1 && t > 0.99f) count_ = dtMergeCorridorStartShortcut(path_, count_, capacity_, hit, nhit);
}

bool NavCorridor::optimizePathTopology(dtNavMeshQuery& query, const dtQueryFilter& filter) {
    if (count_ < 3) return false;
    dtPolyRef found[kMaxShortcut];
    int nfound = 0;
    query.initSlicedFindPath(path_[0], path_[count_ - 1], pos_, target_, &filter);
    query.updateSlicedFindPath(kTopologyIterations, nullptr);
    const dtStatus status = query.finalizeSlicedFindPathPartial(path_, count_, found, &nfound, kMaxShortcut);
    if (dtStatusFailed(status) || nfound <= 0) return false;
    count_ = dtMergeCorridorStartShortcut(path_, count_, capacity_, found, nfound);
    return true;
}

bool NavCorridor::isValid(int lookAhead, const dtNavMeshQuery& query, const dtQueryFilter& filter) const {
    const int n = std::min(count_, lookAhead);
    for (int i = 0; i < n; ++i) {
        if (!query.isValidPolyRef(path_[i], &filter)) return false;
    }
    return true;
}

void NavCorridor::trimInvalidPath(dtPolyRef safeRef, const float* safePos, const dtNavMeshQuery& query,
                                  const dtQueryFilter& filter) {
    int n = 0;
    while (n < count_ && query.isValidPolyRef(path_[n], &filter)) ++n;
    if (n == count_) return;
    if (n == 0) {
        dtVcopy(pos_, safePos);
        path_[0] = safeRef;
        count_ = 1;
    } else {
        count_ = n;
    }
    // The end is brought onto the last polygon kept.
    const float end[3] = {target_[0], target_[1], target_[2]};
    query.closestPointOnPolyBoundary(path_[count_ - 1], end, target_);
}

} // namespace eng::nav
