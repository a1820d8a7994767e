/*
 * Starts the projectile's flight along a given rig, and checks the projectile template for the
 * parts that flight and landing rely on. The check reports each problem separately, so one run can
 * list several.
 */
#include "game/gun/ProjectileController.h"

#include "eng/core/ContentRules.h"
#include "eng/core/Log.h"
#include "eng/fx/ParticleEffect.h"
#include "eng/motion/ParabolaFollower.h"
#include "eng/physics/Collider.h"
#include "game/fx/VfXContoller.h"
#include "game/gun/ProjectileTrigger.h"

namespace game {

void ProjectileController::ShootWithGravity(eng::GameObject* parabolaRoot) {
    auto* follower = getComponent<eng::ParabolaFollower>();
    if (!follower) {
        eng::Log::error("ProjectileController on \"" + gameObject().path() +
                        "\": the projectile has no ParabolaFollower");
        return;
    }
    // The follower gets its rig before the start, so that the flight runs on the curve handed in
    // with this shot.
    follower->rigRoot = eng::Ref<eng::GameObject>(parabolaRoot);
    follower->startFlight();
}

RS_COMPONENT(ProjectileController) {}

// The shot's template: what it needs to fly, notice the ground and burst.
RS_CONTENT_RULE(projectile, eng::kRulesTemplate) {
    using eng::ContentCheck;
    using eng::GameObject;
    // The rule covers this one template; others are passed over, and so is one without roots.
    if (check.relative() != "templates/projectile.json") return;
    const auto& roots = check.roots();
    if (roots.empty()) return;
    GameObject& p = *roots[0];
    if (!p.getComponent<game::ProjectileController>()) check.problem("the projectile has no ProjectileController");
    auto* t = p.getComponent<game::ProjectileTrigger>();
    if (!t) check.problem("the projectile has no ProjectileTrigger");
    else {
        // Landing moves this object to the impact point and unparents it, so it has to be part of
        // the projectile's own hierarchy.
        if (!t->_explosionParticle) check.problem("ProjectileTrigger._explosionParticle is not set");
        else if (!ContentCheck::isAncestor(&p, t->_explosionParticle.get()))
            check.problem("ProjectileTrigger._explosionParticle must be a child of the projectile");
        if (!t->vfXContoller) check.problem("ProjectileTrigger.vfXContoller is not set");
        else if (!t->vfXContoller->_groundTriggered)
            check.problem("the projectile's VfXContoller needs _groundTriggered");
    }
    auto* pf = p.getComponent<eng::ParabolaFollower>();
    // The negated comparison also turns down a speed that is not a number.
    if (!pf || !(pf->speed > 0)) check.problem("the projectile needs a ParabolaFollower with a speed above 0");
    std::vector<eng::Collider*> cs;
    p.getComponentsInChildren(cs, true);
    bool trigger = false;
    // One trigger among the projectile's colliders is enough.
    for (auto* c : cs) trigger |= c->isTrigger;
    if (!trigger) check.problem("the projectile needs a trigger collider to notice the ground");
}

} // namespace game
