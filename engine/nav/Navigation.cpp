/*
 * Runs navigation as an engine service, stepping one crowd world per frame from an engine hook.
 * Each step pushes obstacle and agent changes into the world, advances it, then copies the
 * resulting positions and headings back to the transforms. Agents remember the last parameters
 * sent and the last position written, so the next step can tell what changed outside.
 */
#include "eng/nav/Navigation.h"

#include "eng/core/Engine.h"
#include "eng/nav/NavAgent.h"
#include "eng/nav/NavObstacle.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
NavCrowdSettings serviceSettings() {
    NavCrowdSettings s;
    s.maxAgents = Navigation::kMaxAgents;
    return s;
}
// Below this speed an agent keeps the heading it had.
constexpr float kTurnSpeed = 0.05f;
} // namespace

Navigation::Navigation() : world_(serviceSettings()) {
    hook_ = Engine::get().addHook(FrameStep::Navigation, [this] { step(Engine::get().deltaTime()); });
}

Navigation::~Navigation() {
    // The hook's callback captures this service, so it is cut before anything else is torn down.
    hook_.disconnect();
    // Components that outlive the service let go of it.
    for (NavAgent* a : agents_) a->id_ = {};
    for (NavObstacle* o : obstacles_) o->id_ = {};
}

Navigation& Navigation::get() { return Engine::get().ensureService<Navigation>(); }

Navigation* Navigation::tryGet() {
    Engine* e = Engine::tryGet();
    return e ? e->service<Navigation>() : nullptr;
}

// Adding one keeps slot 0 apart from an owner of zero: slot 0 gives 1, slot 4 gives 5.
int32_t Navigation::ownerOf(const GameObject& object) { return static_cast<int32_t>(object.slot() + 1); }

void Navigation::withdraw(NavAgent* a) { agents_.erase(std::remove(agents_.begin(), agents_.end(), a), agents_.end()); }

void Navigation::withdraw(NavObstacle* o) {
    obstacles_.erase(std::remove(obstacles_.begin(), obstacles_.end(), o), obstacles_.end());
}

void Navigation::step(float dt) {
    for (NavObstacle* o : obstacles_)
        if (o->isActiveAndEnabled()) o->sync(world_);

    for (NavAgent* a : agents_) {
        if (!a->isActiveAndEnabled() || !a->id_) continue;
        const NavAgentParams p = a->params();
        if (p.speed != a->sent_.speed || p.acceleration != a->sent_.acceleration || p.radius != a->sent_.radius ||
            p.height != a->sent_.height || p.stoppingDistance != a->sent_.stoppingDistance ||
            p.owner != a->sent_.owner) {
            world_.setAgentParams(a->id_, p);
            a->sent_ = p;
        }
        // Somebody else moved the object: the agent goes with it.
        if (a->wrote_) {
            // Compares squared distance, so shifts up to about 0.0001 units are ignored. Before
            // the first write-back there is no written position to compare with.
            const Vec3 now = a->transform().position();
            const Vec3 d = now - a->written_;
            if (glm::dot(d, d) > 1e-8f) world_.warpAgent(a->id_, now);
        }
    }

    // With a zero delta the crowd stands still, yet parameter changes and warps above still reach
    // it.
    if (dt > 0.0f) world_.update(dt);

    for (NavAgent* a : agents_) {
        if (!a->isActiveAndEnabled() || !a->id_ || !world_.agentOnMesh(a->id_)) continue;
        Transform& t = a->transform();
        t.setPosition(world_.agentPosition(a->id_));
        const Vec3 v = world_.agentVelocity(a->id_);
        if (a->updateRotation && std::sqrt(v.x * v.x + v.z * v.z) > kTurnSpeed)
            t.setEulerAngles(Vec3(0.0f, world_.agentYaw(a->id_), 0.0f));
        // Read back from the transform, so a difference between the value set and the value
        // reported doesn't count as an outside move.
        a->written_ = t.position();
        a->wrote_ = true;
    }
}

} // namespace eng
