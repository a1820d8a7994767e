#include "game/player/triggerPlayer.h"

#include "eng/physics/Collider.h"
#include "game/core/GameEvents.h"
#include "game/core/GameFlowService.h"
#include "game/fx/VfXContoller.h"

namespace game {

void triggerPlayer::onTriggerEnter(eng::Collider& other) { OnContact(other.gameObject().tag); }

void triggerPlayer::OnContact(const std::string& otherTag) {
    if (otherTag != "Obstacle") return;
    if (auto* vfx = gameObject().getComponent<VfXContoller>()) {
        vfx->PlayParticle();
        vfx->SetParticleParentNull(); // the blood stays when the player is hidden
    }
    // A round ends once: later contacts still bleed but end nothing new.
    GameFlowService* flow = GameFlowService::Instance.get();
    if (GameEvents* events = flow ? flow->gameEvents.get() : nullptr) events->EndRound(false);
}

RS_COMPONENT(triggerPlayer) {}

} // namespace game
