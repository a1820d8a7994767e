/*
 * Drives the player through the run, the finish and the loss. Creation subscribes to the rage,
 * wood and path channels and enters a move state; the first frame adds the loss event from the
 * registry. onFrame passes control to the current state, which times its shots by ShootTime, so
 * rage works by changing that one value. The finish handlers centre the player, switch input off
 * and disable this component, while the wood trigger starts the dance and a delayed switch to a
 * kinematic body. The content rule at the end checks the values that this code and the move state
 * rely on.
 */
#include "game/player/PlayerStateMachine.h"

#include "eng/anim/Animator.h"
#include "eng/core/Content.h"
#include "eng/core/ContentRules.h"
#include "eng/core/Log.h"
#include "eng/core/Tween.h"
#include "eng/fx/ParticleEffect.h"
#include "eng/physics/Collider.h"
#include "eng/physics/RigidBody.h"
#include "game/core/ContentChecks.h"
#include "game/core/GameEvents.h"
#include "game/core/GameFlowService.h"
#include "game/crowd/FriendAi.h"
#include "game/finale/PostLevel.h"
#include "game/finale/WoodTrigger.h"
#include "game/fx/VfXContoller.h"
#include "game/gun/Gun.h"
#include "game/gun/GunBooster.h"
#include "game/player/InputController.h"
#include "game/player/PlayerMoveState.h"
#include "game/player/triggerPlayer.h"
#include "game/store/SkinController.h"
#include "game/store/Store.h"
#include "game/track/PathController.h"

namespace game {

namespace {
// The content rule below compares with the same 0.3 as a literal, so the two must change together.
constexpr float kRageShootTime = 0.3f;
constexpr float kCrosshairScaleTime = 1.0f;
constexpr float kCentreTime = 0.5f;

// Null when the flow service or its controller is absent; callers then skip the input step.
InputController* registryInput() {
    GameFlowService* flow = GameFlowService::Instance.get();
    return flow ? flow->InputController.get() : nullptr;
}
} // namespace

void PlayerStateMachine::onCreate() {
    _playerStateMachine = this;
    // The loss hides this root, whatever the player is attached to by then.
    if (eng::Transform* parent = transform().parent()) _playerRoot = ObjectRef(&parent->gameObject());

    GunBooster::OnRageMode.subscribe(this, [this](bool rage) { ChangeShootTimeToRage(rage); });
    WoodTrigger::OnWoodTriggered.subscribe(this, [this] { MakeKinematik(); });
    WoodTrigger::OnWoodTriggered.subscribe(this, [this] { VictoryDance(); });
    PathController::OnFinish.subscribe(this, [this] { SetParent(); });
    PathController::OnFinish.subscribe(this, [this] { PlayJumpAnim(); });
    PathController::OnBeforeFinish.subscribe(this, [this] { OnBeforeFinish(); });

    // The factory has to exist before Move is called on it. There is no earlier state to replace,
    // so the first one is set and entered directly; entering loads its timer with ShootTime, and
    // the first shot comes one interval later.
    _playerStateFactory = std::make_unique<PlayerStateFactory>(this);
    PlayerCurrentState = _playerStateFactory->Move();
    PlayerCurrentState->EnterState();
}

void PlayerStateMachine::onFirstFrame() {
    GameFlowService* flow = GameFlowService::Instance.get();
    GameEvents* events = flow ? flow->gameEvents.get() : nullptr;
    if (!events) {
        eng::Log::error(gameObject().path() +
                        ": PlayerStateMachine finds no GameEvents in the registry; a loss will not hide the player");
        return;
    }
    events->OnPlayerLost.subscribe(this, [this] { Lost(); });
}

void PlayerStateMachine::onFrame() {
    if (PlayerCurrentState) PlayerCurrentState->UpdateState();
}

// Rage is recognised by ShootTime differing from StaticShootTime. After StaticShootTime changes,
// this makes them equal again; otherwise the next start of rage would be taken for one already
// running.
void PlayerStateMachine::SetShootTime() { ShootTime = StaticShootTime; }

// Repeated calls with the same value do nothing, so the crosshair tween is not restarted. With a
// static interval of 0.6, true sets 0.3 and false copies 0.6 back; the exact float comparison
// works because the value is copied and not calculated.
void PlayerStateMachine::ChangeShootTimeToRage(bool rageMode) {
    ::game::Gun* gun = Gun.get();
    // Without a gun or crosshair the interval still changes, only the scaling is left out.
    eng::GameObject* crosshair = gun ? gun->Crosshair() : nullptr;
    // The running timer is left alone: the new interval applies from the next shot.
    if (rageMode) {
        if (ShootTime != StaticShootTime) return; // already in rage
        ShootTime = kRageShootTime;
        if (crosshair) eng::Tweens::scaleTo(*crosshair, gun->RageModeCrosshairScale(), kCrosshairScaleTime);
    } else {
        if (ShootTime == StaticShootTime) return; // not in rage
        ShootTime = StaticShootTime;
        if (crosshair) eng::Tweens::scaleTo(*crosshair, gun->NormalModeCrosshairScale(), kCrosshairScaleTime);
    }
}

// Before the finish the player sits under its root and hiding the root is enough. With no root
// remembered, the player's own object is hidden instead.
void PlayerStateMachine::Lost() {
    // The root remembered at creation: after the finish the player's parent is the crowd parent,
    // and hiding that would hide the whole crowd.
    eng::GameObject* root = _playerRoot.get();
    if (root) root->setActive(false);
    // Attached to the crowd parent, the player is no longer under its root: it is hidden on its own.
    if (!root || !transform().isChildOf(&root->transform())) gameObject().setActive(false);
}

// Runs on the finish event together with PlayJumpAnim. Missing pieces are skipped one by one:
// without a crowd parent the player keeps its present parent, yet the aim is still reset and the
// component still disabled.
void PlayerStateMachine::SetParent() {
    if (InputController* input = registryInput()) input->Disabler();
    eng::Tweens::moveX(gameObject(), 0.0f, kCentreTime);

    GameFlowService* flow = GameFlowService::Instance.get();
    FriendAi* crowd = flow ? flow->FriendAi.get() : nullptr;
    if (eng::GameObject* parent = crowd ? crowd->Parent() : nullptr) {
        // The player joins the crowd parent first, then that parent is detached to the top level,
        // so both leave the old hierarchy as one group.
        transform().setParent(&parent->transform(), true);
        parent->transform().setParent(nullptr, true);
    } else {
        eng::Log::error(
            gameObject().path() +
            ": at the finish the registry has no crowd parent (FriendAi._parent); the player stays where it is");
    }

    if (::game::Gun* gun = Gun.get()) {
        // The aim returns to straight ahead: the pivot, then the gun. Should the pivot sit below the
        // gun, turning the gun has turned it too, so it is turned once more.
        eng::Vec3 ahead = transform().position() + eng::Vec3(0, 0, 1);
        eng::GameObject* sphere = gun->Sphere.get();
        if (sphere) sphere->transform().lookAt(ahead);
        gun->transform().lookAt(ahead);
        if (sphere && sphere->transform().isChildOf(&gun->transform())) sphere->transform().lookAt(ahead);
        if (eng::GameObject* crosshair = gun->Crosshair()) crosshair->setActive(false);
    }
    setEnabled(false);
}

void PlayerStateMachine::PlayJumpAnim() {
    if (auto* a = _animator.get()) a->setBool("Jump", true);
}

// SetParent repeats these three steps, so steering ends at whichever of the two path events
// arrives first.
void PlayerStateMachine::OnBeforeFinish() {
    eng::Tweens::moveX(gameObject(), 0.0f, kCentreTime);
    if (InputController* input = registryInput()) input->Disabler();
    setEnabled(false);
}

// Turns the starting setup required by the content rule, a kinematic body with a trigger collider,
// into a simulated body with a solid collider. MakeKinematik later reverses only the body part.
void PlayerStateMachine::ActivateRigidBody() {
    if (auto* rb = _Rb.get()) rb->setKinematic(false);
    if (auto* c = collider.get()) c->setTrigger(false);
}

void PlayerStateMachine::MakeKinematik() {
    GameFlowService* flow = GameFlowService::Instance.get();
    PostLevel* post = flow ? flow->PostLevel.get() : nullptr;
    // RotateTime is read now; a later change does not change this wait.
    float wait = post ? post->RotateTime : 0.0f;
    if (!post) eng::Log::error(gameObject().path() + ": MakeKinematik finds no PostLevel in the registry; no wait");
    startRoutine(MakeKinematikRoutine(wait));
}

// The wait is held by value in the routine. The body is looked up on this object after the wait,
// not taken from _Rb, and a missing one is ignored.
eng::Routine PlayerStateMachine::MakeKinematikRoutine(float wait) {
    co_await eng::waitSeconds(wait);
    if (auto* rb = gameObject().getComponent<eng::RigidBody>()) rb->setKinematic(true);
}

// Runs on the same wood event as MakeKinematik and does not wait for its delay.
void PlayerStateMachine::VictoryDance() {
    if (auto* a = _animator.get()) a->setBool("Dance", true);
}

RS_COMPONENT(PlayerStateMachine) {
    t.field("_animator", &PlayerStateMachine::_animator);
    t.field("StaticShootTime", &PlayerStateMachine::StaticShootTime);
    t.field("_Rb", &PlayerStateMachine::_Rb);
    t.field("collider", &PlayerStateMachine::collider);
    t.field("Gun", &PlayerStateMachine::Gun);
    t.field("ShootTime", &PlayerStateMachine::ShootTime);
    t.field("_character", &PlayerStateMachine::_character);
    t.field("_angleToPoseRatio", &PlayerStateMachine::_angleToPoseRatio);
    t.field("_leftLimit", &PlayerStateMachine::_leftLimit);
    t.field("_rightLimit", &PlayerStateMachine::_rightLimit);
    t.method("SetShootTime", &PlayerStateMachine::SetShootTime);
    t.method("ChangeShootTimeToRage", &PlayerStateMachine::ChangeShootTimeToRage);
    t.method("Lost", &PlayerStateMachine::Lost);
    t.method("SetParent", &PlayerStateMachine::SetParent);
    t.method("PlayJumpAnim", &PlayerStateMachine::PlayJumpAnim);
    t.method("OnBeforeFinish", &PlayerStateMachine::OnBeforeFinish);
    t.method("ActivateRigidBody", &PlayerStateMachine::ActivateRigidBody);
    t.method("MakeKinematik", &PlayerStateMachine::MakeKinematik);
    t.method("VictoryDance", &PlayerStateMachine::VictoryDance);
}

// The player: its body, gun, limits, animations and skins; upgrades that keep the gun sane.
RS_CONTENT_RULE(player, eng::kRulesGameplay) {
    using eng::ContentCheck;
    using eng::GameObject;
    using eng::Vec3;
    auto* p = check.one<PlayerStateMachine>("PlayerStateMachine");
    // The checks below all read this player, so without one the rule ends here.
    if (!p) return;
    GameObject& o = p->gameObject();
    if (!p->_Rb || !p->_Rb->isKinematic) check.problem("PlayerStateMachine._Rb must be a kinematic RigidBody");
    if (!p->collider || !p->collider->isTrigger)
        check.problem("PlayerStateMachine.collider must be a trigger collider");
    if (!p->Gun) check.problem("PlayerStateMachine.Gun is not set");
    // The move state's own x begins at 0 and is written to the character's world position, so a
    // character placed at x 1 would jump to the middle on the first update.
    if (!p->_character) check.problem("PlayerStateMachine._character is not set");
    else if (std::fabs(p->_character->transform().position().x) > 1e-4f)
        check.problem("the character must start at world x 0 (it is at " +
                      ContentCheck::num(p->_character->transform().position().x) + ")");
    // With a ratio of 0 the move state leaves out the yaw term and the player could not be
    // steered.
    if (p->_angleToPoseRatio == 0) check.problem("PlayerStateMachine._angleToPoseRatio must not be 0");
    // The move state clamps x between these two, which needs a real range.
    if (!(p->_leftLimit < p->_rightLimit)) check.problem("PlayerStateMachine._leftLimit must be below _rightLimit");
    // At 0 or below, the shot timer would run out on every frame.
    if (!(p->StaticShootTime > 0)) check.problem("PlayerStateMachine.StaticShootTime must be above 0");
    if (!o.transform().parent()) check.problem("the player object needs a parent (the player root the loss hides)");
    if (!o.getComponent<triggerPlayer>()) check.problem("the player object has no triggerPlayer");
    auto* v = o.getComponent<VfXContoller>();
    if (!v || !v->_bloodSplatParticle || !v->_bloodGrowParticle)
        check.problem("the player object needs a VfXContoller with _bloodSplatParticle and _bloodGrowParticle");
    // The two names tested are the ones PlayJumpAnim and VictoryDance set.
    if (!p->_animator) check.problem("PlayerStateMachine._animator is not set");
    else
        for (const char* n : {"Jump", "Dance"})
            if (!hasParam(*p->_animator, n))
                check.problem(std::string("the player's Animator has no parameter \"") + n + "\"");
    if (auto* s = o.getComponent<SkinController>()) {
        if (!s->_stickTransform || !s->_parent) check.problem("SkinController needs _stickTransform and _parent");
        // Empty entries are allowed; only a filled one must name existing content.
        for (size_t i = 0; i < s->_skins.size(); ++i)
            if (!s->_skins[i].empty() && !eng::Content::exists(s->_skins[i].path))
                check.problem("SkinController._skins[" + std::to_string(i) + "] names \"" + s->_skins[i].path +
                              "\", which does not exist");
    } else {
        check.problem("the player object has no SkinController");
    }
    // Upgrades keep the shoot time at or above the rage interval.
    if (auto* store = check.one<Store>("Store")) {
        const float base = p->StaticShootTime;
        // Entry 1 is the number of shoot-time upgrades and entry 0 that of crosshair upgrades; a
        // list too short counts as no upgrades.
        const int maxTime = store->_maxUpgrade.size() > 1 ? store->_maxUpgrade[1] : 0;
        // Tests the step both as seconds taken off and as a share of the base, and the lower
        // result counts. With base 0.6, step 0.1 and 4 upgrades, a is 0.2 and b is 0.36, so 0.2 is
        // reported; with step 0.05 they are 0.4 and 0.48, and both pass.
        const float a = base - store->_upgrade_BaseTime * maxTime, b = base * (1 - store->_upgrade_BaseTime * maxTime);
        // The small margin keeps float rounding from reporting a value that is meant to be exactly
        // 0.3.
        if (std::min(a, b) < 0.3f - 1e-4f)
            check.problem("StaticShootTime " + ContentCheck::num(base) + " falls to " +
                          ContentCheck::num(std::min(a, b)) + " s after " + std::to_string(maxTime) +
                          " shoot-time upgrades; keep it at or above the rage interval 0.3 s");
        // A missing gun has been reported above, so it is only skipped here.
        if (auto* g = p->Gun.get()) {
            const int maxScale = store->_maxUpgrade.empty() ? 0 : store->_maxUpgrade[0];
            // A normal scale of 1 with a step of 0.1 and 5 upgrades needs 1.5 on that axis, so a
            // rage scale of 1.4 is reported.
            Vec3 need = g->_normalModeScale * (1.0f + store->_upgrade_BaseScale * maxScale);
            for (int k = 0; k < 3; ++k)
                if (g->_rageModeScale[k] < need[k] - 1e-4f) {
                    check.problem("Gun._rageModeScale is below the fully upgraded crosshair (" +
                                  ContentCheck::num(need[k]) + " on axis " + std::to_string(k) +
                                  "); rage would shrink it");
                    // One axis is enough; further axes would repeat the same problem.
                    break;
                }
        }
    }
}

} // namespace game
