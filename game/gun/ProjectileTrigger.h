#pragma once
// The projectile's landing: a burst on the ground and the recruit call.
#include "game/core/EngineTypes.h"

namespace game {

class VfXContoller;

class ProjectileTrigger : public eng::Component {
public:
    static eng::Channel<eng::GameObject*> OnGroundTriggered;

    ObjectRef _explosionParticle;
    eng::Ref<::game::VfXContoller> vfXContoller;

    void onEnable() override;
    void onTriggerEnter(eng::Collider& other) override;

    // Set once the copy has landed and until it is spawned again.
    bool landed() const { return _landed; }

private:
    bool _landed = false;
};

} // namespace game
