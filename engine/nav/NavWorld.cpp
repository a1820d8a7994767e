/*
 * The navigation world's public calls on agents, mesh and settings, along with the helpers that
 * collect triangles. Calls turn an id into a record in Impl and read it or note a wish there, such
 * as a new destination or a need to be placed on the mesh; update is handed on to Impl, where
 * those wishes are carried out. An id that names nothing makes setters do nothing and getters
 * return a default.
 */
#include "engine/nav/NavWorldImpl.h"

#include "eng/nav/NavWorldAccess.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <string>

namespace eng {

using namespace nav;

std::string nav::fmtVec(const Vec3& v) {
    char text[96];
    // %g prints at most 13 characters for a double, as in -1.23457e-308, so three of them fit with
    // room to spare. NaN and infinity print as words, which the error messages rely on.
    std::snprintf(text, sizeof text, "(%g, %g, %g)", static_cast<double>(v.x), static_cast<double>(v.y),
                  static_cast<double>(v.z));
    return text;
}

void NavWorld::Impl::reportBadId(const char* kind, int32_t id, const Slots& slots, const char* what) {
    Log::error(std::string("navigation: ") + what + ": " + kind + " id " + std::to_string(id) + " " + slots.whyNot(id));
}

void NavGeometry::addTriangle(const Vec3& a, const Vec3& b, const Vec3& c) {
    const auto base = static_cast<int32_t>(vertices.size());
    vertices.push_back(a);
    vertices.push_back(b);
    vertices.push_back(c);
    indices.insert(indices.end(), {base, base + 1, base + 2});
}

void NavGeometry::addBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation) {
    const auto base = static_cast<int32_t>(vertices.size());
    // The bits of i choose the signs: bit 0 is x, bit 1 is y, bit 2 is z. Corner 6 is therefore
    // (-x, +y, +z), and the face table below counts on this numbering.
    for (int i = 0; i < 8; ++i) {
        const Vec3 local((i & 1) ? halfExtents.x : -halfExtents.x, (i & 2) ? halfExtents.y : -halfExtents.y,
                         (i & 4) ? halfExtents.z : -halfExtents.z);
        vertices.push_back(center + rotate(rotation, local));
    }
    // Top and sides; nothing stands on the underside, and leaving it out halves the voxel work.
    static constexpr int32_t faces[5][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& f : faces) {
        // Two triangles share the quad's first corner: the top face 2, 3, 7, 6 becomes 2, 3, 7 and
        // 2, 7, 6.
        indices.insert(indices.end(), {base + f[0], base + f[1], base + f[2], base + f[0], base + f[2], base + f[3]});
    }
}

NavWorld::Impl::Impl(const NavCrowdSettings& s) : settings(s) {
    // Keeps the library's allocator in the program (it is set up before anything is made).
    static_cast<void>(memoryInstalled());
    // Agents' neighbour lists store slots in 16 bits, so the count must stay below 65536. It is
    // fixed from here on, as the arrays below are sized by it.
    maxAgents = std::clamp(s.maxAgents, 1, 65000);
    settings.maxAgents = maxAgents;
    agentSlots.reserveSlots(static_cast<uint32_t>(maxAgents));
    agents = std::make_unique<Agent[]>(static_cast<size_t>(maxAgents));
    corridorPolys = std::make_unique<dtPolyRef[]>(static_cast<size_t>(maxAgents) * kMaxCorridor);
    // The corridors share one block, 64 polygons each, so agent 2 starts at entry 128.
    for (int i = 0; i < maxAgents; ++i)
        agents[i].corridor.attach(&corridorPolys[static_cast<size_t>(i) * kMaxCorridor], kMaxCorridor);
    avoidance.reset(dtAllocObstacleAvoidanceQuery());
    // Room for 6 + 8 = 14 circles and 8 + 4 * 8 = 40 segments, four for each nearby obstacle and
    // eight besides.
    avoidance->init(kMaxNeighbours + kMaxAgentObstacles, 8 + 4 * kMaxAgentObstacles);
    grid.items.reserve(static_cast<size_t>(maxAgents));
    grid.itemCell.reserve(static_cast<size_t>(maxAgents));
    grid.cellStart.reserve(static_cast<size_t>(decltype(grid)::kMaxCells) + 1); // a crowd spreading out never grows it
    active.reserve(static_cast<size_t>(maxAgents));
    dots.assign(static_cast<size_t>(maxAgents), Dot{});
    activeOwners.reserve(static_cast<size_t>(maxAgents));
    pathQueue.assign(static_cast<size_t>(maxAgents), 0);
    // WalkFlags gives this flag to walkable polygons and 0 to the others, so searches pass over
    // walkable ground only.
    filter.setIncludeFlags(kWalkFlag);
    filter.setExcludeFlags(0);
    // Needs maxAgents set already, since it may make the boundaries array of that size.
    clampSettings();
}

// ----- NavWorld -----

NavWorld::NavWorld(const NavCrowdSettings& settings) : impl_(std::make_unique<Impl>(settings)) {}
// Defined where Impl is a complete type, which the unique_ptr needs to delete it.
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
    // Puts maxAgents back to the size the world was made with: asking for 500 in a world of 100
    // leaves 100.
    impl_->clampSettings();
}
const NavCrowdSettings& NavWorld::crowdSettings() const { return impl_->settings; }

NavAgentId NavWorld::addAgent(const Vec3& position, const NavAgentParams& params) {
    Impl& m = *impl_;
    // Must come before the slot search below, which would loop forever with every slot taken.
    if (m.agentsUsed >= m.maxAgents) {
        Log::warning("navigation: no room for another agent (" + std::to_string(m.maxAgents) + " at most)");
        return {};
    }
    if (!finite(position)) {
        Log::error("navigation: agent position " + fmtVec(position) + " is not a finite number");
        return {};
    }
    // Slots are handed out in a ring, so a freed one is not reused straight away. With 4 slots, a
    // hint of 3 and slot 3 taken, the agent gets slot 0 and the hint becomes 1.
    int slot = m.freeAgentHint;
    while (m.agentSlots.taken(static_cast<uint32_t>(slot))) slot = (slot + 1) % m.maxAgents;
    m.freeAgentHint = (slot + 1) % m.maxAgents;
    m.agentSlots.acquireAt(static_cast<uint32_t>(slot));
    Impl::Agent& a = m.agents[slot];
    // No polygon is known yet; needsSnap asks for the agent to be placed on the mesh later.
    a.corridor.reset(0, fp(position));
    m.resetBoundary(a);
    a.used = true;
    a.enabled = true;
    a.pos = position;
    a.vel = a.dvel = a.nvel = a.disp = a.avoidOffset = Vec3(0.0f);
    a.yaw = 0.0f;
    a.onMesh = false;
    a.needsSnap = true;
    a.hasDest = a.destDirty = a.pathPending = a.hasPath = a.partial = false;
    a.arrived = true;
    a.replanDelay = 0.0f;
    // Starts agents at different points of the interval, in steps of 0.03125: slot 4 begins at
    // 0.125. Agents added together then do not all come due at once.
    a.topologyTime = static_cast<float>(slot % 16) * (kTopologyInterval / 16.0f);
    a.nneis = a.nobs = a.ncorners = 0;
    ++m.agentsUsed;
    m.crowdChanged = true;
    const NavAgentId id{m.agentSlots.idOf(static_cast<uint32_t>(slot))};
    // Goes through the id so that new agents get the same clean-up of values as later changes.
    setAgentParams(id, params);
    return id;
}

void NavWorld::removeAgent(NavAgentId id) {
    Impl::Agent* a = impl_->agent(id, "removeAgent");
    if (!a) return;
    a->used = false;
    a->pathPending = false;
    impl_->agentSlots.release(Slots::slotOf(id.value));
    --impl_->agentsUsed;
    impl_->crowdChanged = true;
}

bool NavWorld::contains(NavAgentId id) const { return impl_->agent(id) != nullptr; }
int32_t NavWorld::agentCount() const { return impl_->agentsUsed; }

void NavWorld::setAgentParams(NavAgentId id, const NavAgentParams& params) {
    Impl::Agent* a = impl_->agent(id, "setAgentParams");
    if (!a) return;
    NavAgentParams p = params;
    // The finite test comes first because std::max would hand a NaN back. A radius of -1 becomes
    // 0.01, while a NaN or infinite one becomes 0.3.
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
    const Impl::Agent* a = impl_->agent(id, "agentParams");
    return a ? a->params : none;
}

void NavWorld::setAgentEnabled(NavAgentId id, bool enabled) {
    Impl::Agent* a = impl_->agent(id, "setAgentEnabled");
    // Setting the same state again must not stop the agent or throw away its path.
    if (!a || a->enabled == enabled) return;
    a->enabled = enabled;
    impl_->crowdChanged = true;
    a->vel = a->dvel = a->nvel = a->avoidOffset = Vec3(0.0f);
    a->pathPending = false;
    // The mesh may have changed meanwhile, so the agent is placed afresh and its old path dropped.
    // The destination is kept.
    if (enabled) {
        a->needsSnap = true;
        a->hasPath = false;
    }
}

bool NavWorld::agentEnabled(NavAgentId id) const {
    const Impl::Agent* a = impl_->agent(id, "agentEnabled");
    return a && a->enabled;
}

void NavWorld::setDestination(NavAgentId id, const Vec3& destination) {
    Impl::Agent* a = impl_->agent(id, "setDestination");
    if (!a || !finite(destination)) return;
    // The same point given again, even every frame, does not mark the destination dirty.
    if (a->hasDest && a->dest == destination) return;
    // Only a first destination clears the flag; changing an existing one leaves it as it was.
    if (!a->hasDest) a->arrived = false;
    a->hasDest = true;
    a->dest = destination;
    a->destDirty = true;
}

void NavWorld::clearDestination(NavAgentId id) {
    Impl::Agent* a = impl_->agent(id, "clearDestination");
    if (!a) return;
    a->hasDest = false;
    a->destDirty = false;
    a->partial = false;
}

bool NavWorld::hasDestination(NavAgentId id) const {
    const Impl::Agent* a = impl_->agent(id, "hasDestination");
    return a && a->hasDest;
}

void NavWorld::warpAgent(NavAgentId id, const Vec3& position) {
    Impl::Agent* a = impl_->agent(id, "warpAgent");
    if (!a || !finite(position)) return;
    a->pos = position;
    a->vel = a->dvel = a->nvel = a->avoidOffset = Vec3(0.0f);
    a->needsSnap = true;
    impl_->crowdChanged = true;
    // The path began at the old place. The destination stays, and with one set agentArrived is
    // false until there is a path again.
    a->hasPath = false;
}

Vec3 NavWorld::agentPosition(NavAgentId id) const {
    const Impl::Agent* a = impl_->agent(id, "agentPosition");
    // An unknown id looks like an agent at the origin; contains tells them apart.
    return a ? a->pos : Vec3(0.0f);
}

Vec3 NavWorld::agentVelocity(NavAgentId id) const {
    const Impl::Agent* a = impl_->agent(id, "agentVelocity");
    return a && a->enabled ? a->vel : Vec3(0.0f);
}

float NavWorld::agentYaw(NavAgentId id) const {
    const Impl::Agent* a = impl_->agent(id, "agentYaw");
    return a ? a->yaw : 0.0f;
}

bool NavWorld::agentOnMesh(NavAgentId id) const {
    const Impl::Agent* a = impl_->agent(id, "agentOnMesh");
    // While a snap is due, onMesh may still speak of the place before a warp.
    return a && a->onMesh && !a->needsSnap;
}

bool NavWorld::agentArrived(NavAgentId id) const {
    const Impl::Agent* a = impl_->agent(id, "agentArrived");
    // Having nowhere to go counts as arrived, and so does an unknown id, so a caller waiting on it
    // is not held up.
    if (!a || !a->hasDest) return true;
    // The end of a partial path is not the destination, and a pending search may still change the
    // way.
    return a->hasPath && a->arrived && !a->partial && !a->pathPending;
}

bool NavWorld::agentPathPartial(NavAgentId id) const {
    const Impl::Agent* a = impl_->agent(id, "agentPathPartial");
    return a && a->hasDest && a->partial;
}

void NavWorld::update(float dt) { impl_->update(dt); }

// The world keeps ownership: the pointer is null without a mesh and dangles once the mesh is
// dropped.
dtNavMesh* NavWorldAccess::navMesh(NavWorld& world) { return world.impl_->navMesh.get(); }
} // namespace eng
