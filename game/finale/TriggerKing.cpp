/*
 * Turns a trigger contact with a "Ground" collider into the end of the parabola flight and a short
 * tween to Target; other tags are ignored.
 */
#include "game/finale/TriggerKing.h"

#include "eng/core/Log.h"
#include "eng/core/Tween.h"
#include "eng/motion/ParabolaFollower.h"
#include "eng/physics/Collider.h"

namespace game {

namespace {
// The king's slide onto his target after touching the ground.
constexpr float kSlideSeconds = 0.2f;
} // namespace

void TriggerKing::onTriggerEnter(eng::Collider& other) { Entered(other.gameObject().tag); }

void TriggerKing::Entered(const std::string& otherTag) {
    if (otherTag != "Ground") return;
    // Switched off before the tween starts, so that two movers do not both drive the king's
    // position. This happens even when Target is unset.
    if (eng::ParabolaFollower* follower = getComponent<eng::ParabolaFollower>()) follower->setEnabled(false);
    eng::GameObject* target = Target.get();
    if (!target) {
        eng::Log::error("TriggerKing on \"" + gameObject().path() +
                        "\": Target is not set; the king stays where he landed");
        return;
    }
    eng::Tweens::moveTo(gameObject(), target->transform().position(), kSlideSeconds);
}

RS_COMPONENT(TriggerKing) { t.field("Target", &TriggerKing::Target); }

} // namespace game
