#include "game/finale/triggerForPostLEvel.h"

#include "engine/core/Log.h"
#if __has_include("engine/physics/Collider.h")
#include "engine/physics/Collider.h"
#endif
#include "engine/core/Tween.h"

namespace game {

// Contacts arrive once the physics world is in the engine; until then only Entered is reached.
#if __has_include("engine/physics/Collider.h")
void triggerForPostLEvel::onTriggerEnter(eng::Collider& other) { Entered(other.gameObject().tag); }
#else
void triggerForPostLEvel::onTriggerEnter(eng::Collider&) {}
#endif

void triggerForPostLEvel::Entered(const std::string& otherTag) {
    if (otherTag != "frend") return;
    eng::GameObject* target = Friend.get();
    if (!target) {
        eng::Log::error("triggerForPostLEvel on \"" + gameObject().path() + "\": Friend is not set; no tween is stopped");
        return;
    }
    eng::Tweens::cancelAll(*target);
}

RS_COMPONENT(triggerForPostLEvel) { t.field("Friend", &triggerForPostLEvel::Friend); }

} // namespace game
