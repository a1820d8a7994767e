/*
 * Runs the store that is open before a run: upgrades bought with coins, and a page of skins. The
 * first frame reads the balance and saved levels, works out prices, wires the buttons and applies
 * owned upgrades to the gun and player. Buy and BuySkin share _coin; each checks everything first,
 * commits coins and goods in one save call, then refreshes the display from the saved state, so
 * saving must come before refreshing. The skin page is built once, on its first opening. Closing
 * the store hands control to input, the tutorial and the gun.
 */
#include "game/store/Store.h"

#include "eng/core/DevCommands.h"
#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/core/SceneLoader.h"
#include "eng/prefs/PrefStore.h"
#include "eng/ui/Button.h"
#include "eng/ui/Image.h"
#include "eng/ui/RectTransform.h"
#include "eng/ui/Text.h"
#include "game/core/GameFlowService.h"
#include "game/core/PrefKeys.h"
#include "game/core/SaveData.h"
#include "game/gun/Gun.h"
#include "game/player/InputController.h"
#include "game/player/PlayerStateMachine.h"
#include "game/store/ItemsValueController.h"
#include "game/store/SkinController.h"
#include "game/ui/UiManager.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <string>

namespace game {

namespace {

// The first skin item's anchored position, and the step to each further one.
constexpr float kFirstItemX = 150.0f, kFirstItemY = 200.0f, kItemStepX = 300.0f;

// Skin item template children by index.
constexpr int kNotBoughtPanel = 0, kBuyButton = 2, kUnaffordable = 3, kHighlight = 4;

// Narrows a 64-bit result without wrapping: 4000000000 becomes 2147483647.
int32_t saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// SavedCountFor compares its argument with these same strings to find the level cap, so upgrade
// keys should be built here.
std::string upgradeKey(int32_t i) { return PrefKeys::Indexed(PrefKeys::UPGRADE, i); }

GameFlowService* flow() { return GameFlowService::Instance.get(); }

// Null when either the service or its player is missing, so callers need only one check.
PlayerStateMachine* player() {
    GameFlowService* f = flow();
    return f ? f->PlayerStateMachine.get() : nullptr;
}

// Logs on each call that finds nothing. Callers then read zeros or give up before changing
// anything.
SaveData* save() {
    SaveData* s = SaveData::Instance.get();
    if (!s) eng::Log::error("Store: no SaveData is running; nothing is read or saved");
    return s;
}

} // namespace

std::string Store::where() const { return "Store on \"" + gameObject().path() + "\""; }

// A checked entry of a content list: null with an error that names the list and the index.
template <class T>
static T* entry(const std::vector<eng::Ref<T>>& list, int32_t i, const char* name, const std::string& where) {
    // The index is compared as a signed number, so a negative one is caught before the cast to
    // size_t.
    if (i < 0 || i >= static_cast<int32_t>(list.size())) {
        eng::Log::error(where + ": " + name + " has no entry " + std::to_string(i) + " (it holds " +
                        std::to_string(list.size()) + ")");
        return nullptr;
    }
    // A slot can exist and still yield null; this gets its own message, so the log tells a short
    // list from an empty slot.
    T* p = list[static_cast<size_t>(i)].get();
    if (!p) eng::Log::error(where + ": " + name + "[" + std::to_string(i) + "] is not set");
    return p;
}

// The counterpart of entry for plain numbers: there is no null to return, so the caller names the
// value to go on with.
static int32_t intEntry(const std::vector<int32_t>& list, int32_t i, const char* name, const std::string& where,
                        int32_t fallback) {
    if (i < 0 || i >= static_cast<int32_t>(list.size())) {
        eng::Log::error(where + ": " + name + " has no entry " + std::to_string(i) + " (it holds " +
                        std::to_string(list.size()) + "); " + std::to_string(fallback) + " is used");
        return fallback;
    }
    return list[static_cast<size_t>(i)];
}

void Store::onCreate() {
    // Registers a developer command that wipes the saved preferences through DeleteAll.
    eng::DevCommands::add("DeleteAll", this, [this] { DeleteAll(); });
}

// ---------------------------------------------------------------------------------------------
// Upgrades

int32_t Store::MaxUpgrade(int32_t i) { return std::max(0, intEntry(_maxUpgrade, i, "_maxUpgrade", where(), 0)); }

// Reads a saved level and forces it into range. With a maximum of 5, a saved 7 counts as 5 and a
// saved -2 as 0, each with a warning. The stored value is left as it was, so the warning returns
// at each read until a purchase overwrites it.
int32_t Store::SavedCountFor(const std::string& pref) {
    SaveData* s = save();
    int32_t n = s ? s->GetUpgradeNum(pref) : 0;
    // A key that belongs to neither upgrade has no upper limit; only negative values are raised to
    // 0.
    int32_t max = INT32_MAX;
    for (int32_t i = 0; i < 2; ++i)
        if (pref == upgradeKey(i)) max = MaxUpgrade(i);
    // std::clamp requires the upper bound not to lie below the lower one, which holds because
    // MaxUpgrade never returns less than 0.
    int32_t kept = std::clamp(n, 0, max);
    if (kept != n)
        eng::Log::warning(where() + ": the saved level count " + pref + " = " + std::to_string(n) + " is outside 0.." +
                          std::to_string(max) + "; " + std::to_string(kept) + " is used");
    return kept;
}

int32_t Store::SavedCount(int32_t i) { return SavedCountFor(upgradeKey(i)); }

// The price grows linearly with the level: a base of 50 costs 50 at level count 0 and 150 at count
// 2. The product is formed in 64 bits and then saturated. costCrosshair holds the result of the
// latest call, whichever upgrade that was, so a caller must read it before calling again.
void Store::SetCost(eng::Text* text, int32_t baseCost, const std::string& PrefName) {
    costCrosshair = saturate(static_cast<int64_t>(baseCost) * (static_cast<int64_t>(SavedCountFor(PrefName)) + 1));
    if (text) text->setText(std::to_string(costCrosshair));
}

// Fills the prices that the buy buttons charge, by the same formula SetCost uses for the labels.
// The two must stay equal, or the player would pay something other than the price shown.
void Store::GetFirstCost() {
    // The list is a registered field and may arrive shorter than two; missing entries start at 0
    // and existing ones are kept.
    if (cost.size() < 2) cost.resize(2, 0);
    for (int32_t i = 0; i < 2; ++i) {
        int32_t base = intEntry(_costUpgrade, i, "_costUpgrade", where(), 0);
        cost[static_cast<size_t>(i)] = saturate(static_cast<int64_t>(base) * (static_cast<int64_t>(SavedCount(i)) + 1));
    }
}

// Greys a button out and blocks it. Nothing in this class reverses that, which fits the store:
// once loaded, _coin only falls here and levels only rise.
void Store::Darken(eng::Button* button) {
    if (!button) return;
    // A button without a target image falls back to the Image on its own object; with neither, it
    // is still made non-interactable.
    eng::Image* image = button->targetImage.get();
    if (!image) image = button->getComponent<eng::Image>();
    if (image) image->setPicture(_blackButtonSprite);
    button->setInteractable(false);
}

void Store::CheckCostUpgrade() {
    if (cost.size() < 2) cost.resize(2, 0);
    for (int32_t i = 0; i < 2; ++i) {
        eng::Button* button = entry(_upgradeBtns, i, "_upgradeBtns", where());
        // The level cap is tested before the coins, so a finished upgrade shows the full lock even
        // when the player could not afford another level.
        if (SavedCount(i) >= MaxUpgrade(i)) {
            if (eng::GameObject* lock = entry(_fullUpgradeLock, i, "_fullUpgradeLock", where())) lock->setActive(true);
            Darken(button);
        } else if (_coin < cost[static_cast<size_t>(i)]) {
            Darken(button);
            if (eng::GameObject* lock = entry(_LockBTn, i, "_LockBTn", where())) lock->setActive(true);
        }
    }
}

void Store::ReadyButtons() {
    // The handlers hold a reference and not a bare this, so a click after the store is gone finds
    // null and does nothing.
    eng::Ref<Store> self(this);
    for (int32_t i = 0; i < 2; ++i) {
        eng::Button* button = entry(_upgradeBtns, i, "_upgradeBtns", where());
        if (!button) continue;
        // The price is read at the click, so the latest one applies.
        button->onClick.add([self, i] {
            if (Store* s = self.get())
                s->Buy(s->cost.size() > static_cast<size_t>(i) ? s->cost[static_cast<size_t>(i)] : 0, i);
        });
    }
}

// The label counts from 1 while the saved count starts at 0: no purchases shows 1, three purchases
// show 4. Widening to 64 bits keeps the addition from overflowing at the largest count.
void Store::SetLevelLabel(int32_t i, const std::string& prefix, int32_t count) {
    if (eng::Text* label = entry(_textLvl, i, "_textLvl", where()))
        label->setText(prefix + std::to_string(static_cast<int64_t>(count) + 1));
}

// Applies the levels bought earlier on top of the current scene values. The crosshair gains a
// share of its starting scale per level: a start of 2, a step of 0.1 and 3 levels add 0.6. As it
// adds to what is there, a second call would apply the levels twice.
void Store::LoadValues() {
    int32_t n0 = SavedCount(0), n1 = SavedCount(1);
    if (Gun* gun = Gun::Find())
        gun->setNormalModeCrosshairScale(gun->NormalModeCrosshairScale() +
                                         _firstCrosshairScale * (_upgrade_BaseScale * static_cast<float>(n0)));
    if (PlayerStateMachine* p = player()) {
        float base = p->StaticSHOOTtime();
        float lowered = base - _upgrade_BaseTime * static_cast<float>(n1);
        // Never below the floor (and never raised by it when the scene starts lower).
        p->setStaticSHOOTtime(std::max(lowered, std::min(base, kMinShootTime)));
    }
    SetLevelLabel(0, "Lvl", n0);
    SetLevelLabel(1, "Lvl", n1);
}

// Shows _coin, not the saved balance, so _coin has to be updated first. A balance of 12 reads
// "12x".
void Store::SetCointText() {
    GameFlowService* f = flow();
    UiManager* ui = f ? f->UiManager.get() : nullptr;
    eng::Text* label = ui ? ui->TxtCollectibleCoin().get() : nullptr;
    if (!label) {
        eng::Log::error(where() +
                        ": no HUD coin label (GameFlowService.UiManager.txtCollectibleCoin) to show the coins on");
        return;
    }
    label->setText(std::to_string(_coin) + "x");
}

void Store::onFirstFrame() {
    // Marks the store as opened, which is what lets onDisable start the run later.
    _opened = true;
    Gun* gun = Gun::Find();
    PlayerStateMachine* p = player();
    if (gun) startRoutine(gun->RunOneFrameFollowing());
    else eng::Log::error(where() + ": no gun found; the character is not held at the start and upgrades do not apply");

    // Captured before LoadValues adds the owned levels, because each crosshair step is a fraction
    // of this starting scale and not of the upgraded one.
    if (gun) _firstCrosshairScale = gun->NormalModeCrosshairScale();
    if (p) _firstShootTime = p->ShootTime;
    else eng::Log::error(where() + ": no PlayerStateMachine in GameFlowService; the shoot-time upgrade does not apply");

    SaveData* s = save();
    _coin = s ? s->GetCoin() : 0; // never negative: SaveData repairs the balance
    // These calls set the price labels; GetFirstCost then fills the list that is charged from.
    for (int32_t i = 0; i < 2; ++i)
        SetCost(entry(_text, i, "_text", where()), intEntry(_costUpgrade, i, "_costUpgrade", where(), 0),
                upgradeKey(i));
    GetFirstCost();
    SetCointText();
    // Needs both _coin and the cost list, so it has to follow the steps that fill them.
    CheckCostUpgrade();
    ReadyButtons();
    LoadValues();
    // LoadValues changed only the stored scale, so the gun is told to take it up now.
    if (gun) gun->SetCrosshairScale();
    // Copies the value LoadValues may have lowered into the player's working ShootTime.
    if (p) p->ShootTime = p->StaticSHOOTtime();
}

void Store::UpgradeWeaponCrosshair(const std::string& Pref) {
    SaveData* s = save();
    if (!s) return;
    s->SaveUpgradeNum(Pref, saturate(static_cast<int64_t>(SavedCountFor(Pref)) + 1));
}

// Adds one level's share of the starting scale, the same amount LoadValues adds per saved level,
// so buying now and reloading later give the same size. The label reads the saved count, so the
// purchase must already be stored.
void Store::UpgradeCrosshairScale() {
    if (Gun* gun = Gun::Find())
        gun->setNormalModeCrosshairScale(gun->NormalModeCrosshairScale() + _firstCrosshairScale * _upgrade_BaseScale);
    SetLevelLabel(0, "Lvl", SavedCount(0));
}

void Store::UpgradeShootTime() {
    if (PlayerStateMachine* p = player()) {
        float base = p->StaticSHOOTtime();
        float lowered = base - _upgrade_BaseTime * _firstShootTime;
        p->setStaticSHOOTtime(std::max(lowered, std::min(base, kMinShootTime)));
    }
    SetLevelLabel(1, "Lvl ", SavedCount(1));
}

// Brings price and effect up to date after a purchase has been saved. SetCost reads the new level:
// with a base of 50, going from level count 1 to 2 moves the price from 100 to 150.
void Store::ControlBoughtItems(int32_t x) {
    if (x != 0 && x != 1) return;
    SetCost(entry(_text, x, "_text", where()), intEntry(_costUpgrade, x, "_costUpgrade", where(), 0), upgradeKey(x));
    if (cost.size() < 2) cost.resize(2, 0);
    // SetCost has just left this upgrade's new price in costCrosshair; the next click reads it
    // from the list.
    cost[static_cast<size_t>(x)] = costCrosshair;
    if (x == 0) {
        UpgradeCrosshairScale();
        if (Gun* gun = Gun::Find()) gun->SetCrosshairScale();
    } else {
        UpgradeShootTime();
    }
}

// Buys one level of upgrade x. Each refusal comes before the first change, so a rejected purchase
// leaves coins and level as they were. For example, 120 coins at a price of 100 leave 20, raise
// the count from 1 to 2 and, with a base of 50, make the next price 150, so the button is then
// darkened.
void Store::Buy(int32_t price, int32_t x) {
    if (x != 0 && x != 1) {
        eng::Log::error(where() + ": Buy of upgrade " + std::to_string(x) + ": there are only upgrades 0 and 1");
        return;
    }
    // A negative price would pass the coin test and add coins when subtracted.
    if (price < 0) {
        eng::Log::error(where() + ": Buy of upgrade " + std::to_string(x) + " at a negative price " +
                        std::to_string(price));
        return;
    }
    if (_coin < price) return;
    int32_t n = SavedCount(x);
    if (n >= MaxUpgrade(x)) return; // already at its highest level
    SaveData* s = save();
    if (!s) return;
    // The balance cannot go below zero here, since the price is not negative and not above _coin.
    _coin -= price;
    // The coins and the new level are committed together.
    s->SavePurchase(_coin, upgradeKey(x), n + 1);
    // The order matters: this call updates the price from the saved level, and CheckCostUpgrade
    // below compares the remaining coins with that new price.
    ControlBoughtItems(x);
    SetCointText();
    CheckCostUpgrade();
}

// Closes the store. The finger state is cleared first, so the touch that closed the store is not
// still held when input takes over.
void Store::DeactiveStore() {
    if (GameFlowService* f = flow())
        if (InputController* input = f->InputController.get()) input->setIsFingerDown(false);
    // Switching the object off leads to onDisable, which performs the handover to the run.
    gameObject().setActive(false);
    GameFlowService* f = flow();
    if (UiManager* ui = f ? f->UiManager.get() : nullptr) ui->SetIcnCollectible();
    else eng::Log::error(where() + ": no UiManager in GameFlowService; the HUD stays in store mode");
}

void Store::onDisable() {
    // Closing starts the run; a store that never opened has nothing to hand over.
    if (!_opened) return;
    // Cleared at once, so disabling the object again does not start the run a second time.
    _opened = false;
    GameFlowService* f = flow();
    // The three handover steps are independent: a missing part logs an error and the others still
    // happen.
    if (InputController* input = f ? f->InputController.get() : nullptr) input->Enabler();
    else eng::Log::error(where() + ": no InputController in GameFlowService; swipes stay off");
    ActivateTutorial();
    if (Gun* gun = Gun::Find()) gun->ActivateSpline();
    else eng::Log::error(where() + ": no gun found; the run cannot start");
}

// The page is found through the service and the UiManager; a gap anywhere in that chain ends in
// the one error below.
void Store::ActivateTutorial() {
    GameFlowService* f = flow();
    UiManager* ui = f ? f->UiManager.get() : nullptr;
    eng::GameObject* page = ui ? ui->Pagetutorial() : nullptr;
    if (page) page->setActive(true);
    else eng::Log::error(where() + ": no tutorial page (UiManager._pageTutorial) to show");
}

// Clears the whole preference store, not only the keys used here. Values already loaded, such as
// _coin and cost, stay as they are.
void Store::DeleteAll() { eng::PrefStore::get().deleteAll(); }

// ---------------------------------------------------------------------------------------------
// Skins

int32_t Store::SkinCount() const { return std::max(0, std::min(_count, static_cast<int32_t>(ShopItems.size()))); }

// Reads the chosen skin and replaces an index outside the offered skins by 0, with a warning. When
// no skins are offered there is no range to test and the saved value is returned unchanged.
int32_t Store::SavedChosenSkin() {
    SaveData* s = save();
    int32_t chosen = s ? s->GetValue(PrefKeys::CHOSSEDSKIN) : 0;
    int32_t count = SkinCount();
    if (count > 0 && (chosen < 0 || chosen >= count)) {
        eng::Log::warning(where() + ": the saved chosen skin " + std::to_string(chosen) + " is outside 0.." +
                          std::to_string(count - 1) + "; skin 0 is used");
        chosen = 0;
    }
    return chosen;
}

// Toggles the skin page. activeInHierarchy also counts a page under an inactive parent as closed.
void Store::ActivateStore() {
    eng::GameObject* page = _skinPage.get();
    if (!page) {
        eng::Log::error(where() + ": no _skinPage is set");
        return;
    }
    if (!page->activeInHierarchy()) GenerateShopItems();
    else page->setActive(false);
}

void Store::GenerateShopItems() {
    if (eng::GameObject* page = _skinPage.get()) page->setActive(true);
    else eng::Log::error(where() + ": no _skinPage is set");
    // Later openings only show the page again. The flag is set before building, so a build that
    // stops early is not tried again and keeps the items made so far.
    if (_activated) return;
    _activated = true;

    if (_count > static_cast<int32_t>(ShopItems.size()))
        eng::Log::error(where() + ": _count is " + std::to_string(_count) + " but ShopItems holds " +
                        std::to_string(ShopItems.size()) + "; only those are offered");
    if (_count > 0 && _shopPf.empty()) eng::Log::error(where() + ": no _shopPf (skin item template) is set");
    eng::GameObject* parent = _parent.get();
    if (_count > 0 && !parent) eng::Log::error(where() + ": no _parent is set for the skin items");

    eng::Ref<Store> self(this);
    // Without a template no items are made, and the two refresh calls at the end still run.
    int32_t count = _shopPf.empty() ? 0 : SkinCount();
    for (int32_t i = 0; i < count; ++i) {
        eng::GameObject* item = nullptr;
        try {
            item = eng::SceneLoader::instantiate(_shopPf);
        } catch (const std::exception& e) {
            eng::Engine::get().failRun(where() + ": cannot copy the skin item template \"" + _shopPf.path +
                                       "\": " + e.what());
            break;
        }
        eng::Transform& t = item->transform();
        // The highlight has the highest index in use, 4, so a template with four children or fewer
        // is refused before any child is fetched.
        if (t.childCount() <= kHighlight) {
            eng::Log::error(where() + ": the skin item template \"" + _shopPf.path + "\" has " +
                            std::to_string(t.childCount()) +
                            " children; it needs 5 (not-bought panel, unused, buy button, overlay, highlight)");
            // The rejected copy is destroyed before the loop ends, so no half-wired item stays
            // behind.
            eng::Engine::get().destroy(item);
            break;
        }
        eng::Button* buy = t.child(kBuyButton)->gameObject().getComponent<eng::Button>();
        if (!buy) {
            eng::Log::error(where() + ": child 2 of the skin item template \"" + _shopPf.path + "\" has no Button");
            eng::Engine::get().destroy(item);
            break;
        }

        // Place it: the first item at (150, 200), each further one 300 to the right of the last.
        eng::Vec2 pose = _first ? _lastItemPose + eng::Vec2(kItemStepX, 0) : eng::Vec2(kFirstItemX, kFirstItemY);
        // A marker that is set takes precedence over _lastItemPose. It is moved to each item after
        // placing, so the row runs 150, 450, 750 at height 200.
        if (_first)
            if (eng::RectTransform* marker = _previousPose.get())
                pose = marker->anchoredPosition() + eng::Vec2(kItemStepX, 0);
        _first = true;
        if (auto* rect = item->getComponent<eng::RectTransform>()) rect->setAnchoredPosition(pose);
        else
            eng::Log::error(where() + ": the skin item template \"" + _shopPf.path +
                            "\" has no RectTransform on its root");
        _lastItemPose = pose;
        if (eng::RectTransform* marker = _previousPose.get()) marker->setAnchoredPosition(pose);

        // The type needs its namespace here because the member list ShopItems hides the type of
        // the same name.
        const game::ShopItems& shopItem = ShopItems[static_cast<size_t>(i)];
        if (auto* values = item->getComponent<ItemsValueController>())
            values->setUiElement(shopItem.Cost, shopItem.Sprite);
        else
            eng::Log::error(where() + ": the skin item template \"" + _shopPf.path +
                            "\" has no ItemsValueController on its root");

        // The four lists grow together, and only after the checks above have passed. Position i in
        // each must mean skin i, as ControlLockPanel and ActiveSelectedSkin index them by skin
        // number.
        _lockPanel.emplace_back(&t.child(kNotBoughtPanel)->gameObject());
        _button.emplace_back(buy);
        _LockBtn.emplace_back(&t.child(kUnaffordable)->gameObject());
        // The price is copied into the handler when the item is built, so a later change to
        // ShopItems would not alter what a click charges.
        int32_t price = shopItem.Cost;
        buy->onClick.add([self, price, i] {
            if (Store* s = self.get()) s->BuySkin(price, i);
        });
        // A tap on the item itself chooses it once it is bought.
        if (auto* choose = item->getComponent<eng::Button>())
            choose->onClick.add([self, i] {
                if (Store* s = self.get()) s->ChooseSkin(i);
            });
        _shinePanel.emplace_back(&t.child(kHighlight)->gameObject());
        // Attached keeping its own placement and scale: the item was made outside any canvas,
        // so keeping its world placement would turn the canvas's scale into a local one and
        // draw it (and its hit areas) at another size than the row lays out.
        if (parent) t.setParent(&parent->transform(), false);
    }
    // Runs after the loop because it walks the lists that the loop fills.
    ControlLockPanel();
    ControlEquippedSkin();
}

// Sorts each item into one of three states. An owned skin loses its buy button and its not-bought
// panel, an unaffordable one gets the overlay and a darkened button, and one that can be bought is
// left alone.
void Store::ControlLockPanel() {
    SaveData* s = save();
    // Leaving here matters: without a save OwnsSkin reports every skin but 0 as unowned, and items
    // would be locked on that basis.
    if (!s) return;
    for (int32_t i = 0; i < static_cast<int32_t>(_lockPanel.size()); ++i) {
        eng::Button* button = entry(_button, i, "_button", where());
        if (OwnsSkin(i)) {
            if (button) button->gameObject().setActive(false);
            if (eng::GameObject* panel = _lockPanel[static_cast<size_t>(i)].get()) panel->setActive(false);
        } else if (i < static_cast<int32_t>(ShopItems.size()) && _coin < ShopItems[static_cast<size_t>(i)].Cost) {
            if (eng::GameObject* lock = entry(_LockBtn, i, "_LockBtn", where())) lock->setActive(true);
            Darken(button);
        }
    }
}

// Sets the first highlight after the page is built. It switches nothing off, so later changes go
// through ActiveSelectedSkin.
void Store::ControlEquippedSkin() {
    int32_t chosen = SavedChosenSkin();
    SkinController::skinNum = chosen;
    ChoosedSkin = chosen;
    if (eng::GameObject* shine = entry(_shinePanel, chosen, "_shinePanel", where())) shine->setActive(true);
}

// Finds the character's SkinController at each call and lets it load the model, which may appear
// some time later. Having none in the scene is only a warning, since the choice is already saved.
void Store::ShowSkinOnCharacter(int32_t i) {
    auto* engine = eng::Engine::tryGet();
    SkinController* skins = engine ? engine->findFirst<SkinController>() : nullptr;
    if (skins) skins->LoadAndShow(i);
    else eng::Log::warning(where() + ": no SkinController in the scene; skin " + std::to_string(i) + " is not shown");
}

// Buys skin i, makes it the chosen one and puts it on the character. As in Buy, the refusals come
// before any change.
void Store::BuySkin(int32_t price, int32_t i) {
    if (i < 0 || i >= SkinCount()) {
        eng::Log::error(where() + ": BuySkin of skin " + std::to_string(i) + ": there are " +
                        std::to_string(SkinCount()) + " skins");
        return;
    }
    if (price < 0) {
        eng::Log::error(where() + ": BuySkin of skin " + std::to_string(i) + " at a negative price " +
                        std::to_string(price));
        return;
    }
    SaveData* s = save();
    if (!s) return;
    // Tested before the coins, so an owner with too few coins can still select the skin and is not
    // charged.
    if (OwnsSkin(i)) { // bought already: choose it instead of paying again
        ChooseSkin(i);
        return;
    }
    if (_coin < price) return;
    SkinController::skinNum = i;
    _coin -= price;
    // The coins and the bought flag are committed together.
    s->SavePurchase(_coin, PrefKeys::Indexed(PrefKeys::SKIN, i), 1);
    // Must precede ActiveSelectedSkin, which reads the choice back from the save.
    s->SaveValue(PrefKeys::CHOSSEDSKIN, i);
    // Reads the bought flag just saved and the reduced _coin, so it also locks other skins that
    // are no longer affordable.
    ControlLockPanel();
    SetCointText();
    // The new skin is the chosen one: the highlight follows it and the character wears it.
    ActiveSelectedSkin();
    ShowSkinOnCharacter(i);
}

// Skin 0 needs no purchase and counts as owned even without a save; the others need a saved value
// of at least 1.
bool Store::OwnsSkin(int32_t i) {
    if (i == 0) return true;
    SaveData* s = save();
    return s && s->GetSkin(i) >= 1;
}

void Store::ActiveSelectedSkin() {
    if (_shinePanel.empty()) return; // the page is not built yet
    // ChoosedSkin still names the old highlight here, so that one is switched off before the field
    // is overwritten. Choosing the same skin again turns its highlight off and back on.
    if (ChoosedSkin >= 0 && ChoosedSkin < static_cast<int32_t>(_shinePanel.size()))
        if (eng::GameObject* old = _shinePanel[static_cast<size_t>(ChoosedSkin)].get()) old->setActive(false);
    ChoosedSkin = SavedChosenSkin();
    if (eng::GameObject* shine = entry(_shinePanel, ChoosedSkin, "_shinePanel", where())) shine->setActive(true);
}

// Selects a skin that is already owned, without touching the coins. The choice is saved first
// because the highlight is drawn from the saved value.
void Store::ChooseSkin(int32_t i) {
    if (i < 0 || i >= SkinCount()) {
        eng::Log::error(where() + ": ChooseSkin of skin " + std::to_string(i) + ": there are " +
                        std::to_string(SkinCount()) + " skins");
        return;
    }
    SaveData* s = save();
    if (!s || !OwnsSkin(i)) return; // only a bought skin can be chosen
    s->SaveValue(PrefKeys::CHOSSEDSKIN, i);
    SkinController::skinNum = i;
    ActiveSelectedSkin();
    ShowSkinOnCharacter(i);
}

RS_COMPONENT(Store) {
    t.field("_upgrade_BaseScale", &Store::_upgrade_BaseScale);
    t.field("_upgrade_BaseTime", &Store::_upgrade_BaseTime);
    t.field("_costUpgrade", &Store::_costUpgrade);
    t.field("costCrosshair", &Store::costCrosshair);
    t.field("_text", &Store::_text);
    t.field("_lockPanel", &Store::_lockPanel);
    t.field("_shinePanel", &Store::_shinePanel);
    t.field("_coin", &Store::_coin);
    t.field("ChoosedSkin", &Store::ChoosedSkin);
    t.field("_button", &Store::_button);
    t.field("cost", &Store::cost);
    t.field("_count", &Store::_count);
    t.field("_shopPf", &Store::_shopPf);
    t.field("_parent", &Store::_parent);
    t.field("ShopItems", &Store::ShopItems);
    t.field("_first", &Store::_first);
    t.field("_previousPose", &Store::_previousPose);
    // _LockBtn and _LockBTn differ only in the case of one letter but are separate lists: this one
    // holds the skin items' overlays, the other the locks of the two upgrade buttons.
    t.field("_LockBtn", &Store::_LockBtn);
    t.field("_upgradeBtns", &Store::_upgradeBtns);
    t.field("_LockBTn", &Store::_LockBTn);
    t.field("_maxUpgrade", &Store::_maxUpgrade);
    t.field("_firstCrosshairScale", &Store::_firstCrosshairScale);
    t.field("_firstShootTime", &Store::_firstShootTime);
    t.field("_textLvl", &Store::_textLvl);
    t.field("_skinPage", &Store::_skinPage);
    t.field("_activated", &Store::_activated);
    t.field("_fullUpgradeLock", &Store::_fullUpgradeLock);
    t.field("_blackButtonSprite", &Store::_blackButtonSprite);
    // Buy and BuySkin are not registered by name; their buttons are connected in ReadyButtons and
    // GenerateShopItems.
    t.method("DeactiveStore", &Store::DeactiveStore);
    t.method("ActivateTutorial", &Store::ActivateTutorial);
    t.method("DeleteAll", &Store::DeleteAll);
    t.method("ActivateStore", &Store::ActivateStore);
    t.method("GenerateShopItems", &Store::GenerateShopItems);
    t.method("ActiveSelectedSkin", &Store::ActiveSelectedSkin);
    t.method("ChooseSkin", &Store::ChooseSkin);
}

} // namespace game
