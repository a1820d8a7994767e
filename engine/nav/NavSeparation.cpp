/*
 * Gives an agent short lists of the nearest agents and obstacles, kept nearest first in fixed
 * arrays in its own record, where resolveCollisions reads them. Agents come from the grid and
 * obstacles from liveObstacles, so the grid must be built and syncObstacles run beforehand.
 */
#include "engine/nav/NavWorldImpl.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace eng {

using namespace nav;

// The nearest agents within range, looked for ring by ring around the agent's cell until no
// farther ring can hold a nearer one.
void NavWorld::Impl::findNeighbours(Agent& a, int self) {
    a.nneis = 0;
    const int maxN = settings.maxNeighbours;
    if (maxN == 0) return;
    const float range = a.params.radius * settings.neighbourRangeRadii;
    const int cx = grid.cellX(a.pos.x), cz = grid.cellZ(a.pos.z);
    // A neighbour counts when its edge is in range, so the largest radius is added. Range 2.4,
    // largest radius 0.5 and cells of 1 give 3 rings.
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
        // In a full list the shift starts at the last entry, which drops the farthest agent.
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
        // The agent may stand at the very edge of its cell, so after ring r an unseen agent can be
        // as near as r cells, not r + 1.
        const float clear = static_cast<float>(r) * grid.cell;
        if (a.nneis == maxN && a.neiDist[maxN - 1] <= clear * clear) break;
    }
}

void NavWorld::Impl::findObstacles(Agent& a) {
    a.nobs = 0;
    if (liveObstacles.empty()) return;
    const float range = a.params.radius * settings.neighbourRangeRadii;
    // The list is sorted by centre, so the window is widened by the largest bound to catch a big
    // obstacle centred outside the range.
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
        // Ranked by distance to the bounding circle, negative inside it: a centre 5 away with
        // bound 4 scores 1 and goes before a centre 3 away with bound 0.5, which scores 2.5.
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
} // namespace eng
