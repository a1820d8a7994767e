#pragma once
// The particle effects of one owner: blood, recruit burst, landing burst, confetti.
#include "game/core/EngineTypes.h"

namespace game {

class VfXContoller : public eng::Component {
public:
    eng::Ref<eng::ParticleEffect> _bloodSplatParticle;
    eng::Ref<eng::ParticleEffect> _bloodGrowParticle;
    eng::Ref<eng::ParticleEffect> _friendTriggereParticle;
    eng::Ref<eng::ParticleEffect> _groundTriggered;
    eng::Ref<eng::ParticleEffect> _conffetiParticle;

    void onFirstFrame() override;

    void PlayParticle();
    void SetParticleParentNull();
    void PlayTriggeredFriend(eng::GameObject* x);
    void PlayGroundTriggered();
    eng::Routine ConfettiPlay();
    // Starts a ConfettiPlay routine on this component (for bindings and the finale).
    void StartConfetti();
};

} // namespace game
