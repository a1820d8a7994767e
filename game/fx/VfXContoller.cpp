#include "game/fx/VfXContoller.h"

#include "eng/fx/ParticleEffect.h"
#include "game/gun/Gun.h"

namespace game {

namespace {
// Recruits closer than this to a controller make it play its recruit burst.
constexpr float kRecruitBurstRange = 2.0f;
constexpr float kConfettiInterval = 1.5f;

void detach(eng::ParticleEffect* e) {
    if (e) e->transform().setParent(nullptr, true);
}
} // namespace

void VfXContoller::onFirstFrame() {
    Gun::OnFriendTriggered.subscribe(this, [this](eng::GameObject* x) { PlayTriggeredFriend(x); });
}

void VfXContoller::PlayParticle() {
    if (auto* e = _bloodSplatParticle.get()) e->play();
    if (auto* e = _bloodGrowParticle.get()) e->play();
}

void VfXContoller::SetParticleParentNull() {
    // Off the owner, so that hiding the owner right after does not hide the blood.
    detach(_bloodSplatParticle.get());
    detach(_bloodGrowParticle.get());
}

void VfXContoller::PlayTriggeredFriend(eng::GameObject* x) {
    if (!x || !x->alive()) return;
    eng::Vec3 here = transform().position();
    if (glm::distance(x->transform().position(), here) >= kRecruitBurstRange) return;
    eng::ParticleEffect* burst = _friendTriggereParticle.get();
    if (!burst) return;
    burst->transform().setPosition(here + eng::Vec3(0, 0.5f, 0));
    detach(burst);
    burst->play();
}

void VfXContoller::PlayGroundTriggered() {
    if (auto* e = _groundTriggered.get()) e->play();
}

eng::Routine VfXContoller::ConfettiPlay() {
    if (auto* e = _conffetiParticle.get()) e->play();
    co_await eng::waitSeconds(kConfettiInterval);
    // A fresh cycle on this same component; the confetti goes on while it stays active.
    startRoutine(ConfettiPlay());
}

void VfXContoller::StartConfetti() { startRoutine(ConfettiPlay()); }

RS_COMPONENT(VfXContoller) {
    t.field("_bloodSplatParticle", &VfXContoller::_bloodSplatParticle);
    t.field("_bloodGrowParticle", &VfXContoller::_bloodGrowParticle);
    t.field("_friendTriggereParticle", &VfXContoller::_friendTriggereParticle);
    t.field("_groundTriggered", &VfXContoller::_groundTriggered);
    t.field("_conffetiParticle", &VfXContoller::_conffetiParticle);
    t.method("PlayParticle", &VfXContoller::PlayParticle);
    t.method("SetParticleParentNull", &VfXContoller::SetParticleParentNull);
    t.method("PlayGroundTriggered", &VfXContoller::PlayGroundTriggered);
    t.method("ConfettiPlay", &VfXContoller::StartConfetti);
}

} // namespace game
