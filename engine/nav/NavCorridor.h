#pragma once
// An agent's way over the mesh: the polygons from where it stands to where it goes, its position
// on the first and the path end on the last. The crowd keeps one per agent; the polygons live in
// one block the world owns (agents side by side), not in a heap block each.
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

namespace eng::nav {

class NavCorridor {
public:
    // Takes `capacity` polygons at `store` (owned by the caller, kept for the corridor's life).
    void attach(dtPolyRef* store, int capacity) {
        path_ = store;
        capacity_ = capacity;
        count_ = 0;
    }

    // A corridor of the one polygon `ref`, with position and path end at `pos`.
    void reset(dtPolyRef ref, const float* pos);
    // Takes a path found to `target`; the position stays.
    void setCorridor(const float* target, const dtPolyRef* polys, int count);

    // Moves the position over the surface towards `pos`, the polygons walked over joining the
    // front. An agent that stays in its first polygon (most of a crowd, most updates) is moved
    // without walking: only the height is looked up. False when the walk fails (position kept).
    bool movePosition(const float* pos, const dtNavMeshQuery& query, const dtQueryFilter& filter);
    // Moves the path end over the surface towards `pos`; false when that fails (end kept).
    bool moveTargetPosition(const float* pos, const dtNavMeshQuery& query, const dtQueryFilter& filter);
    // The next corners of the straight path, at most `max`; corners too near the position are left out.
    int findCorners(float* verts, unsigned char* flags, dtPolyRef* polys, int max, const dtNavMeshQuery& query) const;
    // Shortcuts the front of the way when `next` is in sight within `range`.
    void optimizePathVisibility(const float* next, float range, const dtNavMeshQuery& query,
                                const dtQueryFilter& filter);
    // Searches the first polygons again for a shorter way (a small, bounded search).
    bool optimizePathTopology(dtNavMeshQuery& query, const dtQueryFilter& filter);
    // Whether the first `lookAhead` polygons still exist and pass the filter.
    bool isValid(int lookAhead, const dtNavMeshQuery& query, const dtQueryFilter& filter) const;
    // Keeps the polygons up to the first that no longer exists; none left: the one `safeRef` at `safePos`.
    void trimInvalidPath(dtPolyRef safeRef, const float* safePos, const dtNavMeshQuery& query,
                         const dtQueryFilter& filter);

    const float* getPos() const { return pos_; }
    const float* getTarget() const { return target_; }
    dtPolyRef getFirstPoly() const { return count_ ? path_[0] : 0; }
    dtPolyRef getLastPoly() const { return count_ ? path_[count_ - 1] : 0; }
    const dtPolyRef* getPath() const { return path_; }
    int getPathCount() const { return count_; }

private:
    // The height of the first polygon under (x, z) of `p`, when `p` lies inside it.
    bool heightInFirst(const float* p, const dtNavMeshQuery& query, float& h);

    dtPolyRef* path_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
    float pos_[3] = {};
    float target_[3] = {};
    // The first polygon's surface, when it is level: a height look-up there is its height.
    // A polygon's reference names it until its tile is rebuilt (the rebuilt tile's polygons get
    // new references), so the reference alone keys this.
    dtPolyRef levelRef_ = 0;
    bool level_ = false;
    float levelY_ = 0.0f;
};

} // namespace eng::nav
