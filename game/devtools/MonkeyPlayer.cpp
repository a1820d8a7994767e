/*
 * Feeds random swipes and taps into the input layer and keeps one record per level. A scene
 * listener opens a record when scene 1 has loaded and closes it before the next unload. In
 * between, onFrame carries on the current act until framesLeft_ runs out, then lifts the finger
 * and rolls a new one. The run asks the engine to quit once enough levels are recorded or one
 * exceeds its time limit, and finish turns the records into a summary and an exit code.
 */
#include "game/devtools/MonkeyPlayer.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/input/Input.h"
#include "eng/ui/Button.h"
#include "eng/ui/RectTransform.h"
#include "game/core/GameEvents.h"
#include "game/core/GameFlowService.h"
#include "game/core/SaveData.h"

#include <algorithm>

namespace game {

void MonkeyPlayer::onCreate() {
    // The records and the listener span the whole run, so the object has to survive the scene
    // loads it counts.
    gameObject().keepAcrossLoads();
    listener_ = eng::Engine::get().addSceneListener([this](eng::SceneEvent e) {
        if (e == eng::SceneEvent::BeforeUnload) closeLevel();
        if (e == eng::SceneEvent::AfterLoad) onSceneLoaded();
    });
}

// The seed is set after the component is added, so the generator starts here.
void MonkeyPlayer::onFirstFrame() { rng_.seed(seed); }

// The listener captured this, so it must not outlive the component.
void MonkeyPlayer::onDestroy() { listener_.disconnect(); }

void MonkeyPlayer::onSceneLoaded() {
    eng::Engine& e = eng::Engine::get();
    // Only scene index 1 counts as a level. In other scenes inLevel_ stays false, as closeLevel
    // left it, and the monkey rests.
    if (e.activeSceneIndex() != 1) return;
    inLevel_ = true;
    current_ = MonkeyLevel{};
    if (auto* s = SaveData::Instance.get()) current_.level = s->GetLevel();
    levelStart_ = e.unscaledTime();
    act_ = Act::Idle;
    framesLeft_ = 0;
    fingerDown_ = false; // the unload let go of every finger
    if (auto* flow = GameFlowService::Instance.get())
        if (auto* ev = flow->gameEvents.get()) {
            ev->OnPlayerWon.subscribe(this, [this] { current_.won = true; });
            ev->OnPlayerLost.subscribe(this, [this] { current_.lost = true; });
        }
}

void MonkeyPlayer::closeLevel() {
    // Guards against a second record: after a timeout onFrame has already closed the level, and
    // the unload that follows lands here again.
    if (!inLevel_) return;
    inLevel_ = false;
    lift();
    eng::Engine& e = eng::Engine::get();
    current_.seconds = e.unscaledTime() - levelStart_;
    levels_.push_back(current_);
    const MonkeyLevel& l = current_;
    std::fprintf(out, "monkey level %d: %-9s after %6.1f s, %4d swipes, %4d taps\n", l.level,
                 l.won ? "won" : (l.lost ? "lost" : "unfinished"), l.seconds, l.swipes, l.taps);
    std::fflush(out);
    if (levelsToPlay > 0 && static_cast<int32_t>(levels_.size()) >= levelsToPlay) e.requestQuit();
}

int MonkeyPlayer::finish() {
    int won = 0, lost = 0;
    double longest = 0;
    size_t longestAt = 0;
    for (size_t i = 0; i < levels_.size(); ++i) {
        won += levels_[i].won;
        // A level with both flags set counts as won only, matching the label closeLevel prints.
        lost += levels_[i].lost && !levels_[i].won;
        if (levels_[i].seconds > longest) {
            longest = levels_[i].seconds;
            longestAt = i;
        }
    }
    int n = static_cast<int>(levels_.size());
    std::fprintf(out,
                 "monkey summary: %d levels, %d won, %d lost, longest %.1f s (level %d, number %zu of the run), limit "
                 "%.0f s%s\n",
                 n, won, lost, longest, n ? levels_[longestAt].level : 0, longestAt + 1, levelLimitSeconds,
                 stuck_ ? ", STUCK" : "");
    std::fflush(out);
    return stuck_ || n == 0 ? 1 : 0;
}

// Sends the mouse-up that pairs with the mouse-down in startSomething, at the finger's last
// position. Without a finger down it does nothing, so both onFrame and closeLevel can call it
// freely.
void MonkeyPlayer::lift() {
    if (!fingerDown_) return;
    eng::Input::get().push(eng::PlatformEvent::mouseUp(1, finger_.x, finger_.y));
    fingerDown_ = false;
}

// One roll picks the act: below 0.45 a swipe, below 0.85 a tap on a shown button, below 0.95 a tap
// anywhere, else a pause. A roll of 0.6 with no button ready falls through to the blind tap.
// Adding or reordering draws changes what a given seed plays.
void MonkeyPlayer::startSomething() {
    eng::Engine& e = eng::Engine::get();
    eng::Input& in = eng::Input::get();
    eng::Vec2 screen = in.screenSize();
    float roll = uniform(0, 1);
    if (roll < 0.45f) {
        // A swipe from anywhere, in any direction, at a hand's speed, for a quarter to one second.
        act_ = Act::Swipe;
        // pick(46) gives 0 to 45, so the finger moves for 15 to 60 frames.
        framesLeft_ = 15 + pick(46);
        finger_ = eng::Vec2(uniform(0, screen.x - 1), uniform(0, screen.y - 1));
        float speed = uniform(2, 40);
        float angle = uniform(0, 6.2831853f);
        velocity_ = eng::Vec2(std::cos(angle), std::sin(angle)) * speed;
        in.push(eng::PlatformEvent::mouseDown(1, finger_.x, finger_.y));
        fingerDown_ = true;
        ++current_.swipes;
        return;
    }
    act_ = Act::Idle;
    // Set before the returns below, so a refused tap also waits its 4 to 43 frames.
    framesLeft_ = 4 + pick(40);
    // Every button but the ones that end the game (its levels would never be played): no tap,
    // aimed or blind, lands on them.
    std::vector<eng::Button*> all, ready;
    std::vector<eng::UiRect> quitRects;
    e.findAll<eng::Button>(all, false);
    for (eng::Button* b : all) {
        auto* rt = b->gameObject().getComponent<eng::RectTransform>();
        if (!b->interactable || !b->isActiveAndEnabled() || !rt) continue;
        bool quits = false;
        for (auto& a : b->onClick.actions()) quits |= a.call == "PausePanel.Quit";
        if (quits) quitRects.push_back(rt->screenRect());
        else ready.push_back(b);
    }
    auto onQuit = [&](eng::Vec2 p) {
        for (const eng::UiRect& r : quitRects)
            if (r.contains(p)) return true;
        return false;
    };
    if (roll < 0.85f) {
        // A tap on one of the buttons shown, wherever it is.
        if (!ready.empty()) {
            eng::UiRect r = ready[static_cast<size_t>(pick(static_cast<int32_t>(ready.size())))]
                                ->gameObject()
                                .getComponent<eng::RectTransform>()
                                ->screenRect();
            // Aims at the middle 60 percent of the rectangle: a button 100 wide at x 50 is hit
            // between 70 and 130.
            eng::Vec2 at(r.x + r.w * uniform(0.2f, 0.8f), r.y + r.h * uniform(0.2f, 0.8f));
            if (onQuit(at)) return; // a button under the quit button's corner
            in.script().tap(e.frameCount() + 1, at, 1);
            ++current_.taps;
            return;
        }
    }
    if (roll < 0.95f) {
        eng::Vec2 at(uniform(0, screen.x - 1), uniform(0, screen.y - 1));
        if (onQuit(at)) return;
        in.script().tap(e.frameCount() + 1, at, 1);
        ++current_.taps;
    }
    // Otherwise the monkey looks away for a moment.
}

void MonkeyPlayer::onFrame() {
    if (!inLevel_) return;
    eng::Engine& e = eng::Engine::get();
    // Tested before the current act goes on, so a long swipe cannot postpone it. closeLevel clears
    // inLevel_, which keeps this method idle until another level loads.
    if (e.unscaledTime() - levelStart_ > levelLimitSeconds && !stuck_) {
        stuck_ = true;
        eng::Log::error("monkey: level " + std::to_string(current_.level) + " did not end within " +
                        std::to_string(static_cast<int>(levelLimitSeconds)) + " s of game time");
        closeLevel();
        e.requestQuit();
        return;
    }
    if (framesLeft_ > 0) {
        --framesLeft_;
        if (act_ == Act::Swipe && fingerDown_) {
            eng::Vec2 screen = eng::Input::get().screenSize();
            // The random drift bends the path. The clamp holds the finger on the screen, 0 to 719
            // for a width of 720, but leaves velocity_ alone, so the finger can slide along an
            // edge.
            velocity_ += eng::Vec2(uniform(-3, 3), uniform(-3, 3));
            finger_ = glm::clamp(finger_ + velocity_, eng::Vec2(0), screen - 1.0f);
            eng::Input::get().push(eng::PlatformEvent::mouseMove(finger_.x, finger_.y));
        }
        return;
    }
    lift();
    startSomething();
}

// Only the two limits are registered as fields; seed and out are plain members that code sets.
RS_COMPONENT(MonkeyPlayer) {
    t.field("levelsToPlay", &MonkeyPlayer::levelsToPlay);
    t.field("levelLimitSeconds", &MonkeyPlayer::levelLimitSeconds);
}

} // namespace game
