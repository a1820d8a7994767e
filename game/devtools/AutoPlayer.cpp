/*
 * Plays the game by itself through synthetic touches, for unattended runs and picture tours. Scene
 * events frame each level: onSceneLoaded resets the state, and closeLevel stores and prints the
 * result. In between, onFrame looks at which panel is showing and hands over to the store, win,
 * lose or run player, each of which does at most one thing per frame. Taps set cooldown_, which
 * holds the menu players back until the interface has reacted. With tourDir set, named screenshots
 * are taken first at each stage.
 */
#include "game/devtools/AutoPlayer.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/core/Random.h"
#include "eng/core/Time.h"
#include "eng/input/Input.h"
#include "eng/motion/ParabolaFollower.h"
#include "eng/motion/PathFollower.h"
#include "eng/physics/Collider.h"
#include "eng/render/Graphics.h"
#include "eng/ui/Button.h"
#include "eng/ui/RectTransform.h"
#include "eng/ui/UiSystem.h"
#include "game/core/GameEvents.h"
#include "game/core/GameFlowService.h"
#include "game/core/SaveData.h"
#include "game/crowd/FriendDistanceController.h"
#include "game/crowd/PlayerFollower.h"
#include "game/finale/PostLevel.h"
#include "game/gun/Gun.h"
#include "game/player/InputController.h"
#include "game/player/PlayerStateMachine.h"
#include "game/store/Store.h"
#include "game/track/PathController.h"
#include "game/ui/PausePanel.h"
#include "game/ui/UiManager.h"
#include "game/ui/UiWinMenuArrow.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace game {

namespace {
// The steady clock does not jump when the system time is changed, so differences between two
// readings are true durations.
double wallNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
// An unset reference counts as inactive, and so does an object whose parent is hidden.
bool activeObject(const ObjectRef& o) { return o && o->activeInHierarchy(); }
// tourShot quits the game at this count, so it must equal the number of different names passed to
// it.
constexpr size_t kTourShots = 7; // store, skins, run, pause, finale, win, lose
} // namespace

// The object has to outlive scene loads, because results_ and the tour's progress build up over
// several levels.
void AutoPlayer::onCreate() {
    gameObject().keepAcrossLoads();
    listener_ = eng::Engine::get().addSceneListener([this](eng::SceneEvent e) {
        // The result is taken before the unload, while the level's objects can still be asked.
        if (e == eng::SceneEvent::BeforeUnload) closeLevel();
        if (e == eng::SceneEvent::AfterLoad) onSceneLoaded();
    });
}

// The listener's lambda holds this pointer, so it must be disconnected before the component goes
// away.
void AutoPlayer::onDestroy() {
    listener_.disconnect();
    if (csv_) std::fclose(csv_);
    csv_ = nullptr;
}

void AutoPlayer::onSceneLoaded() {
    eng::Engine& e = eng::Engine::get();
    // Only the scene with index 1 is played as a level; after any other load inLevel_ stays false
    // and onFrame does nothing.
    if (e.activeSceneIndex() != 1) return;
    inLevel_ = true;
    witness_.newLevel();
    current_ = LevelResult{};
    if (!rngSeeded_) {
        // Seeded once, from the run's seed: every level and retry goes on with the same stream.
        rng_ = BotRandom(eng::Random::currentSeed() ^ 0xb07b07b07ull);
        rngSeeded_ = true;
    }
    intents_.clear();
    aimTarget_ = nullptr;
    steering_.clear();
    if (auto* s = SaveData::Instance.get()) current_.level = s->GetLevel();
    levelStart_ = e.time();
    wallStart_ = wallNow();
    fingerDown_ = false;
    storeTaps_ = 0;
    skinStep_ = 0;
    skinDrags_ = 0;
    // Minus one means that no skin is chosen yet, and likewise that the win panel has not been
    // seen.
    choice_ = -1;
    winShownAt_ = -1;
    // Zero makes refreshLists scan at its first call instead of waiting out its 30 frames.
    lastRefresh_ = 0;
    friends_.clear();
    obstacles_.clear();
    // The crowd is counted as the finish is crossed, so the figure does not follow changes made
    // later in the finale.
    PathController::OnFinish.subscribe(this, [this] {
        if (auto* flow = GameFlowService::Instance.get())
            if (auto* post = flow->PostLevel.get())
                current_.friendsAtFinish = static_cast<int32_t>(post->FriendCount());
    });
    if (auto* flow = GameFlowService::Instance.get())
        if (auto* ev = flow->gameEvents.get()) {
            ev->OnPlayerWon.subscribe(this, [this] {
                current_.finished = true;
                current_.won = true;
            });
            ev->OnPlayerLost.subscribe(this, [this] {
                current_.finished = true;
                current_.won = false;
                if (auto* flow = GameFlowService::Instance.get())
                    if (auto* psm = flow->PlayerStateMachine.get(); psm && psm->Character())
                        current_.lostAtZ = psm->Character()->transform().position().z;
            });
        }
}

// Closes the level once: inLevel_ guards it, so the unload that follows a stall adds no second
// result. A level that never reported a win, a stalled one included, is printed as lost.
void AutoPlayer::closeLevel() {
    if (!inLevel_) return;
    inLevel_ = false;
    releaseFinger();
    eng::Engine& e = eng::Engine::get();
    current_.seconds = e.time() - levelStart_;
    current_.wallSeconds = wallNow() - wallStart_;
    if (auto* s = SaveData::Instance.get()) current_.coinsAfter = s->GetCoin();
    results_.push_back(current_);
    const LevelResult& r = current_;
    std::fprintf(
        out,
        "level %d: %-4s friends %3d of %3d  multiplier %.1f  bonus x%d  prize %5d  coins %7d  time %5.1f s  bot %s\n",
        r.level, r.won ? "won" : "lost", r.friendsAtFinish, r.friendsOnStage, r.multiplier, r.bonus, r.prize,
        r.coinsAfter, r.seconds, skill.name.c_str());
    std::fflush(out);
    if (!csvPath.empty() && !csv_ && !csvFailed_) {
        // Opened at the first result: the path is set after the component was created.
        csv_ = std::fopen(csvPath.c_str(), "w");
        if (!csv_) {
            // Remembered so that a path that cannot be opened is tried and reported once, not
            // after each level.
            csvFailed_ = true;
            eng::Log::error("cannot write the results file " + csvPath);
        } else {
            std::fputs("level,result,friends_at_finish,multiplier,bonus,prize,coins_after,seconds,bot,friends_on_stage,"
                       "lost_at_z\n",
                       csv_);
        }
    }
    if (csv_) {
        std::fprintf(csv_, "%d,%s,%d,%.2f,%d,%d,%d,%.2f,%s,%d,%.1f\n", r.level, r.won ? "won" : "lost",
                     r.friendsAtFinish, r.multiplier, r.bonus, r.prize, r.coinsAfter, r.seconds, skill.name.c_str(),
                     r.friendsOnStage, r.lostAtZ);
        // Flushed after each level, so the rows already written survive if the run is cut short.
        std::fflush(csv_);
    }
    if (onLevel) onLevel(r);
    // A levelsToPlay of zero or less means no limit.
    if (levelsToPlay > 0 && static_cast<int32_t>(results_.size()) >= levelsToPlay) e.requestQuit();
}

bool AutoPlayer::tourDone(const std::string& name) const {
    return std::find(tourTaken_.begin(), tourTaken_.end(), name) != tourTaken_.end();
}

// Takes the named shot once the state has lasted afterSeconds (so panels have settled).
void AutoPlayer::tourShot(const std::string& name, double afterSeconds) {
    // Meant to be called on each frame while the state lasts. The first call with a new name only
    // starts the clock, so even a delay of 0 takes the picture on a later call, and switching to
    // another name starts the clock over.
    if (tourDir.empty() || tourDone(name)) return;
    eng::Engine& e = eng::Engine::get();
    if (tourPending_ != name) {
        tourPending_ = name;
        tourSince_ = e.unscaledTime();
        return;
    }
    if (e.unscaledTime() - tourSince_ < afterSeconds) return;
    eng::requestScreenshot(tourDir + "/" + name + ".png", 1);
    tourTaken_.push_back(name);
    tourPending_.clear();
    if (tourTaken_.size() == kTourShots) e.requestQuit();
}

// Prints the totals and gives the exit code: 1 after a stall, otherwise 0. With 300 s of game time
// in 6 s of wall time it reports 50x; a wall time of 0 prints 0 rather than dividing by it.
int AutoPlayer::finish() {
    int won = 0;
    double secs = 0;
    double wall = 0;
    for (auto& r : results_) {
        won += r.won;
        secs += r.seconds;
        wall += r.wallSeconds;
    }
    int n = static_cast<int>(results_.size());
    // The levels' own frames against the clock (loading the game and quitting it not counted).
    std::fprintf(out, "summary: %d levels played, %d won, %d lost, %.1f s of game time in %.3f s (%.0fx real time)%s\n",
                 n, won, n - won, secs, wall, wall > 0 ? secs / wall : 0.0, stalled_ ? ", stalled" : "");
    std::fflush(out);
    return stalled_ ? 1 : 0;
}

// Accepts null, so callers can pass the result of a lookup without testing it first.
bool AutoPlayer::buttonReady(eng::Button* b) const {
    return b && b->gameObject().activeInHierarchy() && b->interactable && b->isActiveAndEnabled();
}

// Finds a button by what it does rather than by its name or place: the first one with a click
// action bound to the given call, such as "LevelManager.Restart".
eng::Button* AutoPlayer::findButtonCalling(eng::GameObject* root, const std::string& call) const {
    if (!root) return nullptr;
    std::vector<eng::Button*> buttons;
    root->getComponentsInChildren<eng::Button>(buttons, false);
    for (eng::Button* b : buttons)
        for (auto& a : b->onClick.actions())
            if (a.call == call) return b;
    return nullptr;
}

void AutoPlayer::tapAt(eng::Vec2 px) {
    eng::Input& in = eng::Input::get();
    // The tap is scripted for the next frame, and the cooldown of 12 frames keeps the menu players
    // from tapping again before it has taken effect.
    in.script().tap(eng::Engine::get().frameCount() + 1, px, 1);
    cooldown_ = 12;
}

// Taps the middle of the button's rectangle. A finger still held from steering is lifted first, so
// the tap is not mixed up with a drag. The button must not be null.
void AutoPlayer::tap(eng::Button* b) {
    auto* rt = b->gameObject().getComponent<eng::RectTransform>();
    if (!rt) return;
    eng::UiRect r = rt->screenRect();
    releaseFinger();
    tapAt(eng::Vec2(r.x + r.w * 0.5f, r.y + r.h * 0.5f));
}

void AutoPlayer::releaseFinger() {
    if (!fingerDown_) return;
    eng::Input::get().push(eng::PlatformEvent::mouseUp(1, finger_.x, finger_.y));
    fingerDown_ = false;
}

// Moves the held finger by a gesture in pixels. On a screen 1000 wide the finger may go as far as
// x 992; a step to 995 lifts it and presses again at the centre. That step's movement is dropped,
// and steering resumes with the next call.
void AutoPlayer::dragFinger(eng::Vec2 d) {
    eng::Input& in = eng::Input::get();
    eng::Vec2 screen = in.screenSize();
    eng::Vec2 next(finger_.x + d.x, finger_.y - d.y); // gesture y is up, pixels go down
    const float margin = 8;
    if (!fingerDown_ || next.x < margin || next.y < margin || next.x > screen.x - margin ||
        next.y > screen.y - margin) {
        // Lift and put the finger down again in the middle of the screen, like a second swipe.
        releaseFinger();
        finger_ = screen * 0.5f;
        in.push(eng::PlatformEvent::mouseDown(1, finger_.x, finger_.y));
        fingerDown_ = true;
        return;
    }
    finger_ = next;
    in.push(eng::PlatformEvent::mouseMove(finger_.x, finger_.y));
}

// Scans the scene at most once in 30 frames, since searching for all friends and colliders is
// costly. Entries can die between scans, so playRun tests each one before using it.
void AutoPlayer::refreshLists() {
    eng::Engine& e = eng::Engine::get();
    if (lastRefresh_ && e.frameCount() - lastRefresh_ < 30) return;
    lastRefresh_ = e.frameCount();
    friends_.clear();
    obstacles_.clear();
    // The member vectors are cleared and filled again, which keeps their memory from one scan to
    // the next.
    std::vector<PlayerFollower*>& fs = foundFriends_;
    fs.clear();
    e.findAll<PlayerFollower>(fs, false);
    for (auto* f : fs) friends_.push_back({f, f->gameObject().getComponent<FriendDistanceController>()});
    if (current_.friendsOnStage == 0) // the first look of the level: nobody follows yet
        current_.friendsOnStage = static_cast<int32_t>(
            std::count_if(fs.begin(), fs.end(), [](PlayerFollower* f) { return !f->IsItFollower(); }));
    std::vector<eng::Collider*>& cs = foundColliders_;
    cs.clear();
    e.findAll<eng::Collider>(cs, false);
    for (auto* c : cs)
        if (c->gameObject().tag == "Obstacle") obstacles_.push_back(c->gameObject().ref());
}

// A new target gets a new miss: where the thumb lands around the friend it means.
void AutoPlayer::aimAt(eng::Component* target) {
    // The same target keeps its offset; drawing a new one each frame would make the aim tremble.
    if (target == aimTarget_) return;
    aimTarget_ = target;
    aimOffset_ = eng::Vec2(rng_.normal(), rng_.normal()) * skill.aimErrorUnits;
}

// Makes one move per call: the skin page first, then up to six upgrade taps per level, then the
// close button. It is called again each frame until the store panel is gone.
void AutoPlayer::playStore() {
    auto* flow = GameFlowService::Instance.get();
    Store* store = flow ? flow->Store.get() : nullptr;
    if (!store) return;
    if (cooldown_ > 0) return;
    if (shopsSkins() && playSkinPage(store)) return;
    // Buy what it can afford, one level at a time, at most a few taps per visit.
    if (storeTaps_ < 6)
        for (size_t i = 0; i < store->_upgradeBtns.size(); ++i)
            if (eng::Button* b = store->_upgradeBtns[i].get(); buttonReady(b)) {
                witness_.tappingUpgrade(store, flow->UiManager.get(), static_cast<int>(i));
                tap(b);
                ++storeTaps_;
                return;
            }
    if (eng::Button* close = findButtonCalling(&store->gameObject(), "Store.DeactiveStore")) {
        if (buttonReady(close)) tap(close);
    } else {
        // Static, so the message appears once in the whole run although this branch is reached
        // every frame.
        static bool warned = false;
        if (!warned) eng::Log::error("autoplay: the store has no close button bound to Store.DeactiveStore");
        warned = true;
    }
}

// Asks the interface what lies under the point and climbs from there to the root. A hit on a label
// or icon inside the button therefore counts, while a button covered by something else or scrolled
// away does not.
bool AutoPlayer::onScreen(eng::Button* b, eng::Vec2 px) const {
    for (eng::GameObject* hit = eng::UiSystem::get().hitTest(px); hit;
         hit = hit->transform().parent() ? &hit->transform().parent()->gameObject() : nullptr)
        if (hit == &b->gameObject()) return true;
    return false;
}

// Says whether the item can be tapped now, starts one drag towards it, or gives up. The budget of
// eight drags is reset per level and shared by buying and choosing.
AutoPlayer::Reach AutoPlayer::reachSkin(eng::GameObject* page, eng::Button* b) {
    auto* rt = b->gameObject().getComponent<eng::RectTransform>();
    auto* pageRt = page->getComponent<eng::RectTransform>();
    if (!rt || !pageRt) return Reach::Out;
    eng::UiRect r = rt->screenRect(), window = pageRt->screenRect();
    eng::Vec2 centre(r.x + r.w * 0.5f, r.y + r.h * 0.5f);
    if (onScreen(b, centre)) return Reach::Shown; // under the finger, as a player sees it
    if (++skinDrags_ > 8) return Reach::Out; // the list would not bring it into view
    // Drag the list by the distance between the item and the middle of the window.
    eng::Vec2 from(window.x + window.w * 0.5f, window.y + window.h * 0.5f);
    // Limited to 45% of the window's width, so the finger stays inside it. For a window from x 100
    // to 500 the drag starts at 300: an item at 350 gives -50, and one at 700 gives -400, cut to
    // -180. A far item so takes several drags.
    float along = std::clamp(from.x - centre.x, -window.w * 0.45f, window.w * 0.45f);
    uint64_t now = eng::Engine::get().frameCount();
    releaseFinger();
    eng::Input::get().script().drag(now + 1, now + 25, from, eng::Vec2(from.x + along, from.y));
    cooldown_ = 60; // the drag and the glide after it
    return Reach::Dragging;
}

// Walks through open, buy, choose and close with skinStep_, one step or drag per call. True means
// the page has used this turn; false, from step 4 on or without a page, lets playStore go on to
// the upgrades.
bool AutoPlayer::playSkinPage(Store* store) {
    eng::GameObject* page = store->_skinPage.get();
    if (!page || skinStep_ >= 4) return false;
    auto* flow = GameFlowService::Instance.get();
    UiManager* ui = flow ? flow->UiManager.get() : nullptr;
    const int count = static_cast<int>(store->_button.size());
    switch (skinStep_) {
    case 0: // open it, as its button does
        ++skinStep_;
        // ActivateStore is used both to open and to close the page, so the page's state is tested
        // before each call.
        if (!page->activeInHierarchy()) store->ActivateStore();
        cooldown_ = 6;
        return true;
    case 1: { // buy the cheapest skin it can afford and does not own, dragging the list to it
        witness_.skinPage(store);
        int want = -1;
        // The loop stops at the lowest index that passes all the tests. The size test comes before
        // ShopItems is indexed, as there may be more buttons than items.
        for (int i = 0; i < count && want < 0; ++i)
            if (buttonReady(store->_button[static_cast<size_t>(i)].get()) && !BotWitness::skinOwned(store, i) &&
                i < static_cast<int>(store->ShopItems.size()) &&
                store->ShopItems[static_cast<size_t>(i)].Cost <= store->_coin)
                want = i;
        eng::Button* b = want >= 0 ? store->_button[static_cast<size_t>(want)].get() : nullptr;
        if (!b) {
            ++skinStep_;
            return true;
        }
        switch (reachSkin(page, b)) {
        case Reach::Shown:
            ++skinStep_;
            witness_.tappingSkin(store, ui, want);
            tap(b);
            return true;
        // The step is not advanced, so after the cooldown the search and the reach test run again
        // on the moved list.
        case Reach::Dragging: return true;
        case Reach::Out: ++skinStep_; return true;
        }
        return true;
    }
    case 2: { // choose another skin it owns, a different one each level
        ++skinStep_;
        std::vector<int> owned;
        for (int i = 0; i < count; ++i)
            if (BotWitness::skinOwned(store, i) && !BotWitness::skinChosen(store, i)) owned.push_back(i);
        if (owned.empty()) return true;
        // The level number picks among the owned skins not in use: with skins 0, 2 and 5 left,
        // level 7 gives 7 % 3 = 1, which is skin 2. The pick is kept in choice_, so a drag in
        // between cannot change it.
        if (choice_ < 0) choice_ = owned[static_cast<size_t>(current_.level < 0 ? 0 : current_.level) % owned.size()];
        int pick = choice_;
        eng::GameObject* lock = store->_lockPanel[static_cast<size_t>(pick)].get();
        // The button to tap is not listed directly; it is found on the parent of the skin's lock
        // panel.
        eng::Transform* item = lock ? lock->transform().parent() : nullptr;
        eng::Button* b = item ? item->gameObject().getComponent<eng::Button>() : nullptr;
        if (!buttonReady(b)) return true;
        switch (reachSkin(page, b)) {
        case Reach::Shown:
            witness_.choosingSkin(pick);
            tap(b);
            return true;
        case Reach::Dragging: --skinStep_; return true; // the same skin again after the drag
        case Reach::Out: return true;
        }
        return true;
    }
    default: // close it
        ++skinStep_;
        if (page->activeInHierarchy()) store->ActivateStore();
        cooldown_ = 6;
        return true;
    }
}

// Claims the prize when the arrow stands at 5 or more, or after 4 seconds whatever it shows. Shown
// at 10 s with the arrow at 3, it waits until just past 14 s and then records the multiplier of
// that moment as the bonus.
void AutoPlayer::playWin() {
    auto* flow = GameFlowService::Instance.get();
    UiManager* ui = flow ? flow->UiManager.get() : nullptr;
    if (!ui || cooldown_ > 0) return;
    eng::Engine& e = eng::Engine::get();
    if (winShownAt_ < 0) winShownAt_ = e.unscaledTime();
    eng::Button* claim = ui->_gageBtn.get();
    if (buttonReady(claim)) {
        // Wait for the arrow over the best zone, as a player would, but not for ever.
        int m = 1;
        if (auto* arrow = ui->uiWinMenu.get()) m = UiWinMenuArrow::GetMultValue(arrow->tempEuler.z);
        if (m >= 5 || e.unscaledTime() - winShownAt_ > 4.0) {
            current_.bonus = m;
            tap(claim);
        }
        return;
    }
    // Reached only when the claim button cannot be pressed; the skip button is then given one
    // second before the tap.
    if (activeObject(ui->SkipBtn))
        if (auto* skip = ui->SkipBtn->getComponentInChildren<eng::Button>())
            if (buttonReady(skip) && e.unscaledTime() - winShownAt_ > 1.0) tap(skip);
}

void AutoPlayer::playLose() {
    auto* flow = GameFlowService::Instance.get();
    UiManager* ui = flow ? flow->UiManager.get() : nullptr;
    if (!ui || cooldown_ > 0) return;
    if (eng::Button* retry = findButtonCalling(ui->losePanel.get(), "LevelManager.Restart"))
        if (buttonReady(retry)) tap(retry);
}

// Steers one frame of the run: choose a friend to aim at, bend the yaw for obstacles, delay the
// decision by the reaction time, and turn the remaining angle into a finger movement.
void AutoPlayer::playRun() {
    auto* flow = GameFlowService::Instance.get();
    if (!flow) return;
    PlayerStateMachine* psm = flow->PlayerStateMachine.get();
    Gun* gun = psm ? psm->Gun.get() : nullptr;
    InputController* input = flow->InputController.get();
    if (!gun || !input || !gun->Sphere || !psm->Character()) return;
    refreshLists();
    if (!skill.drags) {
        releaseFinger();
        return;
    }
    eng::Vec3 pivot = gun->Sphere->transform().position();
    eng::Vec3 me = psm->Character()->transform().position();
    float fs = gun->_forwardSense != 0 ? gun->_forwardSense : 1.0f;
    // The range in z follows from the pitch limits of 10 and 45 degrees. With a forward sense of 2
    // it runs from 5 to 22.5 units, and a friend 15 ahead needs a pitch of -30.
    float nearZ = 10.0f / fs, farZ = 45.0f / fs;
    float runSpeed = gun->PathFollower() ? gun->PathFollower()->followSpeed : 0.0f;

    // The nearest idle friend still in reach ahead.
    eng::Vec3 aim(0);
    bool haveTarget = false;
    eng::Component* target = nullptr;
    float bestDz = 1e9f;
    for (const SeenFriend& seen : friends_) {
        if (!aimAtFriends) break;
        PlayerFollower* f = seen.follower.get();
        if (!f || !f->gameObject().activeInHierarchy() || f->IsItFollower()) continue;
        if (FriendDistanceController* panic = seen.panic.get(); panic && panic->leavingTrack()) continue;
        eng::Vec3 p = f->transform().position();
        float dz = p.z - pivot.z;
        if (dz < nearZ * 0.8f || dz > farZ + 4.0f) continue;
        if (dz < bestDz) {
            bestDz = dz;
            aim = p;
            haveTarget = true;
            target = f;
        }
    }
    // With no friend in reach the gun returns to straight ahead at a middle pitch.
    float wantYaw = 0, wantPitch = -20;
    if (haveTarget) {
        aimAt(target);
        aim.x += aimOffset_.x;
        aim.z += aimOffset_.y;
        // Aim behind the friend by the run made while the shot flies: the landing follows the runner.
        float d = std::max(1.0f, glm::length(aim - pivot));
        // The lead grows with distance and running speed: a distance of 20, a ratio of 0.02, a
        // speed of 5 and a parabola speed of 1 move the aim 2 units nearer.
        float lead = d * gun->IncreaseZOfTargetRatio * runSpeed * gun->_parabolaSpeed;
        float dz = std::clamp(aim.z - lead - pivot.z, nearZ, farZ);
        wantPitch = std::clamp(-dz * fs, -45.0f, -10.0f);
        wantYaw =
            std::clamp(std::atan2(aim.x - pivot.x, std::max(0.5f, aim.z - pivot.z)) * eng::kRad2Deg, -25.0f, 25.0f);
    }
    // Obstacles close ahead in the runner's lane win over aiming: steer to the side with more room.
    // (On the tour's lost level the runner looks for them instead.)
    float look = std::max(2.5f, runSpeed * skill.obstacleLookSeconds);
    bool seek = seekObstacles || (!tourDir.empty() && tourDone("win") && !tourDone("lose"));
    if (seek) {
        for (auto& o : obstacles_) {
            eng::GameObject* ob = o.get();
            if (!ob || !ob->activeInHierarchy()) continue;
            eng::Vec3 p = ob->transform().position();
            if (p.z - me.z < 0 || p.z - me.z > 12) continue;
            // Turns 40 degrees per unit of sideways distance, so half a unit gives 20 degrees and
            // anything beyond 0.625 gives the full 25.
            wantYaw = std::clamp((p.x - me.x) * 40.0f, -25.0f, 25.0f);
            break;
        }
    }
    if (!seek) {
        // The runner drifts sideways by the aim's yaw (see PlayerMoveState::SideMovement).
        float ratio = psm->AngleToPoseRatio();
        float drift = ratio != 0 ? gun->AngleY() / ratio : 0.0f;
        // The largest drift matches the yaw limit of 25 degrees: with a ratio of 10 it is 2.5, and
        // a yaw of 15 drifts 1.5. A ratio of zero would divide by zero, so it counts as no drift.
        steering_.setMaxDrift(ratio != 0 ? 25.0f / std::fabs(ratio) : 0.0f);
        for (auto& o : obstacles_) {
            eng::GameObject* ob = o.get();
            if (!ob || !ob->activeInHierarchy()) continue;
            eng::Vec3 p = ob->transform().position(), scale = ob->transform().lossyScale();
            // A spinning bar reaches its length all round: the larger of width and depth.
            steering_.observe(ob, p.x, p.z, std::max(0.25f, std::max(scale.x, scale.z) * 0.5f));
        }
        // All obstacles must be observed before this call. The answer is a range of yaws, and the
        // clamp leaves the aim alone when it already lies inside.
        if (auto dodge = steering_.dodgeYaw(me.x, drift, me.z, runSpeed, look, psm->LeftLimit(), psm->RightLimit()))
            wantYaw = std::clamp(wantYaw, dodge->lo, dodge->hi);
    }
    // The hand acts on what was seen a reaction time ago.
    eng::Engine& e = eng::Engine::get();
    double now = e.time();
    intents_.push_back({now, wantYaw, wantPitch});
    // Drops intents until the front one is the newest that is old enough. With a reaction of 0.2 s
    // at time 1.0 and intents from 0.75, 0.78 and 0.82, the one from 0.78 is used. The tiny
    // addition keeps rounding from delaying an intent that is exactly old enough.
    double seen = now - skill.reactionSeconds + 1e-6;
    while (intents_.size() > 1 && intents_[1].at <= seen) intents_.pop_front();
    if (intents_.front().at > seen) return; // nothing seen long enough yet: the finger waits
    const Intent& act = intents_.front();
    float dt = eng::Time::delta();
    // The hand turns at a limited rate: with 20 degrees to go, 90 degrees per second and a frame
    // of 1/60 s, it moves 1.5 degrees.
    float dYaw = std::clamp(act.yaw - gun->AngleY(), -skill.maxYawPerSecond * dt, skill.maxYawPerSecond * dt);
    float dPitch = std::clamp(act.pitch - gun->AngleX(), -skill.maxPitchPerSecond * dt, skill.maxPitchPerSecond * dt);
    eng::Vec2 screen = eng::Input::get().screenSize();
    float k = Gun::kSwipeFrameTime;
    // Degrees become pixels by dividing by the swipe's speed and frame time and multiplying by the
    // screen size. An axis with speed 0 cannot be turned by swiping, so its part stays 0.
    eng::Vec2 g(0);
    if (input->_rotationSpeedX != 0) g.x = dYaw * screen.x / (k * input->_rotationSpeedX);
    if (input->_rotationSpeedY != 0) g.y = -dPitch * screen.y / (k * input->_rotationSpeedY);
    dragFinger(g);
}

// Picks the player for the current state, with the end panels tested before the store and the run.
// The losing and winning branches lift the steering finger first, so that no drag is held while a
// button is tapped.
void AutoPlayer::onFrame() {
    if (!inLevel_) return;
    eng::Engine& e = eng::Engine::get();
    if (cooldown_ > 0) --cooldown_;
    // Counted in game time. A stalled level is closed and recorded here, and stalled_ also makes
    // finish return 1.
    if (e.time() - levelStart_ > stallSeconds && !stalled_) {
        stalled_ = true;
        eng::Log::error("autoplay: level " + std::to_string(current_.level) + " stalled after " +
                        std::to_string(static_cast<int>(stallSeconds)) + " s of game time");
        closeLevel();
        e.requestQuit();
        return;
    }
    auto* flow = GameFlowService::Instance.get();
    if (!flow) return;
    if (auto* post = flow->PostLevel.get()) {
        // Copied every frame, so closeLevel uses the last values seen and need not ask PostLevel
        // itself.
        current_.prize = post->Coin();
        current_.multiplier = post->_choosedMultiplier;
    }
    UiManager* ui = flow->UiManager.get();
    witness_.observe(flow->Store.get(), ui, ui && activeObject(ui->_storePanel), ui && activeObject(ui->winPanel));
    bool tour = !tourDir.empty();
    if (ui && activeObject(ui->losePanel)) {
        releaseFinger();
        // The picture comes before any tap, because playing on would close the panel.
        if (tour && !tourDone("lose")) {
            tourShot("lose", 2.5);
            return;
        }
        playLose();
    } else if (ui && activeObject(ui->winPanel)) {
        releaseFinger();
        if (tour && !tourDone("win")) {
            tourShot("win", 1.5);
            return;
        }
        playWin();
    } else if (ui && activeObject(ui->_storePanel)) {
        if (tour && !tourDone("store")) {
            tourShot("store", 0.5);
            return;
        }
        // The skin page, opened over the store for its picture and closed on the frame after it.
        Store* store = tour ? flow->Store.get() : nullptr;
        eng::GameObject* page = store ? store->_skinPage.get() : nullptr;
        if (page && !tourDone("skins")) {
            if (!page->activeInHierarchy()) store->ActivateStore();
            tourShot("skins", 0.5);
            return;
        }
        if (page && page->activeInHierarchy()) {
            // Closes the page once its picture has been requested, and leaves the upgrades to a
            // later frame.
            store->ActivateStore();
            return;
        }
        playStore();
    } else if (flow->InputController && flow->InputController->gameObject().activeInHierarchy()) {
        auto* post = flow->PostLevel.get();
        // Waits for six followers, so that the picture shows a crowd.
        if (tour && !tourDone("run") && post && post->FriendCount() >= 6) tourShot("run", 0.0);
        if (tour && tourPause(ui, post ? static_cast<int>(post->FriendCount()) : 0)) return;
        playRun();
        return; // the only branch that keeps what the bot has seen
    } else {
        releaseFinger();
        auto* post = flow->PostLevel.get();
        // The finale: after the lever, while the module rises past the multipliers.
        if (tour && !tourDone("finale") && post && post->_wood && current_.friendsAtFinish > 0 &&
            post->_wood->transform().localEulerAngles().x < -60.0f)
            tourShot("finale", 2.4);
    }
    intents_.clear(); // a run starts unseen: the first reaction counts from its first frame
}

// Returns true while it holds the run still. It pauses once the run picture is taken and eight
// friends follow, then keeps the panel until its own picture is done.
bool AutoPlayer::tourPause(UiManager* ui, int friends) {
    PausePanel* pause = ui ? ui->gameObject().getComponent<PausePanel>() : nullptr;
    if (!pause) return false;
    eng::Engine& e = eng::Engine::get();
    if (!tourDone("pause")) {
        if (!tourDone("run") || friends < 8) return false;
        if (!pause->IsPaused()) pause->Pause();
        tourShot("pause", 0.5);
        if (tourDone("pause")) pauseShotFrame_ = e.frameCount();
        return true;
    }
    if (!pause->IsPaused()) return false;
    // The picture is written at the end of a later frame: the panel stays until then.
    if (e.frameCount() > pauseShotFrame_ + 3) pause->Resume();
    return true;
}

// Only these two settings are registered; the rest are set from code.
RS_COMPONENT(AutoPlayer) {
    t.field("levelsToPlay", &AutoPlayer::levelsToPlay);
    t.field("stallSeconds", &AutoPlayer::stallSeconds);
}

} // namespace game
