/*
 * Builds the shared navigation world's mesh from a surface component's boxes and the enabled
 * NavGround components found through its object. Enabling the component or calling its reflected
 * method leads to buildNavMesh, which passes on the crowd settings, gathers the geometry and
 * builds. The builder is remembered in Navigation, so that destroying a surface clears the world
 * only if that surface made the current mesh.
 */
#include "eng/nav/NavSurface.h"

#include "eng/core/Log.h"
#include "eng/nav/Navigation.h"

#include <cmath>

namespace eng {

RS_ENUM(NavAvoidance, {{"none", 0}, {"low", 1}, {"high", 2}});

RS_RECORD(NavBox) {
    r.field("center", &NavBox::center);
    r.field("size", &NavBox::size);
    r.field("rotation", &NavBox::rotation);
}

RS_COMPONENT(NavGround) {
    t.field("center", &NavGround::center);
    t.field("size", &NavGround::size);
}

RS_COMPONENT(NavSurface) {
    t.field("cellSize", &NavSurface::cellSize);
    t.field("cellHeight", &NavSurface::cellHeight);
    t.field("agentRadius", &NavSurface::agentRadius);
    t.field("agentHeight", &NavSurface::agentHeight);
    t.field("maxClimb", &NavSurface::maxClimb);
    t.field("maxSlope", &NavSurface::maxSlope);
    t.field("tileSize", &NavSurface::tileSize);
    t.field("avoidance", &NavSurface::avoidance);
    t.field("fullAvoidanceAgents", &NavSurface::fullAvoidanceAgents);
    t.field("boxes", &NavSurface::boxes);
    t.field("buildOnEnable", &NavSurface::buildOnEnable);
    // The reflected name runs rebuild, the wrapper that drops the bool result.
    t.method("buildNavMesh", &NavSurface::rebuild);
}

namespace {
// A box given in an object's frame, placed in the world by that object's transform.
void addWorldBox(NavGeometry& g, const Transform& t, const Vec3& center, const Vec3& size, const Quat& turn) {
    // Sizes are full lengths: size 4 under scale -2 gives a half size of 4. Without abs, one
    // mirrored axis would turn the box's faces inside out.
    const Vec3 half = glm::abs(size * t.lossyScale()) * 0.5f;
    g.addBox(t.transformPoint(center), half, t.rotation() * turn);
}
} // namespace

NavGeometry NavSurface::collectGeometry() const {
    NavGeometry g;
    for (const NavBox& b : boxes) addWorldBox(g, transform(), b.center, b.size, eulerToQuat(b.rotation));
    std::vector<NavGround*> grounds;
    gameObject().getComponentsInChildren<NavGround>(grounds);
    for (const NavGround* ground : grounds)
        if (ground->enabled()) addWorldBox(g, ground->transform(), ground->center, ground->size, Quat(1, 0, 0, 0));
    return g;
}

bool NavSurface::buildNavMesh() {
    NavWorld& world = Navigation::get().world();
    // Starts from the current settings so that those the surface does not hold keep their values.
    NavCrowdSettings crowd = world.crowdSettings();
    crowd.avoidance = avoidance;
    crowd.fullAvoidanceAgents = fullAvoidanceAgents;
    world.setCrowdSettings(crowd);

    NavBuildSettings s;
    s.cellSize = cellSize;
    s.cellHeight = cellHeight;
    s.agentRadius = agentRadius;
    s.agentHeight = agentHeight;
    s.maxClimb = maxClimb;
    s.maxSlopeDeg = maxSlope;
    s.tileSize = tileSize;
    std::string error;
    Navigation& nav = Navigation::get();
    const bool ok = world.build(collectGeometry(), s, &error);
    stats_ = world.buildStats();
    // After a failure no surface counts as the builder, so onDestroy leaves the world alone.
    nav.builtBy_ = ok ? this : nullptr;
    if (!ok) Log::error("NavSurface on " + gameObject().path() + ": " + error);
    return ok;
}

void NavSurface::rebuild() { buildNavMesh(); }

void NavSurface::onEnable() {
    if (buildOnEnable) buildNavMesh();
}

void NavSurface::onDestroy() {
    Navigation* nav = Navigation::tryGet();
    // Another surface may have built since, and its mesh must stay.
    if (!nav || nav->builtBy_ != this) return;
    nav->world().clear();
    nav->builtBy_ = nullptr;
}

} // namespace eng
