/*
 * Runs the overlay of a level: counters, tutorial page, lose panel, win panel and coin fly-out.
 * The first frame records rest scales and the coins' start position and subscribes to the finish
 * and loss events. A win goes from IE_ShowWinPanel to UpdateWinHudCollectibles, which launches the
 * coins, waits on _spreaded and then counts the label up; SetCoin runs that count-up again for the
 * multiplied prize. Coins pass through ResetCoins, SpreasdCoins, TransferToTarget and
 * DeactiveCoins in that order, the later steps linked by tween callbacks. Requests to leave the
 * level meet in RequestRestart, which lets one through.
 */
#include "game/ui/UiManager.h"

#include "eng/audio/VibrationService.h"
#include "eng/core/DevCommands.h"
#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/core/Random.h"
#include "eng/core/Time.h"
#include "eng/core/Tween.h"
#include "eng/fx/ParticleEffect.h"
#include "eng/input/Input.h"
#include "eng/physics/RigidBody.h"
#include "eng/ui/Button.h"
#include "eng/ui/Canvas.h"
#include "eng/ui/Image.h"
#include "eng/ui/RectTransform.h"
#include "eng/ui/Text.h"
#include "eng/ui/UiSystem.h"
#include "game/core/GameEvents.h"
#include "game/core/GameFlowService.h"
#include "game/core/LevelManager.h"
#include "game/core/SaveData.h"
#include "game/crowd/FriendAi.h"
#include "game/finale/PostLevel.h"
#include "game/player/PlayerStateMachine.h"
#include "game/track/PathController.h"
#include "game/ui/UiWinMenuArrow.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace game {

// Static, unlike oldValue and newValue, so the last lose picture is remembered when a new
// UiManager replaces this one and is not drawn twice in a row while there is a choice.
int32_t UiManager::OLDVALUE = 0;
int32_t UiManager::NEWVALUE = 0;

namespace {

// ShakeScale adds this to the element's current x scale: an element at 1.0 gets a target of 1.1.
constexpr float kPunchScale = 0.1f;
constexpr float kCounterPunchSeconds = 0.2f;
constexpr float kParticleFlightSeconds = 1.0f;
// Serves both as the particles' start lifetime and as the lose panel's wait, so the two have to
// stay equal for the panel to open as the burst runs out.
constexpr float kLostParticleSeconds = 3.0f;
// Used for each of the two legs, burst and flight to the target, so the count-up starts about half
// a second after the coins set off.
constexpr float kCoinLegSeconds = 0.25f;
constexpr int32_t kBurstReach = 200;

// Callers widen to int64_t before they add or multiply, so the arithmetic itself cannot overflow,
// and the result is then held to the int32_t range. INT32_MAX plus 5 gives INT32_MAX instead of
// wrapping.
int32_t saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

GameFlowService* flow() { return GameFlowService::Instance.get(); }

PostLevel* finale() {
    GameFlowService* f = flow();
    return f ? f->PostLevel.get() : nullptr;
}

// Falls back to 0 without a finale, which the win code reads as no prize: no fly-out, and a direct
// restart on a claim.
int32_t prize() {
    PostLevel* p = finale();
    return p ? p->Coin() : 0;
}

SaveData* save() { return SaveData::Instance.get(); }

int32_t savedCoins() {
    SaveData* s = save();
    return s ? s->GetCoin() : 0;
}

// Passes null through, so setActive and ShakeScale can take the result untested.
eng::GameObject* objectOf(const eng::Component* c) { return c ? &c->gameObject() : nullptr; }

void setActive(eng::GameObject* o, bool on) {
    if (o) o->setActive(on);
}

void setText(const eng::Ref<eng::Text>& label, const std::string& text) {
    if (eng::Text* t = label.get()) t->setText(text);
}

// The step of the win count-up: the nearest integer to (shown + difference) x frame time in
// single precision, ties to even, and at least 1.
int32_t countStep(int32_t shown, int32_t difference, float dt) {
    // The shown value is part of the product, so the steps grow as the count rises. With 100
    // shown, a difference of 20 and a 0.02 s frame the product is 2.4 and the step 2; with 106
    // shown it is 2.52 and the step 3.
    float product = (static_cast<float>(shown) + static_cast<float>(difference)) * dt;
    float rounded = std::nearbyint(product); // the default rounding mode: half to even
    // Written as a negation so that NaN lands here too. A frame time of zero also gives 1, which
    // keeps the caller's loop moving forward.
    if (!(rounded >= 1.0f)) return 1;
    // Casting a float of 2^31 or more to int32_t is undefined, so large values are cut off before
    // the cast.
    if (rounded >= 2147483520.0f) return INT32_MAX; // the largest float below 2^31
    return static_cast<int32_t>(rounded);
}

} // namespace

std::string UiManager::where() const { return "UiManager on \"" + gameObject().path() + "\""; }

// The commands enter the same code as normal play. Spread only puts the coins back at their start
// and shows them; it does not launch them.
void UiManager::onCreate() {
    eng::DevCommands::add("losttt", this, [this] { ShowLostPanel(); });
    eng::DevCommands::add("PLAYYYYYYYY", this, [this] { PlayTextParticle(); });
    eng::DevCommands::add("ShowWin", this, [this] { startRoutine(IE_ShowWinPanel()); });
    eng::DevCommands::add("Spread", this, [this] { ResetCoins(); });
}

// Gathers the unset names into one log entry and changes nothing else, so code that uses a
// reference still has to test it. For _coin and _target only an empty list is reported, not a null
// entry.
void UiManager::ReportMissingReferences() {
    std::string missing;
    auto need = [&missing](bool set, const char* name) {
        if (!set) missing += std::string(missing.empty() ? "" : ", ") + name;
    };
    need(winPanel.get(), "winPanel");
    need(losePanel.get(), "losePanel");
    need(icnCollectibleCoin.get(), "icnCollectibleCoin");
    need(icnCollectibleFriend.get(), "icnCollectibleFriend");
    need(txtCollectibleFriend.get(), "txtCollectibleFriend");
    need(txtCollectibleCoin.get(), "txtCollectibleCoin");
    need(txtWinCollectible.get(), "txtWinCollectible");
    need(_btnNoThanks.get(), "_btnNoThanks");
    need(_loseCollectibleTxt.get(), "_loseCollectibleTxt");
    need(__winBtnText.get(), "__winBtnText");
    need(uiWinMenu.get(), "uiWinMenu");
    need(_pageTutorial.get(), "_pageTutorial");
    need(_storePanel.get(), "_storePanel");
    need(_HeartRageBar.get(), "_HeartRageBar");
    need(_gageBtnLocker.get(), "_gageBtnLocker");
    need(_gageBtn.get(), "_gageBtn");
    need(SkipBtn.get(), "SkipBtn");
    need(_textLvl.get(), "_textLvl");
    need(_icnLose.get(), "_icnLose");
    need(_centreOfScreen.get(), "_centreOfScreen");
    need(_particle.get(), "_particle");
    need(_particleText.get(), "_particleText");
    need(!_coin.empty(), "_coin");
    need(!_target.empty(), "_target");
    if (!missing.empty()) eng::Log::error(where() + ": these references are not set: " + missing);
}

// The scales recorded here are the rest state that ShakeScale restores before each punch. An
// element that is not set leaves its field at the earlier value.
void UiManager::onFirstFrame() {
    ReportMissingReferences();
    if (auto* o = objectOf(_icnLose.get())) _IcnLoseStartScale = o->transform().localScale();
    if (auto* o = objectOf(txtCollectibleCoin.get())) _txtColelctibleStartCoinScale = o->transform().localScale();
    if (auto* o = objectOf(txtCollectibleFriend.get())) _txtCollectibleFriendStartScale = o->transform().localScale();
    if (auto* o = objectOf(icnCollectibleFriend.get())) _icnCollectibleStatrtScale = o->transform().localScale();
    GetCoinStartPosition();
    ShowStorePanel();
    PathController::OnFinish.subscribe(this, [this] { DisableHeart(); });
    GameFlowService* f = flow();
    if (GameEvents* events = f ? f->gameEvents.get() : nullptr)
        events->OnPlayerLost.subscribe(this, [this] { ShowLostPanel(); });
    else eng::Log::error(where() + ": no GameEvents in GameFlowService; a loss shows no lose panel");
    SetLevelText();
}

void UiManager::onFrame() {
    // The tutorial page hides at the first swipe, or after a few seconds.
    eng::GameObject* page = _pageTutorial.get();
    // Clearing both fields while the page is hidden gives each new showing its own timer and its
    // own swipe test.
    if (!page || !page->activeInHierarchy()) {
        _tutorialShownAt = -1;
        _tutorialFingerDown = false;
        return;
    }
    // Unscaled time keeps the timeout running while the game's time is slowed or stopped.
    double now = eng::Time::unscaledNow();
    if (_tutorialShownAt < 0) _tutorialShownAt = now;
    // Movement counts from the frame after a touch begins, since a finger that has just begun
    // takes the first branch. A finger held since before the page opened does not count on its
    // own.
    bool swiped = false;
    if (eng::Input* input = eng::Input::tryGet())
        for (const eng::Finger& finger : input->fingers()) {
            if (finger.began) _tutorialFingerDown = true; // a finger that went down after the page opened
            else if (_tutorialFingerDown && (finger.delta.x != 0 || finger.delta.y != 0)) swiped = true;
        }
    if (swiped || now - _tutorialShownAt >= kTutorialSeconds) page->setActive(false);
}

// ---------------------------------------------------------------------------------------------
// HUD

void UiManager::GetCoinStartPosition() {
    if (_coin.empty() || !_coin[0]) {
        eng::Log::error(where() + ": _coin has no first coin; the coin fly-out starts at the origin");
        return;
    }
    // The coin sits in the win panel, which is hidden now: read it where it will be drawn.
    PlaceNow(_coin[0].get());
    // One point serves the whole list: ResetCoins puts every coin here, not each at a place of its
    // own.
    _startPose = _coin[0]->transform().position();
}

// Static so that other components can use it, as TutorialController does before it reads the
// target's x for its tween.
void UiManager::PlaceNow(eng::GameObject* element) {
    if (!element) return;
    // The canvases take their screen scale in a UI pass.
    if (eng::UiSystem* ui = eng::UiSystem::tryGet()) ui->update();
    std::vector<eng::RectTransform*> chain;
    // Collects rectangles from the element upwards and stops at the nearest canvas. Setting each
    // anchored position to its own value below leaves the layout as it is but refreshes the
    // Transform. A child placed before its parent would be placed by the parent's old rectangle.
    for (eng::Transform* t = &element->transform(); t; t = t->parent()) {
        if (t->gameObject().getComponent<eng::Canvas>()) break;
        if (auto* rect = t->gameObject().getComponent<eng::RectTransform>()) chain.push_back(rect);
    }
    // From the outermost element in, each placed in its parent's rectangle.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->setAnchoredPosition((*it)->anchoredPosition());
}

void UiManager::ShowStorePanel() { setActive(_storePanel.get(), true); }

void UiManager::SetLevelText() {
    SaveData* s = save();
    // Without save data the label shows level 1.
    setText(_textLvl, "Level " + std::to_string(s ? s->GetLevel() : 1));
}

void UiManager::SetIcnCollectible() {
    setActive(objectOf(icnCollectibleFriend.get()), true);
    setActive(_HeartRageBar.get(), true);
    setActive(objectOf(icnCollectibleCoin.get()), false);
    setText(txtCollectibleFriend, "0");
}

void UiManager::DisableHeart() { setActive(_HeartRageBar.get(), false); }

// Cancelling and restoring startscale before the new tween keeps quick repeated calls from
// starting at a half-finished scale. The cancel ends the object's other tweens as well, not just
// an earlier punch.
void UiManager::ShakeScale(eng::GameObject* t, const eng::Vec3& startscale, float scale, float duration) {
    if (!t) return;
    float current = t->transform().localScale().x;
    eng::Tweens::cancelAll(*t);
    t->transform().setLocalScale(startscale);
    eng::Tweens::scaleTo(*t, eng::Vec3(current + scale), duration).setEase(eng::Ease::Punch);
}

// The total kept here is also what UpdateLoseCollectibles counts up to on the lose panel.
void UiManager::AddCollectible(int32_t x) {
    count = saturate(static_cast<int64_t>(count) + x);
    setText(txtCollectibleFriend, std::to_string(count));
    ShakeScale(objectOf(txtCollectibleFriend.get()), _txtCollectibleFriendStartScale, kPunchScale,
               kCounterPunchSeconds);
    ShakeScale(objectOf(icnCollectibleFriend.get()), _icnCollectibleStatrtScale, kPunchScale, kCounterPunchSeconds);
}

// Draws until the index differs from the previous one, which can end because two or more entries
// leave another choice. With three entries and a previous pick of 1 the result is 0 or 2. A single
// entry gives 0 each time; an empty list gives -1 and leaves previous alone.
int32_t UiManager::PickWithoutRepeat(int32_t listSize, int32_t& previous) {
    if (listSize <= 0) return -1;
    int32_t pick = 0;
    if (listSize > 1) do
            pick = eng::Random::range(0, listSize);
        while (pick == previous);
    previous = pick;
    return pick;
}

namespace {
std::vector<eng::Ref<eng::RigidBody>>* crowdList() {
    GameFlowService* f = flow();
    FriendAi* crowd = f ? f->FriendAi.get() : nullptr;
    return crowd ? &crowd->AllOfFriends() : nullptr;
}
} // namespace

// Entries turn null when a friend vanishes, so a list that is not empty is no proof of a live
// friend.
bool UiManager::HasFriend() const {
    if (auto* friends = crowdList())
        for (auto& body : *friends)
            if (body) return true;
    return false;
}

// With five entries the draw gives 0 to 3. If it gives 2 and that entry is gone, 1 and 0 are
// tried, then 3 and 4, so a filled list returns null only when none of its entries is live.
eng::GameObject* UiManager::RandomFriend() const {
    auto* list = crowdList();
    if (!list) return nullptr;
    auto& friends = *list;
    int32_t n = static_cast<int32_t>(friends.size());
    if (n == 0) return nullptr;
    // Drawn from [0, count - 1): the list's last friend is not picked while there are two or more.
    int32_t i = std::min(eng::Random::range(0, n - 1), n - 1);
    // An entry whose friend has vanished gives way to the nearest live one before it.
    for (int32_t k = i; k >= 0; --k)
        if (eng::RigidBody* body = friends[static_cast<size_t>(k)].get()) return &body->gameObject();
    for (int32_t k = i + 1; k < n; ++k)
        if (eng::RigidBody* body = friends[static_cast<size_t>(k)].get()) return &body->gameObject();
    return nullptr;
}

// Needs an active player and a live friend. The vibration comes before the picture is chosen, so
// it happens even when _materials is empty.
void UiManager::PlayTextParticle() {
    GameFlowService* f = flow();
    PlayerStateMachine* player = f ? f->PlayerStateMachine.get() : nullptr;
    if (!player || !player->gameObject().activeInHierarchy() || !HasFriend()) return;
    eng::VibrationService::get().vibrate();
    int32_t pick = PickWithoutRepeat(static_cast<int32_t>(_materials.size()), oldValue);
    if (pick < 0) return; // no word pictures: no particle
    newValue = pick;
    eng::ParticleEffect* particle = _particle.get();
    if (!particle) return;
    if (eng::GameObject* friendObject = RandomFriend())
        particle->transform().setPosition(friendObject->transform().position());
    if (eng::ParticleEffect* text = _particleText.get()) text->setMaterial(_materials[static_cast<size_t>(newValue)]);
    particle->play();
    if (eng::GameObject* centre = _centreOfScreen.get())
        eng::Tweens::moveTo(particle->gameObject(), centre->transform().position(), kParticleFlightSeconds);
}

// The wait stays 0 unless the burst is played, so the panel is not held back when there is no live
// friend, no picture or no particle.
void UiManager::ShowLostPanel() {
    float wait = 0;
    eng::ParticleEffect* particle = _particle.get();
    // The friend test comes first, so OLDVALUE changes only when there is a friend for the burst
    // to start from.
    int32_t pick = HasFriend() ? PickWithoutRepeat(static_cast<int32_t>(_materialsLost.size()), OLDVALUE) : -1;
    if (pick >= 0 && particle) {
        NEWVALUE = pick;
        // Detached before it is placed and moved, so the former parent no longer carries the burst
        // along.
        particle->transform().setParent(nullptr, true);
        if (eng::GameObject* friendObject = RandomFriend())
            particle->transform().setPosition(friendObject->transform().position());
        eng::ParticleEffect* text = _particleText.get();
        if (text) text->setMaterial(_materialsLost[static_cast<size_t>(NEWVALUE)]);
        if (_cloudMaterial.size() > 1) particle->setMaterial(_cloudMaterial[1]);
        else
            eng::Log::error(where() + ": _cloudMaterial has no entry 1 (it holds " +
                            std::to_string(_cloudMaterial.size()) + "); the lose burst keeps its picture");
        if (eng::GameObject* centre = _centreOfScreen.get())
            eng::Tweens::moveTo(particle->gameObject(), centre->transform().position(), kParticleFlightSeconds);
        eng::VibrationService::get().vibrate();
        particle->setStartLifetime(kLostParticleSeconds);
        if (text) text->setStartLifetime(kLostParticleSeconds);
        particle->play();
        wait = kLostParticleSeconds;
    }
    startRoutine(IE_ShowLostPanel(wait));
}

eng::Routine UiManager::IE_ShowLostPanel(float duration) {
    co_await eng::waitSeconds(duration);
    // Comes after the wait, so this routine leaves the heart bar up during the burst.
    DisableHeart();
    setActive(losePanel.get(), true);
    startRoutine(UpdateLoseCollectibles());
}

eng::Routine UiManager::UpdateLoseCollectibles() {
    // The copy fixes the end value, so a friend added during the count-up shifts neither the goal
    // nor the step time.
    int32_t n = count;
    // Zero would divide by zero in the next line; the label keeps its text in that case.
    if (n <= 0) co_return;
    // Spreads the whole count over updateWinDialogDelay seconds: with 3 seconds, 12 friends take
    // 0.25 s each.
    float step = static_cast<float>(updateWinDialogDelay) / static_cast<float>(n);
    for (int32_t k = 1; k <= n; ++k) {
        setText(_loseCollectibleTxt, std::to_string(k) + "x");
        ShakeScale(objectOf(_icnLose.get()), _IcnLoseStartScale, kPunchScale, step);
        co_await eng::waitSeconds(step);
    }
}

void UiManager::Initialize() {
    eng::Button* button = startBtn.get();
    if (!button) {
        eng::Log::error(where() + ": no startBtn is set");
        return;
    }
    // The click handler tests this Ref on each click, so a click after the component is gone does
    // nothing.
    eng::Ref<UiManager> self(this);
    button->onClick.add([self] {
        if (UiManager* ui = self.get()) {
            setActive(ui->hudPanel.get(), true);
            setActive(ui->startPanel.get(), false);
        }
    });
}

void UiManager::DeativeNoThanksBtn() { setActive(_btnNoThanks.get(), false); }

// ---------------------------------------------------------------------------------------------
// Win panel

void UiManager::ShowWinPanel() { startRoutine(IE_ShowWinPanel()); }

void UiManager::HideCoins() {
    for (auto& c : _coin) setActive(c.get(), false);
}

eng::Routine UiManager::IE_ShowWinPanel() {
    if (PostLevel* p = finale()) p->PlayConfetti();
    co_await eng::waitSeconds(_delay);
    DisableHeart();
    setActive(objectOf(icnCollectibleCoin.get()), true);
    setActive(winPanel.get(), true);
    // The saved total already includes the prize, so the label has to start below it: 120 saved
    // with a prize of 20 counts from 100 to 120.
    int32_t P = prize();
    int32_t C = savedCoins();
    int32_t before = saturate(static_cast<int64_t>(C) - P);
    setText(txtCollectibleCoin, std::to_string(before) + "x");
    setText(txtWinCollectible, std::to_string(P) + "x");
    if (P <= 0) HideCoins(); // nothing to fly
    startRoutine(UpdateWinHudCollectibles(C, before));
    eng::Log::info(std::to_string(C));
    eng::Log::info(std::to_string(P));
}

// The multiplier is stored as well as shown, and SetCoin pays with the last one stored. A
// multiplier of 3 with a prize of 20 shows 60.
void UiManager::SetButtonText(int32_t multiplier) {
    setText(__winBtnText, std::to_string(saturate(static_cast<int64_t>(multiplier) * prize())));
    _multiply = multiplier;
}

// Claim, refusal, skip and the end of the second count-up can each ask for a restart, and the
// first one wins. The flag is set before the lookup, so a missing LevelManager is logged once and
// not tried again.
void UiManager::RequestRestart(bool delayed) {
    if (_restartRequested) return;
    _restartRequested = true;
    GameFlowService* f = flow();
    LevelManager* levels = f ? f->LevelManager.get() : nullptr;
    if (!levels) {
        eng::Log::error(where() + ": no LevelManager in GameFlowService; the level cannot restart");
        return;
    }
    if (delayed) levels->Resett();
    else levels->Restart();
}

// Locks the claim controls first, then pays. Without a prize there is nothing to count and the
// level restarts at once; otherwise the restart comes from the end of the count-up or from Skip.
void UiManager::SetCoin() {
    if (_claimed) return; // one claim per win
    _claimed = true;
    setActive(_gageBtnLocker.get(), true);
    if (eng::Button* claim = _gageBtn.get()) claim->setInteractable(false);
    if (UiWinMenuArrow* arrow = uiWinMenu.get()) arrow->setEnabled(false);
    setActive(_btnNoThanks.get(), false);
    int32_t P = prize();
    if (P < 1) {
        RequestRestart(false);
        return;
    }
    // Read before SaveCoin, because this is the value the label starts from. With 120 saved, a
    // prize of 20 and a multiplier of 3 the count runs from 120 to 180.
    int32_t C = savedCoins();
    int32_t total = saturate(static_cast<int64_t>(C) + static_cast<int64_t>(_multiply) * P);
    // The routine waits for the coin flight before it reads the saved total, so the save on the
    // next line is in place by the time the label is checked against it.
    startRoutine(UpdateWinHudCollectibles(total, C));
    if (SaveData* s = save()) s->SaveCoin(total);
    setActive(SkipBtn.get(), true);
}

// Shares _claimed with SetCoin, so a claim that arrives afterwards pays nothing.
void UiManager::NoThanks() {
    // The prize is paid already: on to the next level without the bonus.
    _claimed = true;
    if (UiWinMenuArrow* arrow = uiWinMenu.get()) arrow->setEnabled(false);
    if (eng::Button* claim = _gageBtn.get()) claim->setInteractable(false);
    setActive(_btnNoThanks.get(), false);
    RequestRestart(false);
}

// SetCoin saves the new total before it shows SkipBtn, so cutting the count-up short does not
// change what is paid. A restart the count-up asks for later is ignored.
void UiManager::Skip() { RequestRestart(false); }

// Counts the coin label from winHudCollectibles up to CalculatedCoin after the coins have landed.
// Without a prize there is no flight to wait for, and with equal values the loop does not run.
eng::Routine UiManager::UpdateWinHudCollectibles(int32_t CalculatedCoin, int32_t winHudCollectibles) {
    // Numbers the runs of this routine. In a normal win the panel's own count-up is run 1 and the
    // claim's is run 2, the one that ends in a restart.
    l += 1;
    if (prize() > 0) {
        // The order matters: ResetCoins clears _spreaded and returns the coins to their start, and
        // the burst is then measured from there. The wait ends when DeactiveCoins sets _spreaded.
        ResetCoins();
        SpreasdCoins();
        co_await eng::waitUntil([this] { return _spreaded; });
    }
    int32_t difference = saturate(static_cast<int64_t>(CalculatedCoin) - winHudCollectibles);
    // The pause shrinks as the total grows: 3 / (120 x 10) is 0.0025 s. The other branch avoids a
    // division by zero.
    float delay = CalculatedCoin > 0
                      ? static_cast<float>(updateWinDialogDelay) / (static_cast<float>(CalculatedCoin) * 10.0f)
                      : 0.0f;
    // From 100 to 120 with 0.02 s frames the label shows 102, 104, 106, 109, 112, 115, 118 and
    // 121. The step is not cut to the goal, so the check after the loop brings 121 back to the
    // saved 120.
    while (winHudCollectibles < CalculatedCoin) {
        int32_t step = countStep(winHudCollectibles, difference, eng::Time::delta());
        winHudCollectibles = saturate(static_cast<int64_t>(winHudCollectibles) + step);
        setText(txtCollectibleCoin, std::to_string(winHudCollectibles) + "x");
        ShakeScale(objectOf(txtCollectibleCoin.get()), _txtColelctibleStartCoinScale, kPunchScale, delay);
        co_await eng::waitSeconds(delay);
    }
    int32_t saved = savedCoins();
    if (winHudCollectibles > saved) {
        winHudCollectibles = saved;
        setText(txtCollectibleCoin, std::to_string(winHudCollectibles) + "x");
    }
    if (l == 2) RequestRestart(true);
}

// ---------------------------------------------------------------------------------------------
// Coin fly-out

void UiManager::ResetCoins() {
    // Has to be false before the coins set off, or the count-up would go on without waiting for
    // them.
    _spreaded = false;
    for (auto& ref : _coin)
        if (eng::GameObject* c = ref.get()) {
            eng::Tweens::cancelAll(*c); // a fly-out still under way ends here
            c->transform().setPosition(_startPose);
            c->setActive(true);
        }
}

// Sends each coin to a random point around its present place. The upper bound of the draw is
// exclusive, so a coin at x 500 lands between 300 and 699, and likewise on the other axes.
void UiManager::SpreasdCoins() {
    if (prize() <= 0) return;
    eng::Ref<UiManager> self(this);
    for (auto& ref : _coin)
        if (eng::GameObject* c = ref.get()) {
            eng::Vec3 p = c->transform().position();
            int32_t a = eng::Random::range(-kBurstReach, kBurstReach);
            int32_t b = eng::Random::range(-kBurstReach, kBurstReach);
            int32_t d = eng::Random::range(-kBurstReach, kBurstReach);
            eng::Vec3 to = p + eng::Vec3(static_cast<float>(a), static_cast<float>(b), static_cast<float>(d));
            eng::Tweens::moveTo(*c, to, kCoinLegSeconds).onComplete([self] {
                if (UiManager* ui = self.get()) ui->TransferToTarget();
            });
        }
    // Raised once per fly-out, not once per coin, so all callbacks of one fly-out get the same
    // target.
    _choosed += 1;
}

// Each finished burst calls this, and each call sends the whole list on, not just the coin that
// finished. Without a target no second leg starts.
void UiManager::TransferToTarget() {
    eng::GameObject* target = GetTarget();
    if (!target) return;
    eng::Vec3 to = target->transform().position();
    eng::Ref<UiManager> self(this);
    for (auto& ref : _coin)
        if (eng::GameObject* c = ref.get())
            eng::Tweens::moveTo(*c, to, kCoinLegSeconds).onComplete([self] {
                if (UiManager* ui = self.get()) ui->DeactiveCoins();
            });
}

eng::GameObject* UiManager::GetTarget() {
    if (_target.empty()) {
        eng::Log::error(where() + ": _target holds no fly-in target; the coins stay where they are");
        return nullptr;
    }
    // The n-th fly-out goes to target n - 1; later ones to the last target.
    int32_t last = static_cast<int32_t>(_target.size()) - 1;
    // With two targets, _choosed values of 1, 2 and 3 give entries 0, 1 and 1. The lower bound
    // covers a call before the first fly-out, when _choosed is still 0.
    int32_t i = std::clamp(_choosed - 1, 0, last);
    _currentTarget = _target[static_cast<size_t>(i)];
    if (!_currentTarget) eng::Log::error(where() + ": _target[" + std::to_string(i) + "] is not set");
    return _currentTarget.get();
}

// The first coin to arrive hides the whole list and releases the waiting count-up; calls from the
// other coins set the same state again.
void UiManager::DeactiveCoins() {
    HideCoins();
    _spreaded = true;
}

// The strings are separate from the members, so renaming a member does not rename its key. The
// claim, restart and tutorial state is not registered and starts from the defaults in the class.
RS_COMPONENT(UiManager) {
    t.field("debugger", &UiManager::debugger);
    t.field("hudPanel", &UiManager::hudPanel);
    t.field("startPanel", &UiManager::startPanel);
    t.field("winPanel", &UiManager::winPanel);
    t.field("losePanel", &UiManager::losePanel);
    t.field("icnCollectibleCoin", &UiManager::icnCollectibleCoin);
    t.field("icnCollectibleFriend", &UiManager::icnCollectibleFriend);
    t.field("txtCollectibleFriend", &UiManager::txtCollectibleFriend);
    t.field("txtCollectibleCoin", &UiManager::txtCollectibleCoin);
    t.field("l", &UiManager::l);
    t.field("txtWinCollectible", &UiManager::txtWinCollectible);
    t.field("_btnNoThanks", &UiManager::_btnNoThanks);
    t.field("_delay", &UiManager::_delay);
    t.field("updateWinDialogDelay", &UiManager::updateWinDialogDelay);
    t.field("count", &UiManager::count);
    t.field("startBtn", &UiManager::startBtn);
    t.field("_loseCollectibleTxt", &UiManager::_loseCollectibleTxt);
    t.field("__winBtnText", &UiManager::__winBtnText);
    t.field("uiWinMenu", &UiManager::uiWinMenu);
    t.field("_multiply", &UiManager::_multiply);
    t.field("_pageTutorial", &UiManager::_pageTutorial);
    t.field("_storePanel", &UiManager::_storePanel);
    t.field("_HeartRageBar", &UiManager::_HeartRageBar);
    t.field("_gageBtnLocker", &UiManager::_gageBtnLocker);
    t.field("_gageBtn", &UiManager::_gageBtn);
    t.field("SkipBtn", &UiManager::SkipBtn);
    t.field("_textLvl", &UiManager::_textLvl);
    // The four scales are registered, but onFirstFrame overwrites each one whose element is set.
    t.field("_txtCollectibleFriendStartScale", &UiManager::_txtCollectibleFriendStartScale);
    t.field("_icnCollectibleStatrtScale", &UiManager::_icnCollectibleStatrtScale);
    t.field("_txtColelctibleStartCoinScale", &UiManager::_txtColelctibleStartCoinScale);
    t.field("_IcnLoseStartScale", &UiManager::_IcnLoseStartScale);
    t.field("_icnLose", &UiManager::_icnLose);
    t.field("_centreOfScreen", &UiManager::_centreOfScreen);
    t.field("_particle", &UiManager::_particle);
    t.field("_particleText", &UiManager::_particleText);
    t.field("_materials", &UiManager::_materials);
    t.field("_materialsLost", &UiManager::_materialsLost);
    t.field("_cloudMaterial", &UiManager::_cloudMaterial);
    t.field("oldValue", &UiManager::oldValue);
    t.field("newValue", &UiManager::newValue);
    t.field("_coin", &UiManager::_coin);
    t.field("_target", &UiManager::_target);
    t.field("_currentTarget", &UiManager::_currentTarget);
    t.field("_startPose", &UiManager::_startPose);
    t.field("_choosed", &UiManager::_choosed);
    t.field("_spreaded", &UiManager::_spreaded);
    t.method("ShowStorePanel", &UiManager::ShowStorePanel);
    t.method("SetLevelText", &UiManager::SetLevelText);
    t.method("SetIcnCollectible", &UiManager::SetIcnCollectible);
    t.method("DisableHeart", &UiManager::DisableHeart);
    t.method("AddCollectible", &UiManager::AddCollectible);
    t.method("PlayTextParticle", &UiManager::PlayTextParticle);
    t.method("ShowLostPanel", &UiManager::ShowLostPanel);
    t.method("Initialize", &UiManager::Initialize);
    t.method("DeativeNoThanksBtn", &UiManager::DeativeNoThanksBtn);
    t.method("ShowWinPanel", &UiManager::ShowWinPanel);
    t.method("SetButtonText", &UiManager::SetButtonText);
    t.method("SetCoin", &UiManager::SetCoin);
    t.method("NoThanks", &UiManager::NoThanks);
    t.method("Skip", &UiManager::Skip);
    t.method("ResetCoins", &UiManager::ResetCoins);
    t.method("SpreasdCoins", &UiManager::SpreasdCoins);
    t.method("TransferToTarget", &UiManager::TransferToTarget);
    t.method("DeactiveCoins", &UiManager::DeactiveCoins);
}

} // namespace game
