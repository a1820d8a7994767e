#include "game/gun/ProjectileController.h"

#include "eng/core/Log.h"
#include "eng/motion/ParabolaFollower.h"

namespace game {

void ProjectileController::ShootWithGravity(eng::GameObject* parabolaRoot) {
    auto* follower = getComponent<eng::ParabolaFollower>();
    if (!follower) {
        eng::Log::error("ProjectileController on \"" + gameObject().path() + "\": the projectile has no ParabolaFollower");
        return;
    }
    follower->rigRoot = eng::Ref<eng::GameObject>(parabolaRoot);
    follower->startFlight();
}

RS_COMPONENT(ProjectileController) {}

} // namespace game
