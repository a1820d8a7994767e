#pragma once
// The engine's navigation service: one navigation world for the running scene, and the
// navigation phase of the frame (after routines, before tweens). In that phase obstacles take
// their objects' placement, agents pick up objects moved by anything else, the world moves every
// enabled agent by the frame's scaled time, and each agent's object gets its new position and,
// when it moved, its heading (a turn about +Y only).
//
// The components talk to it: NavSurface builds the mesh, NavAgent and NavObstacle enrol here.
// Game code may use world() for queries (nearest point, paths).
#include "eng/core/CallbackList.h"
#include "eng/nav/NavWorld.h"

#include <vector>

namespace eng {

class GameObject;
class NavAgent;
class NavObstacle;
class NavSurface;

class Navigation {
public:
    // The largest crowd the game plays (a thousand recruits) and the stage's own friends and figures.
    static constexpr int32_t kMaxAgents = 1088;

    Navigation();
    ~Navigation();
    Navigation(const Navigation&) = delete;
    Navigation& operator=(const Navigation&) = delete;

    // The running engine's service, started on first use.
    static Navigation& get();
    // The service if it was started, else null (for components going away).
    static Navigation* tryGet();

    NavWorld& world() { return world_; }

    // The navigation phase; the frame hook calls it with the scaled frame time.
    void step(float dt);

    // Owner id of an object's agent and obstacle: they never affect each other.
    static int32_t ownerOf(const GameObject& object);

private:
    friend class NavAgent;
    friend class NavObstacle;
    friend class NavSurface;
    void enrol(NavAgent* a) { agents_.push_back(a); }
    void enrol(NavObstacle* o) { obstacles_.push_back(o); }
    void withdraw(NavAgent* a);
    void withdraw(NavObstacle* o);

    NavWorld world_;
    std::vector<NavAgent*> agents_;
    std::vector<NavObstacle*> obstacles_;
    const NavSurface* builtBy_ = nullptr; // the surface whose mesh is loaded
    Connection hook_;
};

} // namespace eng
