// The content rules of the interface (UiManager) and the store it opens: panels wired and
// switched off, pictures that exist, the controls the game needs bound.
#include "eng/core/Content.h"
#include "eng/core/ContentRules.h"
#include "eng/fx/ParticleEffect.h"
#include "eng/ui/Button.h"
#include "eng/ui/Image.h"
#include "eng/ui/Text.h"
#include "game/core/ContentChecks.h"
#include "game/gun/GunBooster.h"
#include "game/store/SkinController.h"
#include "game/store/Store.h"
#include "game/ui/UiManager.h"
#include "game/ui/UiWinMenuArrow.h"

#include <algorithm>

namespace game {

// A failed check adds a problem and the rule carries on, so one pass can report several faults at
// once. A new check should do the same rather than return.
RS_CONTENT_RULE(ui, eng::kRulesGameplay) {
    using eng::ContentCheck;
    using eng::GameObject;
    const auto actions = actionsOf(check);
    auto* u = check.one<UiManager>("UiManager");
    auto* store = check.one<Store>("Store");
    // Everything below reads through u, so without a UiManager the rule ends here, including the
    // checks on bindings and boosters that come last. A missing Store skips only its own block.
    if (!u) return;
    // The name is pasted into the message as given, so it must match the member's spelling:
    // "hudPanel" gives "UiManager.hudPanel is not set".
    auto set = [&](bool ok, const char* field) {
        if (!ok) check.problem(std::string("UiManager.") + field + " is not set");
    };
    set(bool(u->hudPanel), "hudPanel");
    set(bool(u->winPanel), "winPanel");
    set(bool(u->losePanel), "losePanel");
    set(bool(u->_storePanel), "_storePanel");
    set(bool(u->_pageTutorial), "_pageTutorial");
    set(bool(u->_HeartRageBar), "_HeartRageBar");
    set(bool(u->_gageBtn), "_gageBtn");
    set(bool(u->SkipBtn), "SkipBtn");
    set(bool(u->uiWinMenu), "uiWinMenu");
    set(bool(u->_centreOfScreen), "_centreOfScreen");
    set(bool(u->_particle), "_particle");
    set(bool(u->_particleText), "_particleText");
    set(bool(u->txtCollectibleCoin), "txtCollectibleCoin");
    set(bool(u->txtCollectibleFriend), "txtCollectibleFriend");
    // Unset references are passed over here, which keeps a panel already reported above from being
    // reported twice. The claim locker has no such check above, so leaving it unset raises no
    // problem.
    for (auto [o, what] : {std::pair{u->winPanel.get(), "the win panel"},
                           {u->losePanel.get(), "the lose panel"},
                           {u->_storePanel.get(), "the store panel"},
                           {u->_pageTutorial.get(), "the tutorial page"},
                           {u->_HeartRageBar.get(), "the heart rage bar"},
                           {u->SkipBtn.get(), "the skip button"},
                           {u->_gageBtnLocker.get(), "the claim locker"}})
        if (o && o->activeSelf()) check.problem(std::string(what) + " must be inactive in the scene");
    if (u->_materials.size() < 2) check.problem("UiManager._materials needs at least 2 word pictures");
    if (u->_materialsLost.size() < 2) check.problem("UiManager._materialsLost needs at least 2 word pictures");
    if (u->_cloudMaterial.size() < 2) check.problem("UiManager._cloudMaterial needs at least 2 pictures");
    if (u->_coin.empty()) check.problem("UiManager._coin needs at least 1 coin picture");
    // An exact count, unlike the minimums above: a third target is refused just as a missing one
    // is.
    if (u->_target.size() != 2) check.problem("UiManager._target needs the 2 fly-in targets");
    if (store) {
        // Compares addresses, so the Store has to be on the very object the panel refers to, not
        // on a child of it.
        if (u->_storePanel.get() != &store->gameObject())
            check.problem("the Store must sit on the store panel (UiManager._storePanel)");
        // The clamp comes before the cast because a negative _count would turn into a huge size_t.
        // With _count 6, five items are a problem and eight are fine; with -1 the list may be
        // empty.
        if (store->ShopItems.size() < static_cast<size_t>(std::max(0, store->_count)))
            check.problem("Store._count is " + std::to_string(store->_count) + " but ShopItems holds " +
                          std::to_string(store->ShopItems.size()));
        if (auto* skins = check.one<SkinController>("SkinController", false);
            skins && skins->_skins.size() < static_cast<size_t>(std::max(0, store->_count)))
            check.problem("SkinController._skins holds " + std::to_string(skins->_skins.size()) + " skins for " +
                          std::to_string(store->_count) + " shop items");
        // Walks the whole list, so pictures of items beyond _count have to exist too.
        for (size_t i = 0; i < store->ShopItems.size(); ++i) {
            const std::string& pic = store->ShopItems[i].Sprite;
            // The length test goes first, as size() - 4 would wrap round on a shorter name.
            // "a.png" is looked up; an empty name or one with another ending is let through.
            if (pic.size() > 4 && pic.substr(pic.size() - 4) == ".png" && !eng::Content::exists(pic))
                check.problem("Store.ShopItems[" + std::to_string(i) + "] shows \"" + pic + "\", which does not exist");
        }
        for (auto* list : {&store->_LockBTn, &store->_fullUpgradeLock})
            for (auto& o : *list)
                if (o && o->activeSelf())
                    check.problem("the store's lock overlay " + ContentCheck::nameOf(o.get()) +
                                  " must be inactive in the scene");
        if (store->_skinPage && store->_skinPage->activeSelf())
            check.problem("the store's skin page must be inactive in the scene");
        if (store->_costUpgrade.size() < 2 || store->_maxUpgrade.size() < 2)
            check.problem("Store._costUpgrade and _maxUpgrade need 2 entries each");
    }
    // Stands outside the store block, so Store.DeactiveStore has to be bound even in content that
    // has no Store.
    for (const char* call :
         {"Store.DeactiveStore", "LevelManager.Restart", "UiManager.SetCoin", "GameEvents.StartRound"})
        if (!bound(actions, call)) check.problem(std::string("no control is bound to ") + call);
    bool retry = false;
    // rfind from position 0 matches only at the start, which makes this a prefix test: the
    // button's owner must have a path that begins with the lose panel's. A Restart button
    // elsewhere satisfies the loop above but not this one. With no lose panel, retry stays false
    // and is reported as well.
    if (GameObject* lose = u->losePanel.get())
        for (auto& b : actions)
            retry |= b.action->call == "LevelManager.Restart" && b.owner.rfind(lose->path(), 0) == 0;
    if (!retry) check.problem("the lose panel needs a button bound to LevelManager.Restart");
    auto boosters = check.all<GunBooster>();
    if (boosters.empty()) check.problem("there is no GunBooster (the rage bar)");
    for (auto* g : boosters) {
        if (!g->_barImage) check.problem("GunBooster._barImage is not set");
        // Only the direct parent counts, so a booster on the bar itself or two levels below it is
        // refused.
        if (u->_HeartRageBar && g->transform().parent() != &u->_HeartRageBar->transform())
            check.problem("GunBooster must sit on a child of the heart rage bar (UiManager._HeartRageBar)");
    }
}

} // namespace game
