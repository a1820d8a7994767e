/*
 * Keeps the obstacles and cuts the resting ones out of the navigation mesh. The public calls just
 * record a volume with its footprint, or put a removed obstacle's hole aside for closing.
 * syncObstacles then measures speeds and rest times, sorts the enabled obstacles for the agents'
 * search and asks the tile cache to close or cut holes, while flushCarving rebuilds the tiles.
 * pushOut uses the same footprints to move agents clear.
 */
#include "engine/nav/NavWorldImpl.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace eng {

using namespace nav;

// A box with half sizes 3 and 4 gets a bound of 5, the circle through its corners. A cylinder
// takes its radius from x alone and keeps the default turn, so its z size and yaw have no effect.
Footprint nav::footprintOf(const NavVolume& v) {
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

// Push that moves a point of the given radius out of the footprint (zero when clear).
Vec3 nav::pushOut(const Footprint& f, const Vec3& p, float r, float preferX, float preferZ) {
    const float dx = p.x - f.cx, dz = p.z - f.cz;
    if (!f.box) {
        const float reach = f.radius + r;
        const float d2 = dx * dx + dz * dz;
        if (d2 >= reach * reach) return Vec3(0.0f);
        const float d = std::sqrt(d2);
        // At the centre there is no direction to push along, and dividing by d would blow up. The
        // preferred direction stands in, which resolveCollisions sets to the reverse of the
        // agent's velocity, or +X when that is zero too.
        if (d < 1e-4f) {
            const float l = std::sqrt(preferX * preferX + preferZ * preferZ);
            if (l < 1e-4f) return Vec3(reach, 0, 0);
            return Vec3(preferX / l * reach, 0, preferZ / l * reach);
        }
        // With a reach of 1.5 and the point 1 away, k is 0.5: half the offset again puts it on the
        // rim.
        const float k = (reach - d) / d;
        return Vec3(dx * k, 0, dz * k);
    }
    // Into the box's own frame, the inverse of boxCorner, so that its sides line up with the axes.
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
        // In a box of half sizes 2 and 1, a point at (1.5, 0) is 0.5 from the x face and 1 from
        // the z face, so it leaves by x. Adding r brings the whole circle out, not just its
        // centre.
        if (ex < ez) px = (lx >= 0 ? 1.0f : -1.0f) * (ex + r);
        else pz = (lz >= 0 ? 1.0f : -1.0f) * (ez + r);
    }
    return Vec3(f.c * px + f.s * pz, 0, -f.s * px + f.c * pz);
}

bool nav::volumesDiffer(const NavVolume& a, const NavVolume& b, float tolerance) {
    if (a.shape != b.shape) return true;
    const Vec3 dc = a.center - b.center, dh = a.halfExtents - b.halfExtents;
    if (glm::dot(dc, dc) > tolerance * tolerance) return true;
    if (std::fabs(dh.x) > tolerance || std::fabs(dh.y) > tolerance || std::fabs(dh.z) > tolerance) return true;
    if (a.shape == NavShape::Box) {
        const float reach = std::max(std::fabs(a.halfExtents.x), std::fabs(a.halfExtents.z));
        // A turn counts by how far it moves the end of the longer side: one degree at a half size
        // of 4 is about 0.07.
        const float turn = std::fabs(wrapAngle(a.yawDeg - b.yawDeg)) * kDeg2Rad;
        if (turn * reach > tolerance) return true;
    }
    return false;
}

// ----- obstacles -----
bool NavWorld::Impl::ownerActive(int32_t owner) const {
    // The binary search needs activeOwners sorted, as syncObstacles leaves it. Owner 0 means no
    // owner.
    return owner != 0 && std::binary_search(activeOwners.begin(), activeOwners.end(), owner);
}

bool NavWorld::Impl::flushCarving() {
    bool upToDate = false;
    int guard = 0;
    // One update call rebuilds at most one tile, so it is repeated until the cache has caught up;
    // guard bounds the loop.
    while (!upToDate && guard++ < 100000) {
        if (dtStatusFailed(tileCache->update(0.0f, navMesh.get(), &upToDate))) {
            Log::error("navigation mesh: rebuilding tiles around obstacles failed");
            return false;
        }
    }
    return true;
}

// Brings carved holes in line with the obstacles; true when the mesh changed.
bool NavWorld::Impl::syncObstacles(float dt) {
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
        // Compared with the volume at the last restart of the clock, not with the last sync, so a
        // slow creep adds up until it passes the tolerance.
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
    // findObstacles does a binary search on centre z; the index breaks ties so that the order is
    // fixed.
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
        // A stale hole makes want false, so a moved obstacle is uncarved now and cut again in a
        // later sync at the earliest. One owned by an active agent is not carved, or the agent
        // would stand in its own hole.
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
                // Grown by the agent's radius so that agents' centres keep clear, and down by its
                // height so that floor with too little headroom is cut too. An obstacle from 1 to
                // 3 with height 2 spans -1 to 3: half height 2, centre 1.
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

NavObstacleId NavWorld::addObstacle(const NavObstacleParams& params) {
    Impl& m = *impl_;
    const NavVolume& v = params.volume;
    // A NaN centre would break the ordering that the sort by z relies on.
    if (!finite(v.center) || !finite(v.halfExtents) || !std::isfinite(v.yawDeg)) {
        Log::error("navigation: obstacle at " + fmtVec(v.center) + " has a value that is not a finite number");
        return {};
    }
    const uint32_t slot = m.obstacleSlots.acquire();
    if (slot == Slots::kNoSlot) {
        Log::warning("navigation: no room for another obstacle (" + std::to_string(Slots::kMaxSlots) + " at most)");
        return {};
    }
    // Growing may move the records, so pointers and references to obstacles taken earlier no
    // longer hold.
    if (slot >= m.obstacles.size()) m.obstacles.emplace_back();
    Impl::Obstacle& o = m.obstacles[slot];
    o = Impl::Obstacle{};
    o.used = true;
    o.enabled = true;
    o.params = params;
    o.foot = footprintOf(params.volume);
    o.prevCenter = params.volume.center;
    o.restVolume = params.volume;
    o.stillTime = m.settings.carveStillTime; // a new obstacle carves at once
    ++m.obstaclesUsed;
    return NavObstacleId{m.obstacleSlots.idOf(slot)};
}

void NavWorld::removeObstacle(NavObstacleId id) {
    Impl::Obstacle* o = impl_->obstacle(id, "removeObstacle");
    if (!o) return;
    // The slot may be reused before the next sync, so the hole's handle is put aside for
    // syncObstacles to close.
    if (o->carved) impl_->pendingUncarve.push_back(o->carved);
    o->carved = 0;
    o->used = false;
    impl_->obstacleSlots.release(Slots::slotOf(id.value));
    --impl_->obstaclesUsed;
}

bool NavWorld::contains(NavObstacleId id) const { return impl_->obstacle(id) != nullptr; }

void NavWorld::setObstacleEnabled(NavObstacleId id, bool enabled) {
    Impl::Obstacle* o = impl_->obstacle(id, "setObstacleEnabled");
    if (o) o->enabled = enabled;
}

bool NavWorld::obstacleEnabled(NavObstacleId id) const {
    const Impl::Obstacle* o = impl_->obstacle(id, "obstacleEnabled");
    return o && o->enabled;
}

void NavWorld::setObstacleVolume(NavObstacleId id, const NavVolume& volume) {
    Impl::Obstacle* o = impl_->obstacle(id, "setObstacleVolume");
    if (!o || !finite(volume.center) || !finite(volume.halfExtents) || !std::isfinite(volume.yawDeg)) return;
    // An existing hole stays where it was until syncObstacles compares this volume with
    // carvedVolume.
    o->params.volume = volume;
    o->foot = footprintOf(volume);
}

const NavObstacleParams& NavWorld::obstacleParams(NavObstacleId id) const {
    static const NavObstacleParams none{};
    const Impl::Obstacle* o = impl_->obstacle(id, "obstacleParams");
    return o ? o->params : none;
}

int32_t NavWorld::obstacleCount() const { return impl_->obstaclesUsed; }
} // namespace eng
