/*
 * Advances the crowd over the navigation mesh, one fixed sequence of passes per update. Agents are
 * first placed on the mesh or checked against its latest generation, and those standing on it form
 * the active list that the later passes share. Targets and a budgeted queue of path searches then
 * shape each agent's corridor. Steering turns the corridor into a wanted velocity (dvel),
 * avoidance turns that into a chosen one (nvel), and integration moves the real velocity (vel)
 * towards it. Finally the positions are brought back onto the surface through the corridor.
 */
#include "engine/nav/NavWorldImpl.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace eng {

using namespace nav;

// The adaptive sampler tries a centre sample plus divisions times rings in each depth pass. High
// therefore costs up to (7 x 3 + 1) x 3 = 66 samples an agent, the cheaper setting (7 x 1 + 1) x 2
// = 16. The horizon is also the look-ahead time that needsAvoidance tests with.
dtObstacleAvoidanceParams nav::avoidanceParams(NavAvoidance quality) {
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

// ----- agents -----
bool NavWorld::Impl::placeOnMesh(Agent& a) {
    dtPolyRef ref = 0;
    Vec3 p;
    // On failure needsSnap stays up, so update tries again through snap each time. On success only
    // the position and corridor are set; raising onMesh is left to the caller.
    if (!nearest(a.pos, kSnapHalfExtents, ref, p)) {
        a.onMesh = false;
        a.needsSnap = true;
        return false;
    }
    a.pos = p;
    a.corridor.reset(ref, fp(p));
    return true;
}

// Motion, corners and path all belong to the old place, so they are dropped before the agent is
// put down. With hasPath false, handleTarget builds a new corridor if there is a destination.
void NavWorld::Impl::snap(Agent& a) {
    a.vel = a.dvel = a.nvel = Vec3(0.0f);
    resetBoundary(a);
    a.ncorners = 0;
    a.hasPath = false;
    a.meshGen = meshGen;
    if (!placeOnMesh(a)) return;
    a.onMesh = true;
    a.needsSnap = false;
    // A new member of the active set makes update rebuild the neighbour lists of all active agents
    // at once.
    crowdChanged = true;
    if (a.hasDest) a.destDirty = true;
}

void NavWorld::Impl::enqueuePath(int slot) {
    Agent& a = agents[slot];
    // The flag keeps a slot from being queued again while it waits. The queue is a ring of
    // maxAgents entries: with head 6, count 3 and room for 8, the new entry goes to index (6 + 3)
    // % 8 = 1.
    if (a.pathPending) return;
    a.pathPending = true;
    pathQueue[static_cast<size_t>((pathHead + pathCount) % maxAgents)] = slot;
    ++pathCount;
}

void NavWorld::Impl::revalidate(Agent& a, int slot) {
    a.meshGen = meshGen;
    resetBoundary(a);
    const dtPolyRef first = a.corridor.getFirstPoly();
    // The polygon underfoot is gone, so nothing of the corridor can be kept. Clearing hasPath
    // makes handleTarget start over from the new polygon.
    if (!first || !query->isValidPolyRef(first, &filter)) {
        if (placeOnMesh(a)) a.hasPath = false;
    } else if (!a.corridor.isValid(a.corridor.getPathCount(), *query, filter)) {
        // The way runs through rebuilt tiles: keep the part still valid and search again.
        a.corridor.trimInvalidPath(first, fp(a.pos), *query, filter);
        // The trimmed corridor stays in use while the search waits in the queue, so the agent
        // keeps walking along the part that is left.
        if (a.hasDest) {
            a.destDirty = true;
            enqueuePath(slot);
        }
    }
}

void NavWorld::Impl::planPath(Agent& a) {
    a.pathPending = false;
    a.destDirty = false;
    dtPolyRef endRef = 0;
    Vec3 endPos;
    // The search box grows with the agent: a radius of 0.5 gives the minimum half width of 2, a
    // radius of 1 gives 4. A height of 2 reaches 6 up and down.
    const float half[3] = {std::max(2.0f, a.params.radius * 4.0f), a.params.height * 2.0f + 2.0f,
                           std::max(2.0f, a.params.radius * 4.0f)};
    dtPolyRef path[kMaxCorridor];
    int npath = 0;
    const dtPolyRef startRef = a.corridor.getFirstPoly();
    if (!nearest(a.dest, half, endRef, endPos) ||
        dtStatusFailed(
            query->findPath(startRef, endRef, a.corridor.getPos(), fp(endPos), &filter, path, &npath, kMaxCorridor)) ||
        npath == 0) {
        // No way was found, so the corridor shrinks to the agent's own polygon with its end at the
        // agent's feet. hasPath is still set, because otherwise handleTarget would queue another
        // search in the next update.
        a.corridor.reset(startRef, fp(a.pos));
        a.hasPath = true; // an empty path: stand still
        a.partial = true;
        a.replanDelay = kPartialReplanDelay;
        return;
    }
    // findPath can succeed without reaching the goal; its last polygon then differs from the one
    // asked for. The path end is moved onto that last polygon, since a corridor's end has to lie
    // on its final polygon.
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

void NavWorld::Impl::handleTarget(Agent& a, int slot, float dt) {
    // Counts down before the early returns, so the wait after a partial path also runs out while
    // the agent has nothing to do.
    a.replanDelay = std::max(0.0f, a.replanDelay - dt);
    if (!a.hasDest) return;
    if (!a.hasPath) {
        // Until the search is done, head straight for the destination over the surface.
        a.corridor.reset(a.corridor.getFirstPoly(), fp(a.pos));
        a.corridor.moveTargetPosition(fp(a.dest), *query, filter);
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
    // The height test keeps a destination on another floor from passing as the same spot merely
    // because it lies straight above or below the path end.
    if (!a.partial && distSqrXZ(a.dest, target) <= retarget * retarget &&
        std::fabs(a.dest.y - target.y) < a.params.height) {
        a.destDirty = false;
        return;
    }
    if (a.partial) {
        // destDirty stays set here, so the request is looked at again each update until the delay
        // has run out and planPath clears it.
        if (a.replanDelay <= 0.0f) enqueuePath(slot);
        return;
    }
    // While a search is queued the current corridor still follows the destination.
    // Stretch the path end over the surface; a blocked or long move needs a fresh search.
    const bool moved = a.corridor.moveTargetPosition(fp(a.dest), *query, filter);
    // The surface walk stops at walls, so a gap left between the new end and the destination shows
    // that stretching was not enough. Clearing destDirty below loses nothing, since planPath reads
    // the destination at the time it runs.
    const float* nt = a.corridor.getTarget();
    if (!moved || distSqrXZ(a.dest, Vec3(nt[0], nt[1], nt[2])) > kRetargetTolerance * kRetargetTolerance)
        enqueuePath(slot);
    a.destDirty = false;
}

void NavWorld::Impl::processPathQueue() {
    int budget = settings.maxPathSearchesPerUpdate;
    while (budget > 0 && pathCount > 0) {
        const int slot = pathQueue[static_cast<size_t>(pathHead)];
        pathHead = (pathHead + 1) % maxAgents;
        --pathCount;
        Agent& a = agents[slot];
        // Dropped entries cost no budget; only real searches count. An agent that went to sleep,
        // left the mesh or lost its destination has its flag cleared so that it can be queued
        // again later.
        if (!a.used || !a.pathPending) continue;
        if (!a.enabled || !a.onMesh || !a.hasDest) {
            a.pathPending = false;
            continue;
        }
        planPath(a);
        --budget;
    }
}

void NavWorld::Impl::steer(Agent& a, int slot, float dt) {
    // Standing still is the default: each early return below leaves the wanted velocity at zero.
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
    // The first polygon, last polygon and count serve as a cheap key for the corridor, compared
    // instead of the whole polygon list.
    const bool samePolys = a.cornerFirst == a.corridor.getFirstPoly() && a.cornerLast == a.corridor.getLastPoly() &&
                           a.cornerPathCount == a.corridor.getPathCount();
    // Adding the slot to the frame spreads the work. With a stagger interval of 4 the period is 8,
    // so slot 3 refreshes on frames 5, 13 and 21.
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
        a.ncorners =
            a.corridor.findCorners(a.cornerVerts, a.cornerFlags, a.cornerPolys, kMaxCorners, *query);
        a.cornerFirst = a.corridor.getFirstPoly();
        a.cornerLast = a.corridor.getLastPoly();
        a.cornerPathCount = a.corridor.getPathCount();
        dtVcopy(a.cornerTarget, target);
    }
    // Zero turns the shortcut ray off. A shortcut that changes the polygon count makes samePolys
    // fail in the next update, which fetches new corners; this update goes on with the ones it
    // has.
    const int interval = settings.pathOptimiseInterval;
    if (interval > 0 && a.ncorners > 1 &&
        static_cast<int>((frame + static_cast<uint64_t>(slot)) % static_cast<uint64_t>(interval)) == 0) {
        const float* next = &a.cornerVerts[std::min(1, a.ncorners - 1) * 3];
        a.corridor.optimizePathVisibility(next, a.params.radius * 30.0f, *query, filter);
    }
    if (a.ncorners == 0) {
        a.arrived = true;
        return;
    }
    const bool endVisible = (a.cornerFlags[a.ncorners - 1] & DT_STRAIGHTPATH_END) != 0;
    const float* endCorner = &a.cornerVerts[(a.ncorners - 1) * 3];
    // While the end is not among the known corners the remaining distance is unlimited, so the
    // agent can neither arrive nor brake at an ordinary corner.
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
        // The root is the speed from which constant braking ends at rest: acceleration 8 and 1
        // unit left allow 4. The last term prevents overshooting in one step: 0.1 left with a step
        // of 0.05 allows at most 2.
        speed = std::min({speed, std::sqrt(2.0f * std::max(a.params.acceleration, 0.01f) * rem), rem / dt});
    }
    a.dvel = Vec3(dir[0] / dl * speed, 0.0f, dir[2] / dl * speed);

    if (settings.separationWeight > 0.0f && a.nneis > 0 && speed > 0.0f) {
        Vec3 disp(0.0f);
        float w = 0.0f;
        for (int k = 0; k < a.nneis; ++k) {
            const Agent& b = agents[a.neis[k]];
            // The push starts at twice the touching distance and grows with the square of
            // closeness. Two radii of 0.5 give a range of 2; at distance 1 the weight is 0.25 of
            // the setting.
            const float sep = (a.params.radius + b.params.radius) * 2.0f;
            const float dx = a.pos.x - b.pos.x, dz = a.pos.z - b.pos.z;
            const float d2 = dx * dx + dz * dz;
            // Agents on the same spot have no direction between them, and dividing by the distance
            // would blow up.
            if (d2 < 1e-5f || d2 > sep * sep) continue;
            const float d = std::sqrt(d2);
            const float k1 = 1.0f - d / sep;
            const float weight = settings.separationWeight * k1 * k1;
            disp.x += dx * (weight / d);
            disp.z += dz * (weight / d);
            w += 1.0f;
        }
        if (w > 0.0f) {
            // The push is averaged over the neighbours in range and the sum is clamped, so
            // separation turns the agent without making it faster than the braking limit above.
            a.dvel += disp * (speed / w);
            a.dvel = clampLengthXZ(a.dvel, speed);
        }
    }
}

// A crowd heading for one spot cannot all stand within the stopping distance: an agent that
// touches one already standing nearer the same destination stops too, instead of pushing.
bool NavWorld::Impl::queuesBehindArrived(const Agent& a) const {
    const float same = a.params.radius * 4.0f + settings.retargetDistance;
    const float myDist = distSqrXZ(a.pos, a.dest);
    for (int k = 0; k < a.nneis; ++k) {
        const Agent& b = agents[a.neis[k]];
        // An agent standing at the end of a partial path is not counted, as it has stopped short
        // of the destination and others should not queue behind it.
        if (!b.arrived || !b.hasDest || b.partial) continue;
        if (distSqrXZ(a.dest, b.dest) > same * same) continue;
        const float contact = a.params.radius + b.params.radius + kContactMargin;
        if (distSqrXZ(a.pos, b.pos) > contact * contact) continue;
        // Only a neighbour strictly nearer the destination can stop this agent, so a queue builds
        // outwards from one that has arrived.
        if (distSqrXZ(b.pos, a.dest) < myDist) return true;
    }
    return false;
}

// Sampling is only worth it when something is on a collision course with the wanted velocity.
bool NavWorld::Impl::needsAvoidance(const Agent& a, float horizon) const {
    if (settings.avoidance == NavAvoidance::High && boundaries[slotOf(a)].getSegmentCount() > 0) return true;
    for (int k = 0; k < a.nneis; ++k) {
        const Agent& b = agents[a.neis[k]];
        if (meetsWithin(b.pos.x - a.pos.x, b.pos.z - a.pos.z, a.dvel.x - b.vel.x, a.dvel.z - b.vel.z,
                        a.params.radius + b.params.radius, horizon))
            return true;
    }
    for (int k = 0; k < a.nobs; ++k) {
        const Obstacle& o = obstacles[a.obs[k]];
        // Boxes are tested here by their bounding circle, which is coarser than the four sides
        // that sampleAvoidance uses.
        if (meetsWithin(o.foot.cx - a.pos.x, o.foot.cz - a.pos.z, a.dvel.x - o.vel.x, a.dvel.z - o.vel.z,
                        a.params.radius + o.foot.bound, horizon))
            return true;
    }
    return false;
}

void NavWorld::Impl::sampleAvoidance(Agent& a, const dtObstacleAvoidanceParams& params) {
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
        // The library treats segments as thin lines, so the box is widened by the agent's radius
        // on each side to keep its body clear and not just its centre.
        const float r = a.params.radius;
        const Vec3 p0 = boxCorner(f, -f.hx - r, -f.hz - r, a.pos.y), p1 = boxCorner(f, f.hx + r, -f.hz - r, a.pos.y);
        const Vec3 p2 = boxCorner(f, f.hx + r, f.hz + r, a.pos.y), p3 = boxCorner(f, -f.hx - r, f.hz + r, a.pos.y);
        q.addSegment(fp(p0), fp(p1));
        q.addSegment(fp(p1), fp(p2));
        q.addSegment(fp(p2), fp(p3));
        q.addSegment(fp(p3), fp(p0));
    }
    if (settings.avoidance == NavAvoidance::High) {
        const dtLocalBoundary& boundary = boundaries[slotOf(a)];
        for (int k = 0; k < boundary.getSegmentCount(); ++k) {
            const float* s = boundary.getSegment(k);
            if (dtTriArea2D(fp(a.pos), s, s + 3) < 0.0f) continue; // facing away
            q.addSegment(s, s + 3);
        }
    }
    Vec3 out(0.0f);
    q.sampleVelocityAdaptive(fp(a.pos), a.params.radius, a.params.speed, fp(a.vel), fp(a.dvel), fp(out), &params);
    out.y = 0.0f;
    a.nvel = out;
    // The offset is kept so that later updates without sampling budget can bend the new wanted
    // velocity in the same way.
    a.avoidOffset = out - a.dvel;
}

void NavWorld::Impl::avoid(float dt) {
    const int n = static_cast<int>(active.size());
    // Returning on an empty list also keeps the modulo by n below from dividing by zero.
    if (settings.avoidance == NavAvoidance::None || n == 0) {
        for (int slot : active) agents[slot].nvel = agents[slot].dvel;
        return;
    }
    const dtObstacleAvoidanceParams params = avoidanceParams(settings.avoidance);
    if (settings.avoidance == NavAvoidance::High) {
        for (int slot : active) {
            Agent& a = agents[slot];
            const float range = a.params.radius * settings.neighbourRangeRadii;
            dtLocalBoundary& boundary = boundaries[slot];
            const float* c = boundary.getCenter(); // far away after a reset
            // The nearby walls are gathered again once the agent has moved a quarter of the range,
            // 1 unit for a range of 4, or when a polygon they came from is no longer valid.
            if (dtVdist2DSqr(fp(a.pos), c) > (range * 0.25f) * (range * 0.25f) ||
                !boundary.isValid(query.get(), &filter)) {
                boundary.update(a.corridor.getFirstPoly(), fp(a.pos), range, query.get(), &filter);
            }
        }
    }
    int budget = settings.fullAvoidanceAgents;
    // Sampling goes round the crowd in turns. With 5 agents that all need it, a budget of 2 and
    // the cursor at 4, agents 4 and 0 are sampled and the next update starts at 1. The modulo
    // covers a list that has shrunk since.
    const int start = avoidCursor % n;
    int lastServed = -1;
    for (int k = 0; k < n; ++k) {
        const int idx = (start + k) % n;
        Agent& a = agents[active[static_cast<size_t>(idx)]];
        if (lenXZ(a.dvel) < 1e-4f || !needsAvoidance(a, params.horizTime)) {
            a.nvel = a.dvel;
            // Clearing the offset keeps an old swerve from being applied again when the agent next
            // needs avoidance but gets no budget.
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

void NavWorld::Impl::integrate(float dt) {
    for (int slot : active) {
        Agent& a = agents[slot];
        Vec3 dv = a.nvel - a.vel;
        dv.y = 0.0f;
        // Limits the change of velocity, not the speed: acceleration 8 and a step of 0.05 allow a
        // change of 0.4, whatever its direction. Speeds too small to matter become exactly zero,
        // which stops slow creeping.
        const float maxDelta = a.params.acceleration * dt;
        const float l = lenXZ(dv);
        if (l > maxDelta && l > 0.0f) dv *= maxDelta / l;
        a.vel += dv;
        if (lenXZ(a.vel) > 1e-4f) a.pos += a.vel * dt;
        else a.vel = Vec3(0.0f);
    }
}

void NavWorld::Impl::moveOnMesh() {
    for (int slot : active) {
        Agent& a = agents[slot];
        const float* cp = a.corridor.getPos();
        // Agents that did not move skip the surface walk.
        if (dtVdist2DSqr(cp, fp(a.pos)) > 1e-10f) {
            a.corridor.movePosition(fp(a.pos), *query, filter);
        }
        // The corridor has the last word on position. If the walk was blocked or failed, the agent
        // is set back to where the corridor stands and so never ends up off the surface.
        const float* np = a.corridor.getPos();
        a.pos = Vec3(np[0], np[1], np[2]);
        // Below this speed the direction is mostly noise, so the agent keeps its facing. Zero
        // degrees looks along +z and 90 along +x.
        if (lenXZ(a.vel) > 0.05f) a.yaw = std::atan2(a.vel.x, a.vel.z) * kRad2Deg;
    }
}

void NavWorld::Impl::optimiseTopology(float dt) {
    // At most one agent per update tidies its path; each gets a turn every half second.
    const int n = static_cast<int>(active.size());
    for (int slot : active) agents[slot].topologyTime += dt;
    for (int k = 0; k < n; ++k) {
        const int idx = (topologyCursor + k) % n;
        Agent& a = agents[active[static_cast<size_t>(idx)]];
        // Skipped agents keep their accumulated time, so they are due at once when they start
        // walking again.
        if (a.topologyTime < kTopologyInterval || !a.hasPath || !a.hasDest || a.arrived) continue;
        a.topologyTime = 0.0f;
        a.corridor.optimizePathTopology(*query, filter);
        topologyCursor = (idx + 1) % n;
        return;
    }
}

void NavWorld::Impl::update(float dt) {
    // The first test is written as a negation so that NaN is rejected too; infinity needs the
    // second.
    if (!(dt > 0.0f) || !std::isfinite(dt)) return;
    ++frame;
    // Obstacles come first because they can change the mesh. Raising meshGen then sends each
    // enabled agent through snap or revalidate before its corridor is used.
    const bool meshChanged = syncObstacles(dt);
    if (meshChanged) ++meshGen;
    if (!navMesh) return;

    active.clear();
    for (int i = 0; i < maxAgents; ++i) {
        Agent& a = agents[i];
        if (!a.used || !a.enabled) continue;
        if (a.needsSnap) snap(a);
        else if (a.meshGen != meshGen) revalidate(a, i);
        if (a.onMesh) active.push_back(i);
    }
    for (int slot : active) handleTarget(agents[slot], slot, dt);
    // Runs after all targets are handled, so a search asked for in this update can still be done
    // in it.
    processPathQueue();

    maxAgentRadius = 0.0f;
    for (int slot : active) maxAgentRadius = std::max(maxAgentRadius, agents[slot].params.radius);
    // Built before the neighbour search, from the positions the agents have now.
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
    // The whole crowd is steered before any avoidance, because sampling reads the neighbours'
    // wanted velocities. Integration waits until avoidance is done, so that all agents are judged
    // by velocities from the same moment.
    for (int slot : active) steer(agents[slot], slot, dt);
    avoid(dt);
    integrate(dt);
    resolveCollisions();
    moveOnMesh();
}
} // namespace eng
