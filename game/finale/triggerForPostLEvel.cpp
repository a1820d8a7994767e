/*
 * Filters trigger contacts by tag and, on a match, cancels the tweens of one configured object.
 */
#include "game/finale/triggerForPostLEvel.h"

#include "eng/core/Log.h"
#include "eng/core/Tween.h"
#include "eng/physics/Collider.h"

namespace game {

void triggerForPostLEvel::onTriggerEnter(eng::Collider& other) { Entered(other.gameObject().tag); }

void triggerForPostLEvel::Entered(const std::string& otherTag) {
    if (otherTag != "frend") return;
    eng::GameObject* target = Friend.get();
    if (!target) {
        eng::Log::error("triggerForPostLEvel on \"" + gameObject().path() +
                        "\": Friend is not set; no tween is stopped");
        return;
    }
    // The tweens cancelled belong to Friend, which need not be the object that entered the volume.
    eng::Tweens::cancelAll(*target);
}

RS_COMPONENT(triggerForPostLEvel) { t.field("Friend", &triggerForPostLEvel::Friend); }

} // namespace game
