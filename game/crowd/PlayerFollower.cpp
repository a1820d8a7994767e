/*
 * Takes a friend from an idle pose through recruitment, the run behind the gun and the finale. The
 * first frame picks a pose, subscribes to the finish and wood events and switches per-frame work
 * off. StartFollowingUs switches it on again, and onFrame then feeds the NavAgent destinations
 * until SetParent ends the run at the finish. _isItfollower is the shared gate: jump, dance,
 * parenting and the final freeze skip a friend that has not joined. The content rule at the end
 * checks that friends carry the parts, animator parameters and start states these handlers rely
 * on.
 */
#include "game/crowd/PlayerFollower.h"

#include "eng/anim/Animator.h"
#include "eng/core/ContentRules.h"
#include "eng/core/Log.h"
#include "eng/core/Random.h"
#include "eng/core/Tween.h"
#include "eng/fx/ParticleEffect.h"
#include "eng/motion/PathFollower.h"
#include "eng/nav/NavAgent.h"
#include "eng/nav/NavObstacle.h"
#include "eng/physics/Collider.h"
#include "eng/physics/RigidBody.h"
#include "eng/render/MeshRenderer.h"
#include "game/core/ContentChecks.h"
#include "game/core/GameFlowService.h"
#include "game/crowd/CheckDistanceFromWood.h"
#include "game/crowd/FriendAi.h"
#include "game/crowd/FriendDistanceController.h"
#include "game/finale/PostLevel.h"
#include "game/finale/WoodTrigger.h"
#include "game/fx/VfXContoller.h"
#include "game/gun/Gun.h"
#include "game/gun/HeartScaler.h"
#include "game/track/PathController.h"

namespace game {

namespace {
constexpr float kLaneOffset = 0.8f;
// The two bounds are not symmetric around zero, so a spot to the left of the gun has more room
// than one to the right.
constexpr float kLaneMin = -1.35f;
constexpr float kLaneMax = 1.0f;
constexpr float kCatchUpBehind = 1.5f;
constexpr float kCatchUpYaw = -180.0f;
constexpr float kTurnSeconds = 0.2f;
// Added to the gun's own follow speed, so a friend can close a gap: with the gun at 5 the agent
// runs at 5.4.
constexpr float kSpeedOverRun = 0.4f;
constexpr float kFinishSpread = 0.5f;
constexpr float kFinishSpreadSeconds = 0.5f;

// One bit per kind of fault, so that reportOnce can remember them all in a single integer.
enum : uint32_t { kNoGun = 1u << 0, kNoRegistry = 1u << 1, kNoAgent = 1u << 2, kNoBody = 1u << 3 };

// Returns null when the service registry or its entry is absent; callers test the result and go on
// without the finale's counter.
PostLevel* postLevel() {
    auto* flow = GameFlowService::Instance.get();
    return flow ? flow->PostLevel.get() : nullptr;
}
FriendAi* crowdRegistry() {
    auto* flow = GameFlowService::Instance.get();
    return flow ? flow->FriendAi.get() : nullptr;
}
} // namespace

// Logs each kind of fault once per friend. With kNoGun (1) and kNoAgent (4) already reported,
// _reported is 5, and another call with bit 4 returns at the first test. StartFollowingUs and
// SetParent share kNoRegistry, so whichever of them reports first silences the other.
void PlayerFollower::reportOnce(uint32_t bit, const std::string& text) {
    if (_reported & bit) return;
    _reported |= bit;
    eng::Log::error("PlayerFollower on \"" + gameObject().path() + "\": " + text);
}

// Sets up the references and event handlers while the friend still stands idle. The Animator has
// to be fetched before RandomStartAnimation, which sets the pose through it.
void PlayerFollower::onFirstFrame() {
    WoodTrigger::OnWoodTriggered.subscribe(this, [this] { MakeKinematik(); });
    _animator = eng::Ref<eng::Animator>(getComponent<eng::Animator>());
    RandomStartAnimation();
    CheckDistanceFromWood::OnCrowdParentReachedTarget.subscribe(this, [this] { RigidbodyControl(); });
    WoodTrigger::OnWoodTriggered.subscribe(this, [this] { VictoryDance(); });
    Gun* gun = Gun::Find();
    if (gun) target = eng::Ref<eng::GameObject>(&gun->gameObject());
    else reportOnce(kNoGun, "no gun in the scene; a recruited friend has nowhere to run");
    if (!agent) agent = eng::Ref<eng::NavAgent>(getComponent<eng::NavAgent>());
    // The speed is read from the gun's path once, here; a later change of followSpeed does not
    // reach the agent.
    if (gun && gun->PathFollower()) setAgentSpeed(gun->PathFollower()->followSpeed + kSpeedOverRun);
    PathController::OnFinish.subscribe(this, [this] { SetParent(); });
    PathController::OnFinish.subscribe(this, [this] { JumpAnimation(); });
    agent = eng::Ref<eng::NavAgent>(getComponent<eng::NavAgent>());
    if (!agent) reportOnce(kNoAgent, "the friend has no NavAgent; it cannot run");
    // Both references name the same gun: StartFollowingUs reads charPos to pick a side, onFrame
    // reads target to chase.
    charPos = target;
    // Standing: nothing to do per frame until the friend joins.
    setEnabled(false);
}

// Switches on one randomly chosen animator flag and keeps its name in _choosedString, so that
// SetFalseAnimator can switch the same flag off later. With no names given, the string stays empty
// and SetFalseAnimator does nothing.
void PlayerFollower::RandomStartAnimation() {
    if (_parametrName.empty()) {
        eng::Log::warning("PlayerFollower on \"" + gameObject().path() + "\": _parametrName is empty; no start pose");
        _choosedString.clear();
        return;
    }
    _choosedString =
        _parametrName[static_cast<size_t>(eng::Random::range(0, static_cast<int32_t>(_parametrName.size())))];
    if (auto* a = _animator.get()) a->setBool(_choosedString, true);
}

// Recruits the friend: picks its side of the gun, enters it in the crowd list, swaps the idle pose
// for the run and enables onFrame.
void PlayerFollower::StartFollowingUs() {
    // A friend whose panic run has begun is leaving the track (and will vanish); it cannot join.
    if (auto* panic = getComponent<FriendDistanceController>(); panic && panic->leavingTrack()) return;

    eng::GameObject* gun = charPos.get();
    if (!gun) {
        if (Gun* g = Gun::Find()) gun = &g->gameObject();
    }
    // Without any gun the centre is taken as 0, which gives a spot at -0.8 or 0.8.
    float gunX = gun ? gun->transform().position().x : 0.0f;
    float r = eng::Random::value();
    // An even chance decides the side, then the clamp keeps the spot on the track. With the gun at
    // x 0.5 the left spot is -0.3, while the right one would be 1.3 and is cut to 1.0.
    xx = eng::clampf(r < 0.5f ? gunX - kLaneOffset : gunX + kLaneOffset, kLaneMin, kLaneMax);

    if (FriendAi* registry = crowdRegistry()) registry->AddToList(&gameObject());
    else reportOnce(kNoRegistry, "no crowd registry (FriendAi) in the service registry");
    SetFalseAnimator();
    // The flag makes the finale's count go up once per friend, even if this method is called
    // again. TrigerFriend clears it when it takes the friend out of the count.
    if (!_isItfollower) {
        _isItfollower = true;
        if (PostLevel* post = postLevel()) post->AddFriend();
    }
    if (auto* a = _animator.get()) a->setBool("Run", true);
    // Puts onFrame into its first phase, the run to a spot behind the gun, before the direct
    // chase.
    _isItInStartFollowing = true;
    setEnabled(true);
}

// Works in two phases: first the agent heads for the chosen side behind the gun, then it chases
// the gun itself. The destination is set anew each frame because the gun keeps moving.
void PlayerFollower::onFrame() {
    eng::GameObject* gun = target.get();
    if (!gun) return;
    if (_isItInStartFollowing) {
        // A recruited friend must not start its panic run, so that component is switched off
        // during the catch-up.
        if (auto* panic = getComponent<FriendDistanceController>()) panic->setEnabled(false);
        eng::Tweens::rotateWorldAxis(gameObject(), 1, kCatchUpYaw, kTurnSeconds);
        eng::Transform* gunParent = gun->transform().parent();
        // The gun's parent is preferred as the reference point; the gun's own position serves only
        // when it has no parent.
        eng::Vec3 base = gunParent ? gunParent->position() : gun->transform().position();
        eng::Vec3 catchUp(xx, base.y, base.z - kCatchUpBehind);
        setAgentDestination(catchUp);
        // The phase ends once the friend is level with the spot or behind it in z. With the base
        // at z 20 the spot is at 18.5: a friend at 19 is still ahead of it, one at 18.4 moves on
        // to the chase.
        if (transform().position().z - catchUp.z <= 0) {
            // The obstacle served the standing friend; it goes off here as the friend starts to
            // run with the crowd.
            setObstacleEnabled(false);
            _isItInStartFollowing = false;
        }
    } else {
        setAgentDestination(gun->transform().position());
    }
}

// Undoes the flag set by RandomStartAnimation, so the idle pose does not compete with "Run".
void PlayerFollower::SetFalseAnimator() {
    if (_choosedString.empty()) return;
    if (auto* a = _animator.get()) a->setBool(_choosedString, false);
}

// Turns the cube's trigger collider solid. TrigerFriend calls this when the friend touches an
// object tagged "Wood".
void PlayerFollower::xxx() {
    eng::GameObject* cube = _cube.get();
    if (!cube) return;
    if (auto* c = cube->getComponent<eng::Collider>()) c->setTrigger(false);
}

// Schedules the freeze for one second after the wood's RotateTime, or 1.5 seconds after the event
// when there is no PostLevel.
void PlayerFollower::MakeKinematik() {
    if (!_isItfollower) return;
    PostLevel* post = postLevel();
    float rotate = post ? post->RotateTime : 0.5f;
    startRoutine(IE_MakeKinematic(rotate + 1.0f));
}

// After the wait, faces the friend along +z and makes its body kinematic, which ends the physics
// motion begun by RigidbodyControl.
eng::Routine PlayerFollower::IE_MakeKinematic(float wait) {
    co_await eng::waitSeconds(wait);
    transform().setRotation(eng::lookRotation(eng::Vec3(0, 0, 1)));
    if (auto* body = _rb.get()) body->setKinematic(true);
}

// Clears "Run" before setting "Dance", so the two flags are not on together.
void PlayerFollower::VictoryDance() {
    if (!_isItfollower) return;
    if (auto* a = _animator.get()) {
        a->setBool("Run", false);
        a->setBool("Dance", true);
    }
}

// Ends the run at the finish. A follower gets its finale colliders and cubes, spreads sideways and
// becomes a child of the crowd parent; every friend, recruited or not, loses its agent and its
// per-frame work.
void PlayerFollower::SetParent() {
    FriendAi* registry = crowdRegistry();
    friendAi = eng::Ref<FriendAi>(registry);
    eng::GameObject* crowd = registry ? registry->Parent() : nullptr;
    if (!crowd) reportOnce(kNoRegistry, "no crowd parent (FriendAi._parent) at the finish");
    if (_isItfollower) {
        // The solid box has nothing to touch during the run (the crowd does not meet itself; the
        // trigger capsule meets the obstacles and the gates): it stays off until the finish, one
        // moving proxy less per friend, and the finale has it as before.
        if (auto* box = _boxcollider.get()) box->setEnabled(true);
        if (eng::GameObject* cube = _cube.get()) cube->setActive(true);
        if (eng::GameObject* c = _CubeForControlDistanceOFFriends.get()) c->setActive(true);
        // A random x between -0.5 and 0.5 over half a second spreads the friends out instead of
        // leaving them in their running lanes.
        eng::Tweens::moveX(gameObject(), eng::Random::range(-kFinishSpread, kFinishSpread), kFinishSpreadSeconds);
        transform().setRotation(eng::lookRotation(eng::Vec3(0, 0, 1)));
        if (crowd) transform().setParent(&crowd->transform(), true);
    }
    // The crowd parent is taken out of its own parent outside the follower test, so it happens
    // even when this friend never joined.
    if (crowd) crowd->transform().setParent(nullptr, true);
    // The agent has to stop here: from now on the crowd parent carries the friend, and an active
    // agent would go on steering it.
    setAgentEnabled(false);
    setEnabled(false);
}

void PlayerFollower::JumpAnimation() {
    if (!_isItfollower) return;
    if (auto* a = _animator.get()) {
        a->setBool("Run", false);
        a->setBool("Jump", true);
    }
}

// Hands the friend to physics when the crowd parent reaches its target. The body must be
// non-kinematic for the fall, and the box that SetParent enabled goes off again.
void PlayerFollower::RigidbodyControl() {
    if (auto* body = _rb.get()) {
        body->setKinematic(false);
        // A rider was carried by the crowd parent, not moving by itself: it drops from rest
        // rather than keep the jump's speed and overshoot the lever.
        body->setVelocity(eng::Vec3(0.0f));
    } else reportOnce(kNoBody, "no _rb is set; the friend cannot fall onto the lever");
    if (auto* box = _boxcollider.get()) box->setEnabled(false);
}

void PlayerFollower::setAgentEnabled(bool on) {
    if (auto* a = agent.get()) a->setEnabled(on);
}

// Does nothing without an agent, so onFrame can call it unconditionally; the missing agent was
// already reported on the first frame.
void PlayerFollower::setAgentDestination(const eng::Vec3& point) {
    if (auto* a = agent.get()) a->setDestination(point);
}

void PlayerFollower::setAgentSpeed(float speed) {
    if (auto* a = agent.get()) a->speed = speed;
}

void PlayerFollower::setObstacleEnabled(bool on) {
    if (auto* o = getComponent<eng::NavObstacle>()) o->setEnabled(on);
}

// The strings are written out separately from the C++ names, so renaming a member leaves its
// registered name as it was. The private state flags are not registered.
RS_COMPONENT(PlayerFollower) {
    t.field("_animator", &PlayerFollower::_animator);
    t.field("_parametrName", &PlayerFollower::_parametrName);
    t.field("agent", &PlayerFollower::agent);
    t.field("target", &PlayerFollower::target);
    t.field("friendAi", &PlayerFollower::friendAi);
    t.field("_cube", &PlayerFollower::_cube);
    t.field("_rb", &PlayerFollower::_rb);
    t.field("_boxcollider", &PlayerFollower::_boxcollider);
    t.field("_CubeForControlDistanceOFFriends", &PlayerFollower::_CubeForControlDistanceOFFriends);
    t.field("charPos", &PlayerFollower::charPos);
    t.field("_choosedString", &PlayerFollower::_choosedString);
    t.field("xx", &PlayerFollower::xx);
    t.method("StartFollowingUs", &PlayerFollower::StartFollowingUs);
    t.method("SetFalseAnimator", &PlayerFollower::SetFalseAnimator);
    t.method("xxx", &PlayerFollower::xxx);
    t.method("MakeKinematik", &PlayerFollower::MakeKinematik);
}

namespace {
// The friend's make-up: tag, follower, colliders, agent, obstacle, children, animations.
void checkFriend(eng::ContentCheck& check, PlayerFollower& f) {
    using eng::ContentCheck;
    using eng::GameObject;
    GameObject& o = f.gameObject();
    const std::string who = "friend " + ContentCheck::nameOf(&o);
    if (o.tag != "Friend") check.problem(who + " must be tagged \"Friend\" (it is \"" + o.tag + "\")");
    // Compared by registered type name, so the spelling here must match the components' own names
    // exactly.
    for (const char* t : {"TrigerFriend", "FriendDistanceController", "VfXContoller"}) {
        bool has = false;
        for (auto& c : o.components()) has |= c->typeName() == t;
        if (!has) check.problem(who + " has no " + t);
    }
    auto* anim = o.getComponent<eng::Animator>();
    if (!anim) check.problem(who + " has no Animator");
    else {
        // "Run", "Jump" and "Dance" are set by PlayerFollower itself; a flag name unknown to the
        // Animator would leave that step without its animation.
        for (const char* p : {"Run", "Jump", "Dance", "PanicRun", "Dive"})
            if (!hasParam(*anim, p)) check.problem(who + ": its Animator has no parameter \"" + p + "\"");
        if (f._parametrName.empty()) check.problem(who + ": PlayerFollower._parametrName is empty");
        for (auto& n : f._parametrName)
            if (!hasParam(*anim, n))
                check.problem(who + ": idle pose \"" + n + "\" is not a parameter of its Animator");
    }
    auto* agent = o.getComponent<eng::NavAgent>();
    if (!agent || !agent->enabled()) check.problem(who + " needs an enabled NavAgent");
    auto* nob = o.getComponent<eng::NavObstacle>();
    if (!nob || !nob->enabled()) check.problem(who + " needs an enabled NavObstacle");
    auto* rb = o.getComponent<eng::RigidBody>();
    if (!rb || !rb->isKinematic) check.problem(who + " needs a kinematic RigidBody");
    // One trigger among several colliders is enough, since the solid box is meant to exist beside
    // it.
    bool trigger = false;
    std::vector<eng::Collider*> cs;
    o.getComponents(cs);
    for (auto* c : cs) trigger |= c->isTrigger;
    if (!trigger) check.problem(who + " needs a trigger collider on its own object");
    if (!f._boxcollider) check.problem(who + ": PlayerFollower._boxcollider is not set");
    else if (f._boxcollider->isTrigger) check.problem(who + ": PlayerFollower._boxcollider must be solid");
    if (!f._rb) check.problem(who + ": PlayerFollower._rb is not set");
    if (!f._cube) check.problem(who + ": PlayerFollower._cube is not set");
    else {
        // The cube starts inactive because SetParent activates it at the finish, and starts as a
        // trigger because xxx turns it solid only on touching the wood.
        if (f._cube->activeSelf()) check.problem(who + ": _cube must be inactive in the scene");
        auto* cc = f._cube->getComponent<eng::Collider>();
        if (!cc || !cc->isTrigger) check.problem(who + ": _cube needs a trigger collider");
    }
    if (!f._CubeForControlDistanceOFFriends) check.problem(who + ": _CubeForControlDistanceOFFriends is not set");
    else if (f._CubeForControlDistanceOFFriends->activeSelf())
        check.problem(who + ": _CubeForControlDistanceOFFriends must be inactive in the scene");
    if (auto* d = o.getComponent<game::FriendDistanceController>()) {
        // The size is tested first, so the two elements are read only when both exist. The pair
        // 1.8, -1.8 passes; -1.8, 1.8 is reported.
        if (d->_limitOfPlatforms.size() != 2 || !(d->_limitOfPlatforms[0] > d->_limitOfPlatforms[1]))
            check.problem(who + ": FriendDistanceController._limitOfPlatforms must be [+x edge, -x edge]");
        // Written as a negated comparison so that a NaN is reported too, not just zero and
        // negative values.
        if (!(d->_forceAmountX > 0)) check.problem(who + ": FriendDistanceController._forceAmountX must be above 0");
        if (d->_collider.empty()) check.problem(who + ": FriendDistanceController._collider is empty");
    }
    if (auto* v = o.getComponent<game::VfXContoller>())
        if (!v->_bloodSplatParticle || !v->_bloodGrowParticle || !v->_friendTriggereParticle)
            check.problem(who +
                          ": VfXContoller needs _bloodSplatParticle, _bloodGrowParticle and _friendTriggereParticle");
    std::vector<game::HeartScaler*> hearts;
    o.getComponentsInChildren(hearts, true);
    if (hearts.empty()) check.problem(who + " has no HeartScaler heart");
    for (auto* h : hearts) {
        if (h->_parent.get() != &o) check.problem(who + ": its HeartScaler._parent must be the friend itself");
        if (auto* m = h->gameObject().getComponent<eng::MeshRenderer>(); m && m->enabled())
            check.problem(who + ": the heart's MeshRenderer must be disabled in the scene");
    }
}
} // namespace

// Checks the link from both ends: each PlayerFollower must be a complete friend, and each collider
// object tagged "Friend" must have a PlayerFollower.
RS_CONTENT_RULE(friends, eng::kRulesTemplate | eng::kRulesStage | eng::kRulesGameplay) {
    using eng::ContentCheck;
    using eng::GameObject;
    for (auto* f : check.all<game::PlayerFollower>()) checkFriend(check, *f);
    // A collider tagged "Friend" sits on an object with a PlayerFollower.
    check.forEachObject([&](GameObject& o) {
        if (o.tag == "Friend" && o.getComponent<eng::Collider>() && !o.getComponent<game::PlayerFollower>())
            check.problem("collider on " + ContentCheck::nameOf(&o) +
                          " is tagged \"Friend\" but its object has no PlayerFollower");
    });
}

} // namespace game
