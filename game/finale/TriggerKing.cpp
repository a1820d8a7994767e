#include "game/finale/TriggerKing.h"

#include "engine/core/Log.h"
#if __has_include("engine/physics/Collider.h")
#include "engine/physics/Collider.h"
#endif
#include "engine/core/Tween.h"
#include "engine/motion/ParabolaFollower.h"

namespace game {

namespace {
// The king's slide onto his target after touching the ground.
constexpr float kSlideSeconds = 0.2f;
} // namespace

// Contacts arrive once the physics world is in the engine; until then only Entered is reached.
#if __has_include("engine/physics/Collider.h")
void TriggerKing::onTriggerEnter(eng::Collider& other) { Entered(other.gameObject().tag); }
#else
void TriggerKing::onTriggerEnter(eng::Collider&) {}
#endif

void TriggerKing::Entered(const std::string& otherTag) {
    if (otherTag != "Ground") return;
    if (eng::ParabolaFollower* follower = getComponent<eng::ParabolaFollower>()) follower->setEnabled(false);
    eng::GameObject* target = Target.get();
    if (!target) {
        eng::Log::error("TriggerKing on \"" + gameObject().path() + "\": Target is not set; the king stays where he landed");
        return;
    }
    eng::Tweens::moveTo(gameObject(), target->transform().position(), kSlideSeconds);
}

RS_COMPONENT(TriggerKing) { t.field("Target", &TriggerKing::Target); }

} // namespace game
