/*
 * Switches an obstacle's navigation part off once the player's world z reaches its own, and
 * nothing here switches it back on. The player is looked up through the flow service on each frame
 * and not cached. The content rule below is separate from play: it walks the objects of templates,
 * stages and scenes to check collider tags, then checks that controllers have their navigation
 * reference.
 */
#include "game/obstacles/ObstacleController.h"

#include "eng/core/ContentRules.h"
#include "eng/nav/NavObstacle.h"
#include "eng/physics/Collider.h"
#include "game/core/GameFlowService.h"
#include "game/obstacles/HammerObstacle.h"
#include "game/obstacles/MoverObstacle.h"
#include "game/obstacles/ObstacleRotator.h"
#include "game/player/PlayerStateMachine.h"

namespace game {

// With the obstacle at z 20, a player at z 19 leaves a gap of 1 and changes nothing; at z 20 the
// gap is 0 and steering stops.
void ObstacleController::onFrame() {
    auto* flow = GameFlowService::Instance.get();
    PlayerStateMachine* psm = flow ? flow->PlayerStateMachine.get() : nullptr;
    eng::NavObstacle* obstacle = navigationObstacle.get();
    // A player that is not registered yet only skips this frame; the lookup is repeated on the
    // next.
    if (!psm || !obstacle) return;
    // Once the player has drawn level with it, following friends no longer steer around it.
    if (transform().position().z - psm->transform().position().z <= 0 && obstacle->enabled())
        obstacle->setEnabled(false);
}

RS_COMPONENT(ObstacleController) { t.field("navigationObstacle", &ObstacleController::navigationObstacle); }

// Every collider of an obstacle is tagged "Obstacle"; every obstacle steers friends round itself.
RS_CONTENT_RULE(obstacles, eng::kRulesTemplate | eng::kRulesStage | eng::kRulesScene) {
    using eng::ContentCheck;
    using eng::GameObject;
    auto isObstacle = [](const GameObject& o) {
        return o.getComponent<game::ObstacleController>() || o.getComponent<game::HammerObstacle>() ||
               o.getComponent<game::MoverObstacle>() || o.getComponent<game::ObstacleRotator>();
    };
    check.forEachObject([&](GameObject& o) {
        if (!o.getComponent<eng::Collider>()) return;
        // The walk starts at the collider's own object and climbs, so a collider on a child part
        // counts as belonging to the obstacle above it.
        for (const eng::Transform* t = &o.transform(); t; t = t->parent())
            if (isObstacle(t->gameObject())) {
                if (o.tag != "Obstacle")
                    check.problem("collider of the obstacle " + ContentCheck::nameOf(&t->gameObject()) + " on " +
                                  ContentCheck::nameOf(&o) + " is tagged \"" + o.tag +
                                  "\"; every obstacle collider must be tagged \"Obstacle\"");
                // The nearest obstacle settles it, so nested obstacles do not report the same
                // collider twice.
                break;
            }
    });
    for (auto* c : check.all<game::ObstacleController>())
        if (!c->navigationObstacle)
            check.problem("ObstacleController on " + ContentCheck::nameOf(&c->gameObject()) +
                          " has no navigationObstacle");
}

} // namespace game
