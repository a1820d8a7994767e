/*
 * Connects a scene component to an agent simulated by the navigation world. The first enable
 * registers the agent and later ones only warp and wake it; disabling puts it to sleep, and
 * destruction removes it. The destination is kept on the component as well as sent to the world,
 * so it can be set before registration and is sent again at each enable. Outside enabling, calls
 * to the world go through tryGet and are skipped when there is no Navigation.
 */
#include "eng/nav/NavAgent.h"

#include "eng/core/Reflection.h"
#include "eng/nav/Navigation.h"

namespace eng {

RS_COMPONENT(NavAgent) {
    t.field("speed", &NavAgent::speed);
    t.field("acceleration", &NavAgent::acceleration);
    t.field("radius", &NavAgent::radius);
    t.field("height", &NavAgent::height);
    t.field("stoppingDistance", &NavAgent::stoppingDistance);
    t.field("updateRotation", &NavAgent::updateRotation);
    t.method("stop", &NavAgent::stop);
}

NavAgent::~NavAgent() { leave(); }

NavAgentParams NavAgent::params() const {
    NavAgentParams p;
    p.speed = speed;
    p.acceleration = acceleration;
    p.radius = radius;
    p.height = height;
    p.stoppingDistance = stoppingDistance;
    p.owner = Navigation::ownerOf(gameObject());
    return p;
}

void NavAgent::onEnable() {
    Navigation& nav = Navigation::get();
    NavWorld& world = nav.world();
    const Vec3 at = transform().position();
    // An id that stays empty after a failed addAgent makes the next enable try to register again.
    if (!id_) {
        sent_ = params();
        id_ = world.addAgent(at, sent_);
        if (!id_) return; // the world logged why
        nav.enrol(this);
    } else {
        // A sleeping agent keeps its id, so it is moved to the transform's present position before
        // it wakes.
        world.warpAgent(id_, at);
        world.setAgentEnabled(id_, true);
    }
    wrote_ = false;
    if (hasDestination_) world.setDestination(id_, destination_);
}

void NavAgent::onDisable() {
    if (Navigation* nav = Navigation::tryGet(); nav && id_) nav->world().setAgentEnabled(id_, false);
}

void NavAgent::onDestroy() { leave(); }

// Called by both onDestroy and the destructor; clearing the id turns the second call into a no-op.
void NavAgent::leave() {
    Navigation* nav = Navigation::tryGet();
    if (!nav || !id_) return;
    nav->world().removeAgent(id_);
    nav->withdraw(this);
    id_ = {};
}

void NavAgent::setDestination(const Vec3& worldPoint) {
    destination_ = worldPoint;
    hasDestination_ = true;
    if (id_)
        if (Navigation* nav = Navigation::tryGet()) nav->world().setDestination(id_, worldPoint);
}

void NavAgent::stop() {
    hasDestination_ = false;
    if (id_)
        if (Navigation* nav = Navigation::tryGet()) nav->world().clearDestination(id_);
}

void NavAgent::warp(const Vec3& worldPoint) {
    transform().setPosition(worldPoint);
    wrote_ = false;
    if (id_)
        if (Navigation* nav = Navigation::tryGet()) nav->world().warpAgent(id_, worldPoint);
}

Vec3 NavAgent::velocity() const {
    Navigation* nav = Navigation::tryGet();
    return nav && id_ && isActiveAndEnabled() ? nav->world().agentVelocity(id_) : Vec3(0.0f);
}

// Having no destination counts as arrived, so this is true after stop. With a destination but no
// registered agent it is false.
bool NavAgent::arrived() const {
    Navigation* nav = Navigation::tryGet();
    return !hasDestination_ || (nav && id_ && nav->world().agentArrived(id_));
}

bool NavAgent::onMesh() const {
    Navigation* nav = Navigation::tryGet();
    return nav && id_ && isActiveAndEnabled() && nav->world().agentOnMesh(id_);
}

bool NavAgent::pathPartial() const {
    Navigation* nav = Navigation::tryGet();
    return nav && id_ && nav->world().agentPathPartial(id_);
}

} // namespace eng
