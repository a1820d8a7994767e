/*
 * Keeps one obstacle in the navigation world in step with a scene object. The first enable adds it
 * and enrols the component; later enables and disables only switch it, keeping its id. sync
 * compares the current volume and carve flag with those last sent and passes on changes. Both
 * onDestroy and the destructor call leave, which removes it once.
 */
#include "eng/nav/NavObstacle.h"

#include "eng/core/Reflection.h"
#include "eng/nav/Navigation.h"

#include <algorithm>
#include <cmath>

namespace eng {

RS_ENUM(NavShape, {{"box", 0}, {"cylinder", 1}});

RS_COMPONENT(NavObstacle) {
    t.field("shape", &NavObstacle::shape);
    t.field("center", &NavObstacle::center);
    t.field("size", &NavObstacle::size);
    t.field("radius", &NavObstacle::radius);
    t.field("height", &NavObstacle::height);
    t.field("carve", &NavObstacle::carve);
}

NavObstacle::~NavObstacle() { leave(); }

NavVolume NavObstacle::worldVolume() const {
    const Transform& t = transform();
    // Mirrored objects have negative scale, so sizes use its absolute value. A box of size 2 at
    // scale 3 gets a half extent of 3.
    const Vec3 scale = glm::abs(t.lossyScale());
    const Vec3 c = t.transformPoint(center);
    if (shape == NavShape::Cylinder)
        return NavVolume::cylinder(c, std::fabs(radius) * std::max(scale.x, scale.z), std::fabs(height) * scale.y);
    // The box turns with the object's heading; a tilt (a swinging hammer) only moves its centre.
    const Vec3 fwd = t.rotation() * Vec3(0, 0, 1);
    const Vec3 right = t.rotation() * Vec3(1, 0, 0);
    // When forward points almost straight up or down it has no heading, so the right axis gives it
    // instead; for an upright object both formulas agree.
    const float yaw = (fwd.x * fwd.x + fwd.z * fwd.z > 1e-4f) ? std::atan2(fwd.x, fwd.z) * kRad2Deg
                                                              : std::atan2(-right.z, right.x) * kRad2Deg;
    return NavVolume::box(c, glm::abs(size) * scale * 0.5f, yaw);
}

void NavObstacle::onEnable() {
    Navigation& nav = Navigation::get();
    NavWorld& world = nav.world();
    if (!id_) {
        NavObstacleParams p;
        p.volume = worldVolume();
        p.owner = Navigation::ownerOf(gameObject());
        p.carve = carve;
        id_ = world.addObstacle(p);
        // Without an id nothing is enrolled, and the next enable tries again.
        if (!id_) return;
        sentVolume_ = p.volume;
        sentCarve_ = carve;
        nav.enrol(this);
    }
    world.setObstacleEnabled(id_, true);
}

void NavObstacle::onDisable() {
    if (Navigation* nav = Navigation::tryGet(); nav && id_) nav->world().setObstacleEnabled(id_, false);
}

void NavObstacle::onDestroy() { leave(); }

void NavObstacle::leave() {
    Navigation* nav = Navigation::tryGet();
    if (!nav || !id_) return;
    nav->world().removeObstacle(id_);
    nav->withdraw(this);
    // The cleared id makes a second call do nothing.
    id_ = {};
}

void NavObstacle::sync(NavWorld& world) {
    if (!id_) return;
    const NavVolume now = worldVolume();
    if (carve != sentCarve_) {
        // Carving is chosen when an obstacle is made: a new one replaces it.
        world.removeObstacle(id_);
        NavObstacleParams p;
        p.volume = now;
        p.owner = Navigation::ownerOf(gameObject());
        p.carve = carve;
        id_ = world.addObstacle(p);
        sentVolume_ = now;
        sentCarve_ = carve;
        return;
    }
    // An object at rest sends nothing.
    if (now.shape != sentVolume_.shape || now.center != sentVolume_.center ||
        now.halfExtents != sentVolume_.halfExtents || now.yawDeg != sentVolume_.yawDeg) {
        world.setObstacleVolume(id_, now);
        sentVolume_ = now;
    }
}

} // namespace eng
