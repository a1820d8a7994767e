/*
 * Runs the end of a round, from the path's finish to the prize and the win panel. The finish
 * signal saves the level and shifts the jump target; the crowd's arrival starts a timer in case
 * the lever does not fire. The lever leads through RotateWood, Wait, SwichCamera and
 * MoveUpInteractable to CheckModuleHeight, which pays the prize. A crowd below full then ends the
 * round there, while a full one goes on to the boss shot, which ends it later. Steps hand over by
 * timers, tween callbacks and a coroutine, and one-way flags keep the decisive ones from running
 * twice.
 */
#include "game/finale/PostLevel.h"

#include "eng/anim/Animator.h"
#include "eng/camera/CameraBrain.h"
#include "eng/core/DevCommands.h"
#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/core/Tween.h"
#include "eng/motion/ParabolaFollower.h"
#include "eng/motion/SplinePath.h"
#include "eng/physics/RigidBody.h"
#include "game/core/GameEvents.h"
#include "game/core/GameFlowService.h"
#include "game/core/SaveData.h"
#include "game/crowd/CheckDistanceFromWood.h"
#include "game/crowd/FriendAi.h"
#include "game/finale/WoodTrigger.h"
#include "game/fx/VfXContoller.h"
#include "game/player/PlayerStateMachine.h"
#include "game/track/CameraController.h"
#include "game/track/PathController.h"
#include "game/ui/UiManager.h"

#include <cmath>
#include <limits>

namespace game {

namespace {

// The helpers here ask the registry anew on each call and pass a null on, so a caller can skip one
// step and let the finale continue.
GameFlowService* flow() { return GameFlowService::Instance.get(); }

UiManager* uiManager() {
    GameFlowService* f = flow();
    return f ? f->UiManager.get() : nullptr;
}

CameraController* cameras() {
    GameFlowService* f = flow();
    return f ? f->CameraController.get() : nullptr;
}

GameEvents* roundEvents() {
    GameFlowService* f = flow();
    return f ? f->gameEvents.get() : nullptr;
}

// The finale's camera shots by index in the camera controller's list.
constexpr int32_t kCameraDecision = 1;
constexpr int32_t kCameraRise = 2;
constexpr int32_t kCameraBoss = 3;

// The lever swings about its local x axis down to this angle.
constexpr float kWoodAngle = -104.0f;
// Pause between the lever's swing and the camera change.
constexpr float kPauseBeforeCamera = 0.05f;
// Pause before the decision when the module needs no rise.
constexpr float kPauseWithoutRise = 0.5f;
// The full crowd's tween aims this far above the top marker, so the module arrives there fast.
constexpr float kOvershoot = 2.0f;
// The king counts as landed within this distance of his target.
constexpr float kKingLandedDistance = 3.0f;
// Height of the boss flight's apex above its start.
constexpr float kApexHeight = 5.0f;

} // namespace

std::string PostLevel::where() const { return "PostLevel on \"" + gameObject().path() + "\""; }

// ---------------------------------------------------------------------------------------------
// Set-up

void PostLevel::onCreate() {
    // These commands enter the sequence midway: SetRate begins at the camera change, without the
    // swing. They share the flags with normal play, so after a ShootBoss command a full module
    // does not start a second flight.
    eng::DevCommands::add("SetRate", this, [this] { Wait(); });
    eng::DevCommands::add("TargetPosef", this, [this] { TargetPositionController(); });
    eng::DevCommands::add("ShootBoss", this, [this] { ShootBOSS(); });
}

void PostLevel::onFirstFrame() {
    PathController::OnFinish.subscribe(this, [this] { TargetPositionController(); });
    // The level is saved as finished when the path ends, before the finale has decided anything;
    // the coins are stored separately in CalculatePrize.
    PathController::OnFinish.subscribe(this, [this] { Save(); });
    SetMultipliers();
    WoodTrigger::OnWoodTriggered.subscribe(this, [this] { RotateWood(); });
    SetPositionOfHighStriker();

    // The lever's fallback counts from the crowd's arrival over it.
    CheckDistanceFromWood::OnCrowdParentReachedTarget.subscribe(this, [this] { OnCrowdArrived(); });
    if (GameEvents* ev = roundEvents()) ev->OnPlayerLost.subscribe(this, [this] { _roundLost = true; });
}

// The labels are stacked from _poseX's current position, so repeating this each frame lets them
// follow it when it moves.
void PostLevel::onFrame() { SetMultipliers(); }

// Lines the finish node up with the path's third point and sets the finale at a fixed distance
// from it, changing z only. With the point at z 100, _offset 2 and highStrikerDistance_FinishNode
// 10, the node goes to z 98 and the finale to z 108. If a piece is missing, neither is moved.
void PostLevel::SetPositionOfHighStriker() {
    eng::GameObject* pathObject = eng::Engine::get().find("Path");
    eng::SplinePath* spline = pathObject ? pathObject->getComponent<eng::SplinePath>() : nullptr;
    if (!spline) {
        eng::Log::error(where() +
                        ": no active object named \"Path\" with a spline path; the high striker stays where it is");
        return;
    }
    // worldPoint(2) below is the third point, counted from zero, so two points are not enough.
    if (spline->pointCount() < 3) {
        eng::Log::error(where() + ": the path \"" + pathObject->path() + "\" has " +
                        std::to_string(spline->pointCount()) +
                        " points, it needs at least 3; the high striker stays where it is");
        return;
    }
    eng::GameObject* node = FinishNode.get();
    if (!node) {
        eng::Log::error(where() + ": FinishNode is not set; the high striker stays where it is");
        return;
    }
    float nodeZ = spline->worldPoint(2).z - _offset;
    eng::Vec3 np = node->transform().position();
    np.z = nodeZ;
    node->transform().setPosition(np);

    eng::Vec3 rp = transform().position();
    rp.z = nodeZ + highStrikerDistance_FinishNode;
    transform().setPosition(rp);
    // A finish node inside the finale's own hierarchy moved with it: put it back.
    if (node->transform().isChildOf(&transform())) node->transform().setPosition(np);
}

// ---------------------------------------------------------------------------------------------
// Shared state

void PostLevel::AddFriend() {
    _friendCount += 1;
    // The count lives here and the UI only gets the change, so a missing UI does not lose a
    // friend.
    if (UiManager* ui = uiManager()) ui->AddCollectible(1);
}

void PostLevel::SubtractFriend() {
    // At zero neither the count nor the UI changes, which keeps the two in step.
    if (_friendCount <= 0) return;
    UiManager* ui = uiManager();
    if (ui) ui->PlayTextParticle();
    _friendCount -= 1;
    if (ui) ui->AddCollectible(-1);
}

void PostLevel::PlayConfetti() {
    VfXContoller* vfx = getComponent<VfXContoller>();
    if (!vfx) {
        eng::Log::error(where() + ": no VfXContoller on the finale's object; no confetti");
        return;
    }
    startRoutine(vfx->ConfettiPlay());
}

// ---------------------------------------------------------------------------------------------
// The path's finish

void PostLevel::Save() {
    if (SaveData* save = SaveData::Instance.get()) save->SaveLevelFinished();
    else eng::Log::error(where() + ": no SaveData; the finished level is not saved");
}

// Maps the crowd's size to a z shift of its landing point: up to 3 friends give -1, 10 or 11 give
// 1, 12 or more give 1.25, and sizes in between, such as 5, give 0. The test for 12 has to stand
// before the one for 10, which would otherwise catch those crowds too.
float PostLevel::JumpTargetShift(float friendCount) {
    if (friendCount <= 3) return -1.0f;
    if (friendCount >= 12) return 1.25f;
    if (friendCount >= 10) return 1.0f;
    return 0.0f;
}

void PostLevel::TargetPositionController() {
    // The shift is added to the current position, so a second run, by signal or by command, would
    // move the target twice. The flag is set before the target is looked up, so a missing target
    // is reported once and not tried again.
    if (_shiftDone) return;
    _shiftDone = true;
    eng::GameObject* target = _jumptarget.get();
    if (!target) {
        eng::Log::error(where() + ": _jumptarget is not set; the crowd's landing point is not shifted");
        return;
    }
    eng::Vec3 p = target->transform().position();
    p.z += JumpTargetShift(FriendCount());
    target->transform().setPosition(p);
}

// ---------------------------------------------------------------------------------------------
// The lever and the rise

void PostLevel::OnCrowdArrived() {
    // Only the first arrival starts the timer; LeverFallback decides, when it runs out, whether
    // help is still needed.
    if (_arrived) return;
    _arrived = true;
    // The delayed call holds a Ref and asks it again when it runs, because the finale may be gone
    // by then. The tween callbacks below do the same.
    eng::Ref<PostLevel> self(this);
    invokeLater(
        [self] {
            if (PostLevel* p = self.get()) p->LeverFallback();
        },
        kLeverFallbackSeconds);
}

// Keeps the finale going when the lever has not swung by the end of the timer. The trigger under
// _wood is preferred, then the first one in the scene. With neither, the channel is raised
// directly, and RotateWood runs all the same because it subscribed in onFirstFrame.
void PostLevel::LeverFallback() {
    if (_swingStarted) return;
    WoodTrigger* trigger = nullptr;
    if (eng::GameObject* wood = _wood.get()) trigger = wood->getComponentInChildren<WoodTrigger>();
    if (!trigger) trigger = eng::Engine::get().findFirst<WoodTrigger>();
    eng::Log::warning(where() + ": the lever has not fired " + std::to_string(static_cast<int>(kLeverFallbackSeconds)) +
                      " s after the crowd's arrival (friend count " + std::to_string(static_cast<int>(FriendCount())) +
                      "); it fires now");
    if (trigger) {
        trigger->Fire();
    } else {
        eng::Log::error(where() + ": no WoodTrigger in the scene; the lever's channel is raised directly");
        WoodTrigger::OnWoodTriggered.raise();
    }
}

void PostLevel::RotateWood() {
    if (_swingStarted) return;
    // Set before any other work, so that a repeated signal or the fallback timer finds the swing
    // under way and does not start a second tween.
    _swingStarted = true;

    GameFlowService* f = flow();
    if (PlayerStateMachine* player = f ? f->PlayerStateMachine.get() : nullptr) player->ActivateRigidBody();
    else eng::Log::error(where() + ": no PlayerStateMachine in the registry; the player does not drop");
    // The crowd drops onto the lever as it swings.
    if (FriendAi* crowd = f ? f->FriendAi.get() : nullptr) {
        // Gravity and contacts do not move a kinematic body; clearing the flag hands each friend
        // to the physics. Empty entries are skipped.
        for (auto& body : crowd->AllOfFriends())
            if (eng::RigidBody* rb = body.get()) rb->setKinematic(false);
    } else {
        eng::Log::error(where() + ": no FriendAi in the registry; the friends' bodies stay kinematic");
    }

    eng::GameObject* wood = _wood.get();
    if (!wood) {
        eng::Log::error(where() + ": _wood is not set; the lever does not swing");
        // Everything after the swing hangs on this call, so a missing lever costs the swing but
        // does not stall the finale.
        Wait();
        return;
    }
    // Only x is turned; y and z are passed back as they were read, so the tween leaves them where
    // they are.
    eng::Vec3 e = wood->transform().localEulerAngles();
    eng::Ref<PostLevel> self(this);
    eng::Tweens::rotateLocal(*wood, eng::Vec3(kWoodAngle, e.y, e.z), RotateTime).onComplete([self] {
        if (PostLevel* p = self.get()) p->Wait();
    });
}

// The next step is named by a string that matches its t.method entry at the end of the file, so a
// rename has to change both. The other invoke calls follow the same rule.
void PostLevel::Wait() { invoke("SwichCamera", kPauseBeforeCamera); }

void PostLevel::SwichCamera() {
    if (CameraController* c = cameras()) c->SwitchCamera(kCameraRise);
    else eng::Log::error(where() + ": no CameraController in the registry; the camera stays");
    // The rise waits for the brain's blend time, to let the camera change finish first; without a
    // brain the delay is 0.
    float blend = 0;
    if (eng::CameraBrain* brain = CameraBrain.get()) blend = brain->blendTime();
    else eng::Log::error(where() + ": CameraBrain is not set; the rise starts without waiting for the blend");
    invoke("MoveUpInteractable", blend);
}

// Turns the crowd's size into _rate and raises the module to that share of the top marker's local
// height. With _maxFriend 20, 15 friends and the marker at 8, the rate is 0.75 and the goal 6.
// With 20 friends or more the rate is 1 and the tween aims at 10, past the marker.
// CheckModuleHeight later reads _rate to choose between ending the round and the boss shot.
void PostLevel::MoveUpInteractable() {
    float count = FriendCount();
    if (_maxFriend > 0) {
        _rate = eng::clampf(count / _maxFriend, 0.0f, 1.0f);
    } else {
        eng::Log::error(where() + ": _maxFriend must be above 0, it is " + std::to_string(_maxFriend) +
                        "; any crowd counts as full");
        _rate = count > 0 ? 1.0f : 0.0f;
    }

    eng::GameObject* module = _module.get();
    eng::GameObject* top = MaxYOfINM.get();
    if (!module || !top) {
        eng::Log::error(where() + (!module ? ": _module is not set" : ": MaxYOfINM is not set") +
                        "; the module does not rise and the decision follows");
        invoke("CheckModuleHeight", kPauseWithoutRise);
        return;
    }
    float goal = _rate * top->transform().localPosition().y;
    // The module already stands at its goal, as with no friends and a local height of 0. There is
    // nothing to tween, but the decision still has to follow.
    if (module->transform().localPosition().y >= goal) {
        invoke("CheckModuleHeight", kPauseWithoutRise);
        return;
    }

    eng::Ref<PostLevel> self(this);
    if (_rate >= 1.0f) {
        // onUpdate is meant to end this tween at the marker, and onComplete is a second way into
        // the decision. Whichever comes later finds _decided set and does nothing.
        eng::Tweens::moveLocalY(*module, goal + kOvershoot, _timeToGoUp)
            .setEase(eng::Ease::OutCubic)
            .onUpdate([self](float v) {
                if (PostLevel* p = self.get()) p->CheckHeightOfModule(v);
            })
            .onComplete([self] {
                if (PostLevel* p = self.get()) p->CheckModuleHeight();
            });
    } else {
        eng::Tweens::moveLocalY(*module, goal, _timeToGoUp).setEase(eng::Ease::OutCubic).onComplete([self] {
            if (PostLevel* p = self.get()) p->CheckModuleHeight();
        });
    }
}

// Ignores the tweened value and reads the module's own height. Both heights are local, so the
// comparison needs the module and the marker to share a parent frame.
void PostLevel::CheckHeightOfModule(float) {
    if (_decided) return;
    eng::GameObject* module = _module.get();
    eng::GameObject* top = MaxYOfINM.get();
    if (!module || !top) return;
    float topY = top->transform().localPosition().y;
    eng::Vec3 p = module->transform().localPosition();
    if (p.y < topY) return;
    // Cancelled before the position is set, or the next update would carry the module on past the
    // marker. The decision comes last because CalculatePrize reads the module's final height.
    eng::Tweens::cancelAll(*module);
    p.y = topY; // it stops exactly at the top marker
    module->transform().setLocalPosition(p);
    CheckModuleHeight();
}

bool PostLevel::RoundLost() const {
    if (_roundLost) return true;
    // The finale is the only one that ends a round as won; over without that means lost.
    GameEvents* ev = roundEvents();
    // _endedAsWon has to be set before EndRound(true), as both places that end the round do;
    // otherwise a check made once the round is over would take the win for a loss.
    return ev && ev->roundIsOver() && !_endedAsWon;
}

// Reached from the decision and from the boss shot; the flag lets the panel through once. A
// request refused because of a loss leaves the flag clear.
void PostLevel::RequestWinPanel() {
    if (_winPanelShown) return;
    if (RoundLost()) {
        eng::Log::info(where() + ": the round is lost; no win panel");
        return;
    }
    _winPanelShown = true;
    if (UiManager* ui = uiManager()) ui->ShowWinPanel();
    else eng::Log::error(where() + ": no UiManager in the registry; the win panel cannot show");
}

// Settles the outcome once. A rate below 1 changes the camera, asks for the win panel, pays and
// ends the round as won. A rate of 1 pays and starts the boss shot, which asks for the panel and
// ends the round itself. A lost round uses up the decision too, so a later call cannot pay it.
void PostLevel::CheckModuleHeight() {
    if (_decided) return;
    _decided = true;
    if (RoundLost()) {
        eng::Log::info(where() + ": the round is lost; the finale shows no win panel and pays nothing");
        return;
    }
    bool full = _rate >= 1.0f;
    if (!full) {
        if (CameraController* c = cameras()) c->SwitchCamera(kCameraDecision);
        else eng::Log::error(where() + ": no CameraController in the registry; the camera stays");
        RequestWinPanel();
    }
    // Paid before the boss shot starts, so the prize does not depend on how the king's flight
    // goes.
    CalculatePrize();
    if (full) {
        ShootBOSS();
    } else if (GameEvents* ev = roundEvents()) {
        _endedAsWon = true;
        ev->EndRound(true);
    } else {
        eng::Log::error(where() + ": no GameEvents in the registry; the round cannot end");
    }
}

// ---------------------------------------------------------------------------------------------
// Multipliers and prize

void PostLevel::SetMultipliers() {
    // Each marker gets a multiplier, starting at 1 and growing by 0.1: five markers give about 1.0
    // to 1.4. The labels go upwards from _poseX, _offsetText apart, so with a base y of 2 and an
    // offset of 0.5 the third label sits at 3.
    const size_t count = MultipliersTransform.size();
    if (_multiplier.size() != count) _multiplier.assign(count, 0.0f);

    eng::GameObject* anchor = _poseX.get();
    // This method runs every frame; the flag limits the log to one message, whichever of the two
    // problems shows first.
    if (!_labelsWarned && count > 0) {
        if (!anchor) {
            eng::Log::error(where() + ": _poseX is not set; the multiplier labels are not stacked");
            _labelsWarned = true;
        } else if (_textMultipliers.size() < count) {
            eng::Log::error(where() + ": " + std::to_string(count) + " multiplier markers but only " +
                            std::to_string(_textMultipliers.size()) + " labels; the missing labels are skipped");
            _labelsWarned = true;
        }
    }
    eng::Vec3 base = anchor ? anchor->transform().position() : eng::Vec3(0);

    float value = 1.0f;
    for (size_t i = 0; i < count; ++i) {
        // A missing anchor or label skips only the placing. The multiplier below is still set,
        // since CalculatePrize needs it.
        if (anchor && i < _textMultipliers.size())
            if (eng::GameObject* label = _textMultipliers[i].get())
                label->transform().setPosition(eng::Vec3(base.x, base.y + _offsetText * static_cast<float>(i), base.z));
        _multiplier[i] = value;
        value += 0.1f;
    }
}

// Turns the raw prize into whole coins, kept within 0 and the largest int32_t. Other values go to
// the nearest integer and ties to the even one, so 2.5 gives 2 and 3.5 gives 4. The range tests
// come first because converting a float that does not fit an integer is undefined.
int32_t PostLevel::RoundPrize(float raw) {
    if (!(raw > 0.0f)) return 0; // also NaN
    // The bound is 2 to the power of 31 because a float cannot hold 2147483647; the next float
    // below the bound, 2147483520, still fits.
    if (raw >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    return eng::roundHalfEven(raw);
}

// Adds in 64 bits, where the sum of two 32-bit values fits, and then clamps it: 2147483600 + 100
// gives 2147483647 instead of overflowing.
int32_t PostLevel::SaturatingAdd(int32_t a, int32_t b) {
    int64_t s = static_cast<int64_t>(a) + static_cast<int64_t>(b);
    if (s > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (s < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(s);
}

// Takes the multiplier of the first marker at or above the module and pays multiplier times
// friends times ExChangeRatio. With markers at y 1, 2 and 3 and the module at 1.5, the second one
// gives 1.1, and 20 friends at a ratio of 2 earn 44 coins. The markers must be listed from lowest
// to highest. Nothing here remembers an earlier payment; _decided in CheckModuleHeight keeps the
// finale to one.
void PostLevel::CalculatePrize() {
    if (RoundLost()) {
        eng::Log::info(where() + ": the round is lost; no prize");
        return;
    }
    // The loop below uses one index for both lists, so they must have the same length.
    if (_multiplier.size() != MultipliersTransform.size()) SetMultipliers();

    if (eng::GameObject* module = _module.get()) {
        float moduleY = module->transform().position().y;
        bool found = false;
        for (size_t i = 0; i < MultipliersTransform.size(); ++i) {
            eng::GameObject* marker = MultipliersTransform[i].get();
            // A skipped marker still uses up its index, so the ones after it keep their own
            // multipliers.
            if (!marker) {
                eng::Log::error(where() + ": multiplier marker " + std::to_string(i) + " is not set; it is skipped");
                continue;
            }
            if (marker->transform().position().y >= moduleY) {
                _choosedMultiplier = _multiplier[i];
                found = true;
                break;
            }
        }
        // Without a match _choosedMultiplier keeps the value it had before the call, and the prize
        // is worked out with that.
        if (!found)
            eng::Log::warning(where() + ": the module is above every multiplier marker; the multiplier stays " +
                              std::to_string(_choosedMultiplier));
    } else {
        eng::Log::error(where() + ": _module is not set; the multiplier stays " + std::to_string(_choosedMultiplier));
    }

    float raw = (_choosedMultiplier * FriendCount()) * ExChangeRatio;
    // RoundPrize turns these values into 0 by itself; the test only serves the log.
    if (raw < 0.0f || std::isnan(raw))
        eng::Log::error(where() + ": the prize came out as " + std::to_string(raw) + " (ExChangeRatio " +
                        std::to_string(ExChangeRatio) + "); nothing is paid");
    _coin = RoundPrize(raw);

    if (SaveData* save = SaveData::Instance.get()) save->SaveCoin(SaturatingAdd(save->GetCoin(), _coin));
    else eng::Log::error(where() + ": no SaveData; the prize of " + std::to_string(_coin) + " is not saved");
}

// ---------------------------------------------------------------------------------------------
// Boss shot

void PostLevel::AdjustParabola(eng::GameObject* spawn, const std::vector<TransformRef>& points,
                               eng::GameObject* target) {
    if (!spawn || !target) {
        eng::Log::error(where() + (!spawn ? ": the king is not set" : ": _target is not set") +
                        "; the boss flight's rig is not placed");
        return;
    }
    // The flight needs its start, apex and end; further points in the list are left untouched.
    if (points.size() < 3 || !points[0].get() || !points[1].get() || !points[2].get()) {
        eng::Log::error(where() + ": _parabolaPoints needs three set points, it has " + std::to_string(points.size()) +
                        "; the boss flight's rig is not placed");
        return;
    }
    eng::Vec3 p0 = spawn->transform().position();
    eng::Vec3 p2 = target->transform().position();
    float d = glm::distance(p0, p2);
    // The apex lies midway in x, kApexHeight above the start and half the flight's distance back
    // along z. From (0, 0, 0) to (6, 0, 8) the distance is 10, which puts it at (3, 5, -5).
    eng::Vec3 apex((p0.x + p2.x) * 0.5f, p0.y + kApexHeight, p0.z - d * 0.5f);
    // All three positions are worked out before the first is written, so moving one point cannot
    // change the input of another.
    points[0]->transform().setPosition(p0);
    points[2]->transform().setPosition(p2);
    points[1]->transform().setPosition(apex);
}

void PostLevel::ShootBOSS() {
    if (_bossStarted) return;
    startRoutine(ShootBosss());
}

// Plays the boss shot as a coroutine: camera, take-off, fall pose, landing, pain pose, a pause,
// then the win panel and the end of the round. Missing parts are skipped so that the sequence
// still gets to its end.
eng::Routine PostLevel::ShootBosss() {
    _bossStarted = true;
    if (CameraController* c = cameras()) c->SwitchCamera(kCameraBoss);
    else eng::Log::error(where() + ": no CameraController in the registry; the camera stays");

    eng::GameObject* king = _king.get();
    // The rig is placed before startFlight, so that the flight begins where the king stands now.
    AdjustParabola(king, _parabolaPoints, _target.get());
    float flight = 0;
    if (eng::ParabolaFollower* follower = _parabolaFollower.get()) {
        follower->rigRoot = parabolaRoot;
        if (follower->startFlight()) flight = follower->duration();
    } else {
        eng::Log::error(where() + ": _parabolaFollower is not set; the king does not fly");
    }
    // The latest moment to wait for: now, plus the flight, plus kBossFallbackSeconds. A king who
    // never took off leaves flight at 0 and holds the finale up for the fallback time only.
    const double deadline = eng::Engine::get().time() + flight + kBossFallbackSeconds;

    co_await eng::waitSeconds(0.1f);
    eng::Animator* animator = king ? king->getComponentInChildren<eng::Animator>() : nullptr;
    if (animator) animator->setBool("Fall", true);
    else eng::Log::error(where() + ": the king has no Animator; no fall or pain pose");

    // Both objects are looked up again on each check, since either may go away during the wait. A
    // missing one counts as not landed, which leaves the end of the wait to the deadline.
    auto landed = [this] {
        eng::GameObject* k = _king.get();
        eng::GameObject* t = _target.get();
        return k && t && glm::distance(k->transform().position(), t->transform().position()) < kKingLandedDistance;
    };
    co_await eng::waitUntil([landed, deadline] { return landed() || eng::Engine::get().time() >= deadline; });
    // The wait ends for either reason, so the landing is tested once more to warn only when the
    // deadline cut it short.
    if (!landed())
        eng::Log::warning(where() + ": the king is not within " +
                          std::to_string(static_cast<int>(kKingLandedDistance)) + " of _target " +
                          std::to_string(static_cast<int>(kBossFallbackSeconds)) +
                          " s after his flight should have ended; the finale goes on");

    // Time has passed since the first lookup, so the king is tested and his animator fetched again
    // instead of reusing the old pointer.
    animator = king && king->alive() ? king->getComponentInChildren<eng::Animator>() : nullptr;
    if (animator) animator->setBool("Pain", true);
    co_await eng::waitSeconds(_WaitToShowingWinPanel);

    RequestWinPanel();
    // The round can be lost while the king flies. RequestWinPanel has then refused the panel, and
    // the round must not be ended as won either.
    if (RoundLost()) co_return;
    if (GameEvents* ev = roundEvents()) {
        _endedAsWon = true;
        ev->EndRound(true);
    } else {
        eng::Log::error(where() + ": no GameEvents in the registry; the round cannot end");
    }
}

// The step flags, such as _decided and _swingStarted, are not registered; they belong to the
// running sequence alone.
RS_COMPONENT(PostLevel) {
    t.field("_timeToGoUp", &PostLevel::_timeToGoUp);
    t.field("_wood", &PostLevel::_wood);
    t.field("MaxYOfINM", &PostLevel::MaxYOfINM);
    t.field("_maxFriend", &PostLevel::_maxFriend);
    t.field("_rate", &PostLevel::_rate);
    t.field("FinishNode", &PostLevel::FinishNode);
    t.field("highStrikerDistance_FinishNode", &PostLevel::highStrikerDistance_FinishNode);
    t.field("_offset", &PostLevel::_offset);
    t.field("CameraBrain", &PostLevel::CameraBrain);
    t.field("_king", &PostLevel::_king);
    t.field("parabolaRoot", &PostLevel::parabolaRoot);
    t.field("_parabolaPoints", &PostLevel::_parabolaPoints);
    t.field("_target", &PostLevel::_target);
    t.field("_parabolaFollower", &PostLevel::_parabolaFollower);
    t.field("_WaitToShowingWinPanel", &PostLevel::_WaitToShowingWinPanel);
    t.field("MultipliersTransform", &PostLevel::MultipliersTransform);
    t.field("ExChangeRatio", &PostLevel::ExChangeRatio);
    t.field("_choosedMultiplier", &PostLevel::_choosedMultiplier);
    t.field("_multiplier", &PostLevel::_multiplier);
    t.field("_textMultipliers", &PostLevel::_textMultipliers);
    t.field("_poseX", &PostLevel::_poseX);
    t.field("_offsetText", &PostLevel::_offsetText);
    t.field("_jumptarget", &PostLevel::_jumptarget);
    t.field("_friendCount", &PostLevel::_friendCount);
    t.field("_module", &PostLevel::_module);
    t.field("_coin", &PostLevel::_coin);
    t.field("RotateTime", &PostLevel::RotateTime);

    t.method("AddFriend", &PostLevel::AddFriend);
    t.method("SubtractFriend", &PostLevel::SubtractFriend);
    t.method("PlayConfetti", &PostLevel::PlayConfetti);
    t.method("RotateWood", &PostLevel::RotateWood);
    t.method("Save", &PostLevel::Save);
    t.method("Wait", &PostLevel::Wait);
    t.method("SwichCamera", &PostLevel::SwichCamera);
    t.method("MoveUpInteractable", &PostLevel::MoveUpInteractable);
    t.method("CheckModuleHeight", &PostLevel::CheckModuleHeight);
    t.method("SetMultipliers", &PostLevel::SetMultipliers);
    t.method("CalculatePrize", &PostLevel::CalculatePrize);
    t.method("TargetPositionController", &PostLevel::TargetPositionController);
    t.method("ShootBOSS", &PostLevel::ShootBOSS);
}

} // namespace game
