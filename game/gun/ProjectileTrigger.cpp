#include "game/gun/ProjectileTrigger.h"

#include "eng/physics/Collider.h"
#include "game/fx/VfXContoller.h"

namespace game {

void ProjectileTrigger::onEnable() {
    // A copy handed out by the pool flies again.
    _landed = false;
}

void ProjectileTrigger::onTriggerEnter(eng::Collider& other) {
    // One landing per flight: a second ground contact in the same step, or a contact after the copy
    // went back to the pool, is ignored.
    if (_landed || !gameObject().activeInHierarchy()) return;
    if (other.gameObject().tag != "Ground") return;
    _landed = true;
    if (eng::GameObject* burst = _explosionParticle.get()) {
        burst->transform().setPosition(transform().position() + eng::Vec3(0, 0.5f, 0));
        burst->transform().setParent(nullptr, true);
    }
    if (auto* vfx = vfXContoller.get()) vfx->PlayGroundTriggered();
    OnGroundTriggered.raise(&gameObject());
}

RS_COMPONENT(ProjectileTrigger) {
    t.field("_explosionParticle", &ProjectileTrigger::_explosionParticle);
    t.field("vfXContoller", &ProjectileTrigger::vfXContoller);
}

} // namespace game
