/*
 * Aims the player's gun, fires its projectiles and recruits the friends they land near. Swipes
 * change two stored angles, from which the gun's turn and the crosshair's distance are derived.
 * When PlayerMoveState raises OnShoot, the parabola rig is laid from the muzzle to the crosshair,
 * a pooled projectile is sent along it and the damage-area marker is put at the crosshair. When
 * ProjectileTrigger reports the landing, the friends in a box around that marker start to follow,
 * and the projectile goes back to the pool. The content rule at the end checks the scene set-up
 * that these steps depend on.
 */
#include "game/gun/Gun.h"

#include "eng/core/Content.h"
#include "eng/core/ContentRules.h"
#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/core/SceneLoader.h"
#include "eng/motion/ObjectPool.h"
#include "eng/motion/ParabolaFollower.h"
#include "eng/motion/PathFollower.h"
#include "eng/physics/Collider.h"
#include "eng/physics/Physics.h"
#include "game/core/GameEvents.h"
#include "game/core/GameFlowService.h"
#include "game/crowd/FriendDistanceController.h"
#include "game/crowd/PlayerFollower.h"
#include "game/gun/ProjectileController.h"
#include "game/gun/ProjectileTrigger.h"
#include "game/player/InputController.h"
#include "game/player/PlayerMoveState.h"
#include "game/player/PlayerStateMachine.h"

#include <cmath>
#include <stdexcept>

namespace game {

namespace {
// Pitches are in degrees, and a more negative one puts the crosshair farther away. With a
// _forwardSense of 5 the range of -45 to -10 gives distances of 9 to 2.
constexpr float kMinPitch = -45.0f; // steepest aim
constexpr float kMaxPitch = -10.0f; // flattest aim
constexpr float kYawLimit = 25.0f;
// Must lie between kMinPitch and kMaxPitch, since onEnable sets it without clamping.
constexpr float kPitchAfterEnable = -20.0f;
// Relative to the crosshair's parent, which the content rule wants 0.35 above the ground, so the
// crosshair lies on the ground. The two numbers have to change together.
constexpr float kCrosshairHeight = -0.35f;

// One bit for each kind of problem, so reportOnce can log each a single time per gun. A new kind
// needs a bit of its own.
enum : uint32_t {
    kNoForwardSense = 1u << 0,
    kNoCrosshair = 1u << 1,
    kNoCentre = 1u << 2,
    kNoTemplate = 1u << 3,
    kNoController = 1u << 4,
    kNoRig = 1u << 5,
    kNoDamageArea = 1u << 6,
    kNoFollower = 1u << 7,
    kNoSpawnpose = 1u << 8,
    kFriendWithoutFollower = 1u << 9,
};
} // namespace

// Prefers the gun held by the current player and searches the scene only when that chain is broken
// somewhere. Null when there is no engine or no gun.
Gun* Gun::Find() {
    if (auto* flow = GameFlowService::Instance.get())
        if (auto* player = flow->PlayerStateMachine.get())
            if (Gun* g = player->Gun.get()) return g;
    if (auto* engine = eng::Engine::tryGet()) return engine->findFirst<Gun>();
    return nullptr;
}

// Keeps the log readable when a fault recurs on each frame or shot. Methods share bits, so a
// missing crosshair reported by one is not reported again by another.
void Gun::reportOnce(uint32_t bit, const std::string& text) {
    if (_reported & bit) return;
    _reported |= bit;
    eng::Log::error("Gun on \"" + gameObject().path() + "\": " + text);
}

void Gun::failOnTemplate(const std::exception& e) {
    // A template that cannot be copied leaves the game without shots: the run ends, once.
    if (_reported & kNoTemplate) return;
    // Set before the run is failed, so that later shots return at the check above.
    _reported |= kNoTemplate;
    eng::Engine::get().failRun("Gun on \"" + gameObject().path() +
                               "\": cannot copy the projectile template: " + e.what());
}

// Inside the class this method hides the type of the same name, which is why the type is written
// with its namespace.
eng::PathFollower* Gun::PathFollower() const { return _pathFollower.get(); }

void Gun::onEnable() {
    // Only the pitch is reset; the yaw keeps its last value.
    angleX = kPitchAfterEnable;
    SetCrossHairPosition();
}

void Gun::onFirstFrame() {
    if (auto* flow = GameFlowService::Instance.get())
        if (auto* events = flow->gameEvents.get()) {
            events->OnPlayerWon.subscribe(this, [this] { DeactiveCrossHair(); });
            events->OnPlayerLost.subscribe(this, [this] { DeactiveCrossHair(); });
        }
    // The shot and the marker both read the crosshair and neither moves it, so they agree on the
    // same target.
    PlayerMoveState::OnShoot.subscribe(this, [this] { GetObjectFromPool(); });
    PlayerMoveState::OnShoot.subscribe(this, [this] { MarkDamageArea(); });
    ProjectileTrigger::OnGroundTriggered.subscribe(this, [this](eng::GameObject* p) { EffectToFreinds(p); });

    // The projectile's speed is read from a copy of the template, which then waits in the pool
    // for the first shot.
    if (_projectileTemplate.empty()) {
        reportOnce(kNoTemplate, "no _projectileTemplate is set; the gun cannot shoot");
        return;
    }
    // Spawning can throw, so the whole reading of the template stands inside the try.
    eng::ObjectPool& pool = eng::ObjectPool::get();
    try {
        eng::GameObject* copy = pool.spawn(_projectileTemplate);
        // AdjustParabola uses this speed for the lead of each shot. Without a ParabolaFollower the
        // field keeps the value it had.
        if (auto* follower = copy->getComponent<eng::ParabolaFollower>()) _parabolaSpeed = follower->speed;
        else
            reportOnce(kNoFollower,
                       "the projectile template \"" + _projectileTemplate.path + "\" has no ParabolaFollower");
        pool.returnToPool(copy);
    } catch (const std::exception& e) {
        failOnTemplate(e);
    }
}

// The vertical amount comes first. Both are floats, so swapped arguments would compile and
// exchange pitch and yaw.
void Gun::UpdateOnFingerDown(float _swipedAmountY, float _swipedAmountX) {
    // Only an inactive InputController blocks the aim; when the flow or the controller is missing
    // the swipe still counts.
    if (auto* flow = GameFlowService::Instance.get())
        if (auto* input = flow->InputController.get())
            if (!input->gameObject().activeInHierarchy()) return;
    // A broken report (a division by a zero screen size upstream) must not poison the aim.
    if (!std::isfinite(_swipedAmountY)) _swipedAmountY = 0;
    // The angles accumulate, so a single NaN would stay in each later sum.
    if (!std::isfinite(_swipedAmountX)) _swipedAmountX = 0;

    // The amounts are rates per second of a 60 Hz frame: the same swipe turns the gun by the same
    // angle at any frame rate.
    angleY = eng::clampf(angleY + kSwipeFrameTime * _swipedAmountX, -kYawLimit, kYawLimit);
    // The stored angle itself is clamped, so a swipe past the limit is not remembered. From -44 a
    // step of -3 stops at -45, and a following step of 2 moves it to -43 at once.
    angleX = eng::clampf(angleX + kSwipeFrameTime * _swipedAmountY, kMinPitch, kMaxPitch);
    // The turn is set whole from the stored angles rather than added to the old one, so no roll
    // can build up.
    transform().setEulerAngles(eng::Vec3(angleX, angleY, 0));
    // Sphere takes only the yaw and stays level whatever the pitch.
    if (eng::GameObject* sphere = Sphere.get()) sphere->transform().setEulerAngles(eng::Vec3(0, angleY, 0));
    SetCrossHairPosition();
}

void Gun::SetCrossHairPosition() {
    // Guards the division below; the crosshair then keeps its last place.
    if (_forwardSense == 0) {
        reportOnce(kNoForwardSense, "_forwardSense is 0; the crosshair stays where it is");
        return;
    }
    // A _forwardSense of 5 turns a pitch of -20 into 4 units ahead. A larger value brings the
    // crosshair closer and makes it react less to the same swipe.
    zMove = -angleX / _forwardSense;
    eng::GameObject* crosshair = _crosshair.get();
    if (!crosshair) {
        reportOnce(kNoCrosshair, "no _crosshair is set");
        return;
    }
    float x = 0;
    // A local x, which fits the crosshair only because both share a parent; the content rule
    // checks that.
    if (eng::GameObject* centre = Centre.get()) x = centre->transform().localPosition().x;
    else reportOnce(kNoCentre, "no Centre is set; the crosshair keeps to x 0");
    crosshair->transform().setLocalPosition(eng::Vec3(x, kCrosshairHeight, zMove));
}

// This scale matters beyond looks: MarkDamageArea copies it to the marker, and EffectToFreinds
// takes the size of its recruiting box from it.
void Gun::SetCrosshairScale() {
    if (eng::GameObject* crosshair = _crosshair.get()) crosshair->transform().setLocalScale(_normalModeScale);
    else reportOnce(kNoCrosshair, "no _crosshair is set");
}

// Starts the run by enabling the player's state machine and then the path follower.
// RunOneFrameFollowing switches the same two off.
void Gun::ActivateSpline() {
    if (auto* flow = GameFlowService::Instance.get())
        if (auto* player = flow->PlayerStateMachine.get()) player->setEnabled(true);
    ActivateFollow();
}

void Gun::ActivateFollow() {
    if (auto* follower = _pathFollower.get()) follower->setEnabled(true);
}

// Waits for the end of the current frame, so that both components can still act in it, and then
// disables them. The references are looked up after the wait because they may have changed by
// then.
eng::Routine Gun::RunOneFrameFollowing() {
    co_await eng::endOfFrame();
    if (auto* flow = GameFlowService::Instance.get())
        if (auto* player = flow->PlayerStateMachine.get()) player->setEnabled(false);
    if (auto* follower = _pathFollower.get()) follower->setEnabled(false);
}

void Gun::DeactiveCrossHair() {
    if (eng::GameObject* crosshair = _crosshair.get()) crosshair->setActive(false);
}

// Lays the rig for one shot, in world space. With the muzzle at (0, 3, 0), the crosshair at (0, 0,
// 4) and a _yRatio of 0.8, d is 5 and the apex height 4. With IncreaseZOfTargetRatio 0.01, a run
// speed of 5 and a _parabolaSpeed of 10 the lead is 2.5, so the shot lands at z 6.5 and the apex
// has z 2.5.
void Gun::AdjustParabola() {
    eng::GameObject* spawn = _spawnpose.get();
    eng::GameObject* crosshair = _crosshair.get();
    if (!spawn || !crosshair) {
        reportOnce(kNoSpawnpose, "a shot needs both _spawnpose and _crosshair");
        return;
    }
    // The order is fixed: start, apex, landing point. The tests run from left to right, so the
    // size is checked before any element is read.
    if (_parabolaPoints.size() < 3 || !_parabolaPoints[0] || !_parabolaPoints[1] || !_parabolaPoints[2]) {
        reportOnce(kNoRig, "_parabolaPoints must name the rig's three points");
        return;
    }
    eng::Vec3 p0 = spawn->transform().position();
    eng::Vec3 aim = crosshair->transform().position();
    float d = glm::length(aim - p0);
    // Without a path follower the speed is 0 and the shot lands right at the crosshair.
    float runSpeed = _pathFollower ? _pathFollower->followSpeed : 0.0f;
    // The lead pushes the landing point along the track, in step with the run and the shot.
    eng::Vec3 p2 = aim + eng::Vec3(0, 0, d * IncreaseZOfTargetRatio * runSpeed * _parabolaSpeed);
    // The apex is a world height; its z lies half the unpushed distance ahead of the muzzle.
    eng::Vec3 p1((p2.x + p0.x) * 0.5f, d * _yRatio, p0.z + d * 0.5f);
    _parabolaPoints[0]->transform().setPosition(p0);
    _parabolaPoints[1]->transform().setPosition(p1);
    _parabolaPoints[2]->transform().setPosition(p2);
}

void Gun::GetObjectFromPool() {
    // The rig has to be in place before ShootWithGravity is handed the parabola below.
    AdjustParabola();
    if (_projectileTemplate.empty()) {
        reportOnce(kNoTemplate, "no _projectileTemplate is set; the gun cannot shoot");
        return;
    }
    eng::GameObject* copy = nullptr;
    try {
        copy = eng::ObjectPool::get().spawn(_projectileTemplate);
    } catch (const std::exception& e) {
        failOnTemplate(e);
        return;
    }
    // The copy is moved to the muzzle before it is launched, as it may be one that has already
    // flown.
    if (eng::GameObject* spawn = _spawnpose.get()) copy->transform().setPosition(spawn->transform().position());
    if (auto* controller = copy->getComponent<ProjectileController>()) controller->ShootWithGravity(_parabola.get());
    else
        reportOnce(kNoController,
                   "the projectile template \"" + _projectileTemplate.path + "\" has no ProjectileController");
}

void Gun::MarkDamageArea() {
    eng::GameObject* area = _damageArea.get();
    eng::GameObject* crosshair = _crosshair.get();
    if (!area || !crosshair) {
        reportOnce(kNoDamageArea, "marking the damage area needs both _damageArea and _crosshair");
        return;
    }
    const eng::Transform& c = crosshair->transform();
    // The small lift keeps the marker from lying at exactly the crosshair's height.
    area->transform().setPosition(c.position() + eng::Vec3(0, 0.02f, 0));
    area->transform().setRotation(c.rotation());
    // A local scale is copied, so the two have the same size only while their parents are scaled
    // alike.
    area->transform().setLocalScale(c.localScale());
}

// Handles one landing. A null projectile is ignored; any other goes back to the pool at the end,
// even when the area or the crosshair is missing and nobody can be recruited.
void Gun::EffectToFreinds(eng::GameObject* projectile) {
    if (!projectile) return;
    projectilee = eng::Ref<eng::GameObject>(projectile);
    eng::GameObject* area = _damageArea.get();
    eng::GameObject* crosshair = _crosshair.get();
    if (area && crosshair) {
        // The box is the crosshair's size and turn as they are now, around the latest shot's marker.
        const eng::Transform& c = crosshair->transform();
        // The list is a member reused between landings, so it is emptied before the query and
        // again afterwards, which leaves no collider pointers behind.
        _hits.clear();
        int joined = 0;
        // The box is given by its half-size, hence the 0.5: a crosshair scale of (3, 1, 3) reaches
        // 1.5 to each side.
        eng::Physics::overlapBox(area->transform().position(), c.localScale() * 0.5f, c.rotation(), eng::kAllLayers,
                                 _hits);
        for (size_t n = 0; n < _hits.size(); ++n) {
            eng::Collider* hit = _hits[n];
            eng::GameObject& friendObject = hit->gameObject();
            if (friendObject.tag != "Friend") continue;
            auto* follower = friendObject.getComponent<PlayerFollower>();
            if (!follower) {
                reportOnce(kFriendWithoutFollower, "a collider tagged \"Friend\" on \"" + friendObject.path() +
                                                       "\" has no PlayerFollower; such colliders are skipped");
                continue;
            }
            // A friend already running off the track (its panic run has begun) is not recruited.
            if (auto* panic = friendObject.getComponent<FriendDistanceController>(); panic && panic->leavingTrack())
                continue;
            // Raised before the friend starts to follow, and also for friends who already do.
            // VfXContoller listens to it and plays its recruit burst when the friend is near.
            OnFriendTriggered.raise(&friendObject);
            const bool before = follower->IsItFollower();
            follower->StartFollowingUs();
            // Counts only a change from not following to following. A friend with two colliders in
            // the box, or one recruited earlier, adds nothing the second time.
            joined += !before && follower->IsItFollower();
        }
        _hits.clear();
        // Invoked once per landing, however many friends joined.
        if (joined > 0) onFriendsJoined.invoke();
    } else {
        reportOnce(kNoDamageArea, "recruiting needs both _damageArea and _crosshair");
    }
    // Last, so that the listeners above still find the projectile in use.
    eng::ObjectPool::get().returnToPool(projectile);
}

// The strings are the names by which scenes and bindings reach these members, so they keep their
// spelling, odd or not.
RS_COMPONENT(Gun) {
    t.field("_forwardSense", &Gun::_forwardSense);
    t.field("_crosshair", &Gun::_crosshair);
    t.field("_rageModeScale", &Gun::_rageModeScale);
    t.field("_normalModeScale", &Gun::_normalModeScale);
    t.field("Sphere", &Gun::Sphere);
    t.field("Centre", &Gun::Centre);
    t.field("zMove", &Gun::zMove);
    t.field("angleX", &Gun::angleX);
    t.field("angleY", &Gun::angleY);
    t.field("_pathFollower", &Gun::_pathFollower);
    t.field("_projectileTemplate", &Gun::_projectileTemplate);
    t.field("_spawnpose", &Gun::_spawnpose);
    t.field("_parabola", &Gun::_parabola);
    t.field("_parabolaPoints", &Gun::_parabolaPoints);
    t.field("_damageArea", &Gun::_damageArea);
    t.field("_yRatio", &Gun::_yRatio);
    t.field("IncreaseZOfTargetRatio", &Gun::IncreaseZOfTargetRatio);
    t.field("_parabolaSpeed", &Gun::_parabolaSpeed);
    t.field("projectilee", &Gun::projectilee);
    t.field("onFriendsJoined", &Gun::onFriendsJoined);
    t.method("SetCrosshairScale", &Gun::SetCrosshairScale);
    t.method("ActivateSpline", &Gun::ActivateSpline);
    t.method("ActivateFollow", &Gun::ActivateFollow);
    t.method("GetObjectFromPool", &Gun::GetObjectFromPool);
    t.method("MarkDamageArea", &Gun::MarkDamageArea);
}

// The gun of the player: its crosshair on the ground, its rig and markers, its shot.
RS_CONTENT_RULE(gun, eng::kRulesGameplay) {
    using eng::ContentCheck;
    using eng::GameObject;
    auto* p = check.one<PlayerStateMachine>("PlayerStateMachine", false);
    if (!p) return;
    Gun* g = p->Gun.get();
    if (!g) return;
    // Written as a negation so that NaN is reported too.
    if (!(g->_forwardSense > 0)) check.problem("Gun._forwardSense must be above 0");
    GameObject* cross = g->_crosshair.get();
    if (!cross) check.problem("Gun._crosshair is not set");
    else {
        // The crosshair hangs kCrosshairHeight, 0.35, below its parent. A parent at world y 0.36
        // passes, one at 0.40 is reported.
        eng::Transform* parent = cross->transform().parent();
        if (!parent) check.problem("the crosshair needs a parent 0.35 above the ground");
        else if (std::fabs(parent->position().y - 0.35f) > 0.02f)
            check.problem("the crosshair's parent stands at world y " + ContentCheck::num(parent->position().y) +
                          "; it must stand 0.35 above the ground so that the crosshair lies on it");
        if (g->Centre && g->Centre->transform().parent() != parent)
            check.problem("Gun.Centre must share the crosshair's parent");
    }
    if (!g->Sphere) check.problem("Gun.Sphere is not set");
    if (!g->Centre) check.problem("Gun.Centre is not set");
    if (!g->_pathFollower) check.problem("Gun._pathFollower is not set");
    if (!g->_spawnpose) check.problem("Gun._spawnpose is not set");
    if (!g->_parabola || g->_parabola->transform().childCount() < 3)
        check.problem("Gun._parabola needs a rig with 3 points");
    // AdjustParabola writes to these three points, while the projectile is given _parabola, so
    // both have to describe the same rig.
    if (g->_parabolaPoints.size() != 3) check.problem("Gun._parabolaPoints must hold the rig's 3 points");
    if (!g->_damageArea) check.problem("Gun._damageArea is not set");
    else if (g->_pathFollower && g->_damageArea->transform().parent() != &g->_pathFollower->transform())
        check.problem("the damage-area marker must be a child of the object the path follower moves");
    if (g->_projectileTemplate.empty() || !eng::Content::exists(g->_projectileTemplate.path))
        check.problem("Gun._projectileTemplate \"" + g->_projectileTemplate.path + "\" does not exist");
    // Also keeps the division below from meeting a zero _forwardSense.
    if (g->_spawnpose && g->_forwardSense > 0) {
        // The 10 is the flattest pitch, kMaxPitch without its sign, and has to change with it.
        // With a _forwardSense of 5 the shortest shot is 2 long, so a _yRatio of 0.5 puts its apex
        // at 1.0: too low for a muzzle at 1.2, while 0.7 gives 1.4 and passes.
        float shortest = 10.0f / g->_forwardSense;
        if (shortest * g->_yRatio <= g->_spawnpose->transform().position().y)
            check.problem("Gun._yRatio " + ContentCheck::num(g->_yRatio) +
                          " puts the apex of the shortest shot below the muzzle");
    }
}

} // namespace game
