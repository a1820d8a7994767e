/*
 * Handles a friend's trigger contacts: an obstacle removes it from the crowd, and wood makes its
 * cube solid through PlayerFollower.
 */
#include "game/crowd/TrigerFriend.h"

#include "eng/physics/Collider.h"
#include "game/core/GameFlowService.h"
#include "game/crowd/FriendAi.h"
#include "game/crowd/PlayerFollower.h"
#include "game/finale/PostLevel.h"
#include "game/fx/VfXContoller.h"

namespace game {

void TrigerFriend::onTriggerEnter(eng::Collider& other) {
    const std::string& tag = other.gameObject().tag;
    if (tag == "Obstacle") {
        auto* flow = GameFlowService::Instance.get();
        if (FriendAi* registry = flow ? flow->FriendAi.get() : nullptr) registry->RemoveFromList(&gameObject());
        vfXcontroller = eng::Ref<VfXContoller>(getComponent<VfXContoller>());
        if (auto* vfx = vfXcontroller.get()) {
            // The effect is started and given no parent before the friend is deactivated, because
            // a child of an inactive object is inactive too.
            vfx->PlayParticle();
            vfx->SetParticleParentNull();
        }
        gameObject().setActive(false);
        auto* follower = getComponent<PlayerFollower>();
        // Only a recruited friend was counted, so only that one is subtracted; clearing the flag
        // stops a second subtraction.
        if (follower && follower->IsItFollower()) {
            if (PostLevel* post = flow ? flow->PostLevel.get() : nullptr) post->SubtractFriend();
            follower->setIsItFollower(false);
        }
    } else if (tag == "Wood") {
        if (auto* follower = getComponent<PlayerFollower>()) follower->xxx();
    }
}

RS_COMPONENT(TrigerFriend) { t.field("vfXcontroller", &TrigerFriend::vfXcontroller); }

} // namespace game
