// The store: upgrade prices, labels, locks and purchases; closing it; the skin page, skin
// purchases and the choice of a bought skin. Played on the real store panel content.
#include "game/ui/OverlayScene.h"

#include "eng/audio/VibrationService.h"
#include "eng/core/Engine.h"
#include "eng/motion/PathFollower.h"
#include "eng/ui/RectTransform.h"
#include "game/player/InputController.h"
#include "game/store/SkinController.h"

#include <gtest/gtest.h>

namespace {

using game::Store;

// Shared base for the store tests. Progress goes into the save store first and the scene is
// started afterwards, because prices, labels, locks and settings are worked out from the saved
// values at opening.
struct StoreScene : uitest::OverlayScene {
    // Upgrade0 counts the crosshair levels bought and Upgrade1 the shoot-time levels. Call it
    // before start(); tests that start twice call it again to replace all three values.
    void save(int32_t coins, int32_t crosshair, int32_t shoot) {
        store.set("Coin", coins);
        store.set("Upgrade0", crosshair);
        store.set("Upgrade1", shoot);
    }
    // Reads the button's interactable flag. The lock and maximum overlays are separate objects,
    // which the tests check with shown().
    bool locked(const std::string& button) const { return !part<eng::Button>(button)->interactable; }
    std::string picture(const std::string& name) const { return part<eng::Image>(name)->picture(); }
};

TEST_F(StoreScene, OpeningPricesLabelsAndTheSavedLevelsFromTheSavedCounts) {
    // n0 and n1 are the saved crosshair and shoot-time counts. A price is the base times (count +
    // 1): 100 x 3 = 300 for two crosshair levels, 150 x 4 = 600 for three shoot-time levels. The
    // label shows count + 1. The scale gains 0.2 per level, so 2 becomes 2.4, and three levels
    // take the shoot time from 0.6 to 0.45.
    struct Case {
        int32_t n0, n1;
        int32_t price0, price1;
        const char *level0, *level1;
        float scale, baseShootTime;
    };
    // Base costs 100 and 150; the gun's crosshair starts at 2, the player's shoot time at 0.6.
    for (Case c :
         {Case{2, 0, 300, 150, "Lvl3", "Lvl1", 2.4f, 0.6f}, Case{0, 3, 100, 600, "Lvl1", "Lvl4", 2.0f, 0.45f}}) {
        save(1000, c.n0, c.n1);
        start();
        Store* s = storeComponent();
        ASSERT_TRUE(shown("store")) << "the first frame opens the store";
        EXPECT_EQ(s->cost, (std::vector<int32_t>{c.price0, c.price1}));
        EXPECT_EQ(label("crosshairPrice"), std::to_string(c.price0));
        EXPECT_EQ(label("shootPrice"), std::to_string(c.price1));
        EXPECT_EQ(label("crosshairLevel"), c.level0);
        EXPECT_EQ(label("shootLevel"), c.level1);
        EXPECT_EQ(label("coinCount"), "1000x");
        EXPECT_FLOAT_EQ(gun()->NormalModeCrosshairScale().x, c.scale);
        // The height keeps its proportion to the width: 0.1 at scale 2, so 0.12 at 2.4.
        EXPECT_FLOAT_EQ(gun()->NormalModeCrosshairScale().y, 0.1f * c.scale / 2.0f);
        EXPECT_FLOAT_EQ(obj("crosshair")->transform().localScale().x, c.scale) << "applied to the crosshair at once";
        EXPECT_FLOAT_EQ(player()->StaticShootTime, c.baseShootTime) << "lowered by exactly n1 x 0.05 s";
        EXPECT_FLOAT_EQ(player()->ShootTime, c.baseShootTime);
        EXPECT_FALSE(player()->enabled()) << "the character waits at the start while the store is open";
        EXPECT_FALSE(gun()->_pathFollower->enabled());
        EXPECT_FALSE(locked("crosshairUpgrade"));
        EXPECT_FALSE(locked("shootUpgrade"));
    }
}

TEST_F(StoreScene, BuyingALevelPaysSavesTogetherAndTakesEffect) {
    // With no levels bought the prices are the bases, 100 and 150. The coins then run 1000, 850,
    // 750, 550 as the test buys shoot time once and the crosshair twice.
    save(1000, 0, 0);
    start();
    click("shootUpgrade");
    EXPECT_EQ(store.get("Coin"), 850);
    EXPECT_EQ(store.get("Upgrade1"), 1);
    EXPECT_EQ(label("shootLevel"), "Lvl 2") << "a bought shoot-time level is written with a space";
    EXPECT_EQ(label("shootPrice"), "300");
    EXPECT_EQ(label("coinCount"), "850x");
    // A purchase lowers the time by 0.05 x 0.6 = 0.03, to 0.57, while a level loaded from the save
    // lowers it by the full 0.05. The two paths differ, so the value after a restart is not the
    // one seen right after buying.
    EXPECT_FLOAT_EQ(player()->StaticShootTime, 0.6f - 0.05f * 0.6f) << "scaled by the first shoot time";
    EXPECT_FLOAT_EQ(player()->ShootTime, 0.6f) << "the current shoot time takes it later";

    click("crosshairUpgrade");
    EXPECT_EQ(store.get("Coin"), 750);
    EXPECT_EQ(store.get("Upgrade0"), 1);
    EXPECT_EQ(label("crosshairLevel"), "Lvl2") << "the crosshair label never has the space";
    EXPECT_EQ(label("crosshairPrice"), "200");
    EXPECT_FLOAT_EQ(gun()->NormalModeCrosshairScale().x, 2.2f);
    EXPECT_FLOAT_EQ(obj("crosshair")->transform().localScale().x, 2.2f) << "a crosshair level shows at once";

    // The second level costs 200, so 750 becomes 550. A handler still holding the opening price
    // would take 100 and leave 650.
    click("crosshairUpgrade"); // the click reads the latest price
    EXPECT_EQ(store.get("Coin"), 550);
    EXPECT_EQ(store.get("Upgrade0"), 2);
}

TEST_F(StoreScene, MaxedOutAndUnaffordableUpgradesLockWithTheirOverlays) {
    // Four levels saved leaves one to buy, at 100 x 5 = 500, which 10000 coins cover easily. The
    // lock seen afterwards therefore comes from the maximum and not from a lack of coins.
    save(10000, 4, 0);
    start();
    EXPECT_FALSE(shown("crosshairMax"));
    click("crosshairUpgrade"); // the fifth and last level
    EXPECT_EQ(store.get("Upgrade0"), 5);
    EXPECT_TRUE(shown("crosshairMax")) << "the purchase that reaches the maximum locks at once";
    EXPECT_TRUE(locked("crosshairUpgrade"));
    EXPECT_EQ(picture("crosshairUpgrade"), "panel");
    int32_t coins = store.get("Coin");
    click("crosshairUpgrade");
    // Buy takes the price first and the upgrade index second. 600 is what a sixth crosshair level
    // would cost by the price rule, and the coins would cover it, so the refusal has to come from
    // the level limit.
    storeComponent()->Buy(600, 0); // even bound directly, a maxed upgrade is not sold again
    EXPECT_EQ(store.get("Coin"), coins);
    EXPECT_EQ(store.get("Upgrade0"), 5);

    // 120 coins: the 150 shoot-time level is locked on opening; buying the 100 crosshair level
    // leaves 20, below its next price, so it locks too.
    save(120, 0, 0);
    // Starting again rebuilds the store from the new save, so the maximum reached above does not
    // carry over.
    start();
    EXPECT_TRUE(locked("shootUpgrade"));
    EXPECT_TRUE(shown("shootLock"));
    // The two overlays exclude each other here: an upgrade that is too expensive shows the lock,
    // not the maximum.
    EXPECT_FALSE(shown("shootMax"));
    EXPECT_FALSE(locked("crosshairUpgrade"));
    click("crosshairUpgrade");
    EXPECT_EQ(store.get("Coin"), 20);
    // The purchase leaves 120 - 100 = 20 coins against a next price of 200, so the lock state has
    // to be worked out again after paying, not just at opening.
    EXPECT_TRUE(locked("crosshairUpgrade"));
    EXPECT_TRUE(shown("crosshairLock"));
    // Called directly, past the locked button, so Buy itself has to compare the price with the
    // coins.
    storeComponent()->Buy(150, 1); // not enough coins: ignored
    EXPECT_EQ(store.get("Coin"), 20);
    EXPECT_EQ(store.get("Upgrade1"), 0);
}

TEST_F(StoreScene, TheBaseShootTimeNeverDropsBelowTheFloor) {
    // 0.2 s per level: two saved levels take 0.6 s to 0.2 s; each purchase takes 0.2 x 0.6 more.
    save(10000, 0, 2);
    // The second argument of overlayScene sets fields on the store, here a larger step per level
    // so that the floor is reached within a few levels. Two saved levels give 0.6 - 2 x 0.2 = 0.2.
    start(uitest::overlayScene("", R"("_upgrade_BaseTime": 0.2)"));
    EXPECT_FLOAT_EQ(player()->StaticShootTime, 0.2f);
    click("shootUpgrade");
    EXPECT_FLOAT_EQ(player()->StaticShootTime, 0.08f);
    // 0.08 - 0.12 would be -0.04, so the result is held at kMinShootTime. The step before it gave
    // 0.08 unclamped, which means this test also needs the floor to be no higher than 0.08.
    click("shootUpgrade");
    EXPECT_FLOAT_EQ(player()->StaticShootTime, Store::kMinShootTime);
    // The floor applies to the loading path too: five saved levels would give 0.6 - 5 x 0.2 =
    // -0.4.
    save(10000, 0, 5);
    start(uitest::overlayScene("", R"("_upgrade_BaseTime": 0.2)"));
    EXPECT_FLOAT_EQ(player()->StaticShootTime, Store::kMinShootTime);
}

TEST_F(StoreScene, SavedCountsOutsideTheirRangeAreRepairedWithAWarning) {
    // One count above the range and one below it, clamped to 5 and 0. Left as it is, -3 would make
    // the price 150 x -2 = -300 and the shoot time 0.75.
    save(1000, 9, -3);
    start();
    EXPECT_EQ(label("crosshairLevel"), "Lvl6") << "9 is kept at the maximum of 5";
    EXPECT_TRUE(shown("crosshairMax"));
    EXPECT_EQ(label("shootLevel"), "Lvl1");
    EXPECT_EQ(label("shootPrice"), "150");
    EXPECT_FLOAT_EQ(player()->StaticShootTime, 0.6f) << "a negative count does not raise the shoot time";
    EXPECT_TRUE(logs.contains(eng::LogLevel::Warning, "Upgrade0 = 9"));
    EXPECT_TRUE(logs.contains(eng::LogLevel::Warning, "Upgrade1 = -3"));
}

TEST_F(StoreScene, ClosingTheStoreStartsTheRun) {
    start();
    // obj() yields null for an object that is switched off, so the same lookup serves as the check
    // before and after closing.
    EXPECT_FALSE(obj("input")) << "input is off while the store is open";
    click("playButton");
    EXPECT_FALSE(shown("store"));
    EXPECT_TRUE(obj("input")) << "Enabler switched the input on";
    EXPECT_TRUE(shown("tutorial"));
    EXPECT_TRUE(player()->enabled());
    EXPECT_TRUE(gun()->_pathFollower->enabled());
    EXPECT_TRUE(shown("friendIcon"));
    EXPECT_TRUE(shown("heartRageBar"));
    EXPECT_FALSE(shown("coinIcon"));
    EXPECT_EQ(label("friendCount"), "0");
}

TEST_F(StoreScene, TheSoundAndVibrationTogglesStoreTheirSettingsAndShowThem) {
    // Both settings are saved as on, so that each later change can be traced to one click.
    store.set("SoundState", 1);
    store.set("VibrationState", 1);
    start();
    EXPECT_EQ(stateOf("soundToggle"), "ON");
    EXPECT_EQ(stateOf("vibrationToggle"), "ON");
    // The two tints are compared with each other and not with fixed values, so the colours can be
    // restyled without touching this test.
    const eng::Color on = part<eng::Image>("soundToggle")->color;
    click("soundToggle");
    EXPECT_EQ(store.get("SoundState"), 0);
    EXPECT_EQ(stateOf("soundToggle"), "OFF");
    // Each toggle has its own setting: switching the sound leaves the vibration as it was.
    EXPECT_EQ(stateOf("vibrationToggle"), "ON");
    click("vibrationToggle");
    EXPECT_EQ(store.get("VibrationState"), 0);
    EXPECT_EQ(stateOf("vibrationToggle"), "OFF");
    // The vibration click must reach the running service as well as the saved value, so both are
    // checked.
    EXPECT_FALSE(eng::VibrationService::get().enabled());
    const eng::Color off = part<eng::Image>("soundToggle")->color;
    EXPECT_NE(off, on); // off is tinted apart from on
    click("soundToggle");
    click("vibrationToggle");
    EXPECT_EQ(store.get("SoundState"), 1);
    EXPECT_TRUE(eng::VibrationService::get().enabled());
    EXPECT_EQ(stateOf("soundToggle"), "ON");
    EXPECT_EQ(stateOf("vibrationToggle"), "ON");
    EXPECT_NE(part<eng::Image>("soundToggle")->color, off);
}

TEST_F(StoreScene, TheSwitchesShowTheSavedStateAtTheFirstFrame) {
    struct Case {
        int sound, vibration; // -1: never saved (a fresh install: on)
        const char *soundText, *vibrationText;
    };
    for (const Case& c : {Case{0, 1, "OFF", "ON"}, Case{1, 0, "ON", "OFF"}, Case{-1, -1, "ON", "ON"}}) {
        // A fresh store for each case. Without it the last case would find the values saved by the
        // one before, and its missing settings would not be missing.
        store.openInMemory();
        // A negative value leaves the key unwritten, which is different from saving 0: a missing
        // key counts as on, a saved 0 as off.
        if (c.sound >= 0) store.set("SoundState", c.sound);
        if (c.vibration >= 0) store.set("VibrationState", c.vibration);
        start();
        EXPECT_EQ(stateOf("soundToggle"), c.soundText) << c.sound;
        EXPECT_EQ(stateOf("vibrationToggle"), c.vibrationText) << c.vibration;
    }
}

// ---------------------------------------------------------------------------------------------
// Skins

struct SkinPage : StoreScene {
    // Finds the items through their highlight panels, since each panel is a direct child of its
    // item. The result follows the order of _shinePanel, so an index equals the skin number as
    // long as no entry is null; a null one is skipped and shifts those after it.
    std::vector<eng::GameObject*> items() const {
        std::vector<eng::GameObject*> out;
        for (auto& panel : storeComponent()->_shinePanel)
            if (panel) out.push_back(&panel->transform().parent()->gameObject());
        return out;
    }
};

TEST_F(SkinPage, BuiltOnceAtItsPlacesWithEveryItemsPartsListed) {
    // A plain content parent at the origin keeps the placement for inspection.
    store.set("Coin", 1000);
    // _count limits the page to three items, and the plain parent stands in place of the scrolling
    // content, so the positions the store assigns can be read back unchanged.
    start(uitest::overlayScene("", R"("_parent": "@plainParent", "_count": 3)", R"({"id": "plainParent"})"));
    Store* s = storeComponent();
    EXPECT_FALSE(shown("skinPage"));
    click("skinPageButton");
    EXPECT_TRUE(shown("skinPage"));
    // An ASSERT, because the loop below indexes three items and would read past the end of a
    // shorter list.
    ASSERT_EQ(items().size(), 3u);
    // Items are placed 300 apart, starting at x = 150.
    const float xs[] = {150, 450, 750};
    for (int i = 0; i < 3; ++i) {
        eng::GameObject* item = items()[static_cast<size_t>(i)];
        EXPECT_EQ(item->transform().parent(), &obj("plainParent")->transform());
        EXPECT_EQ(item->getComponent<eng::RectTransform>()->anchoredPosition(), eng::Vec2(xs[i], 200)) << "item " << i;
        // The store finds an item's parts by child position: 0 is the not-bought panel, 1 the
        // picture, 2 the buy button with its price label, 3 the cover shown when coins are short,
        // 4 the highlight. Reordering the template's children would put the wrong objects in these
        // lists.
        EXPECT_EQ(s->_lockPanel[static_cast<size_t>(i)].get(), &item->transform().child(0)->gameObject());
        EXPECT_EQ(&s->_button[static_cast<size_t>(i)]->gameObject(), &item->transform().child(2)->gameObject());
        EXPECT_EQ(s->_LockBtn[static_cast<size_t>(i)].get(), &item->transform().child(3)->gameObject());
        EXPECT_EQ(s->_shinePanel[static_cast<size_t>(i)].get(), &item->transform().child(4)->gameObject());
        EXPECT_EQ(item->transform().child(2)->findChild("price")->gameObject().getComponent<eng::Text>()->text,
                  std::to_string(s->ShopItems[static_cast<size_t>(i)].Cost));
        EXPECT_EQ(item->transform().child(1)->gameObject().getComponent<eng::Image>()->picture(),
                  s->ShopItems[static_cast<size_t>(i)].Sprite);
    }
    // It ends on the last item placed: 150 + 2 x 300 = 750.
    EXPECT_EQ(s->_previousPose->anchoredPosition(), eng::Vec2(750, 200));

    click("skinPageButton");
    EXPECT_FALSE(shown("skinPage"));
    click("skinPageButton");
    EXPECT_TRUE(shown("skinPage"));
    // Both the children and the lists are counted, since a second build would add three more to
    // each.
    EXPECT_EQ(obj("plainParent")->transform().childCount(), 3) << "reopening builds nothing";
    EXPECT_EQ(s->_lockPanel.size(), 3u);
}

TEST_F(SkinPage, ItemsSitInAScrollingRowOnScreen) {
    start();
    click("skinPageButton");
    // Screen rectangles and the content's size come from the layout, so they are read after a UI
    // pass has run.
    frames(1); // a UI pass
    auto items = this->items();
    ASSERT_EQ(items.size(), 7u);
    eng::UiRect page = part<eng::RectTransform>("skinScroll")->screenRect();
    eng::UiRect first = items[0]->getComponent<eng::RectTransform>()->screenRect();
    EXPECT_GE(first.x, page.x);
    EXPECT_GE(first.y, page.y);
    EXPECT_LE(first.bottom(), page.bottom());
    for (size_t i = 1; i < items.size(); ++i) {
        eng::UiRect r = items[i]->getComponent<eng::RectTransform>()->screenRect();
        // From one left edge to the next is 290: a 30 gap and an item 260 wide. The scrolling row
        // sets this spacing, in place of the 300 step used under a plain parent.
        EXPECT_NEAR(r.x, first.x + 290.0f * static_cast<float>(i), 0.01f) << "a row 30 apart";
        EXPECT_EQ(r.y, first.y);
    }
    EXPECT_GT(part<eng::RectTransform>("skinContent")->size().x, page.w) << "more than fits: the row scrolls";
}

TEST_F(SkinPage, ItemStatesBuyingAndChoosing) {
    // Prices 0, 300, 600, 1200, 2500; skin 1 was bought earlier; 700 coins.
    store.set("Coin", 700);
    store.set("Skin1", 1);
    start();
    Store* s = storeComponent();
    click("skinPageButton");
    auto items = this->items();
    // Works on the list taken once above, so the checks after each purchase look at the same
    // objects and would miss a rebuilt page. The index is the child position within the item.
    auto child = [&](int item, int index) {
        return &items[static_cast<size_t>(item)]->transform().child(index)->gameObject();
    };
    auto buy = [&](int item) { return child(item, 2)->getComponent<eng::Button>(); };

    EXPECT_FALSE(child(1, 0)->activeSelf()) << "bought: no not-bought panel";
    EXPECT_FALSE(child(1, 2)->activeSelf()) << "bought: no buy button";
    EXPECT_TRUE(child(2, 0)->activeSelf());
    EXPECT_FALSE(child(2, 3)->activeSelf()) << "600 is affordable";
    EXPECT_TRUE(buy(2)->interactable);
    EXPECT_TRUE(child(3, 3)->activeSelf()) << "1200 is above the coins";
    EXPECT_FALSE(buy(3)->interactable);
    EXPECT_EQ(buy(3)->getComponent<eng::Image>()->picture(), s->_blackButtonSprite);
    EXPECT_TRUE(child(0, 4)->activeSelf()) << "nothing saved: skin 0 is highlighted";
    // The page and the character share this static number, so it must agree with the highlight
    // after each change below.
    EXPECT_EQ(game::SkinController::skinNum, 0);

    buy(3)->click(); // locked
    EXPECT_EQ(store.get("Coin"), 700);

    // One click pays 700 - 600 = 100, marks the skin as bought and also chooses it, so no separate
    // choice is needed after buying.
    buy(2)->click();
    EXPECT_EQ(store.get("Coin"), 100);
    EXPECT_EQ(store.get("Skin2"), 1);
    EXPECT_EQ(store.get("ChossedSkin"), 2);
    EXPECT_EQ(game::SkinController::skinNum, 2);
    EXPECT_EQ(label("coinCount"), "100x");
    EXPECT_FALSE(child(2, 0)->activeSelf());
    EXPECT_FALSE(child(2, 2)->activeSelf());
    EXPECT_TRUE(child(2, 4)->activeSelf()) << "the highlight follows the bought skin";
    EXPECT_FALSE(child(0, 4)->activeSelf());
    // The upgrades are not locked anew: the 150 shoot-time level stays clickable and does nothing.
    EXPECT_FALSE(locked("shootUpgrade"));
    click("shootUpgrade");
    // Although the button is still clickable, the purchase is refused because 100 coins are below
    // the price of 150.
    EXPECT_EQ(store.get("Coin"), 100);
    EXPECT_EQ(store.get("Upgrade1"), 0);

    // A tap on a bought item chooses it; on one not bought it does nothing.
    items[1]->getComponent<eng::Button>()->click();
    EXPECT_EQ(store.get("ChossedSkin"), 1);
    EXPECT_EQ(s->ChoosedSkin, 1);
    EXPECT_EQ(game::SkinController::skinNum, 1);
    EXPECT_TRUE(child(1, 4)->activeSelf());
    EXPECT_FALSE(child(2, 4)->activeSelf());
    // Skin 4 is not bought, so the tap must leave the choice, the highlight and the coins as they
    // were.
    items[4]->getComponent<eng::Button>()->click();
    EXPECT_EQ(store.get("ChossedSkin"), 1);
    EXPECT_FALSE(child(4, 4)->activeSelf());
    EXPECT_EQ(store.get("Coin"), 100);
}

TEST_F(SkinPage, ASavedChosenSkinOutsideTheListIsRepaired) {
    // The default page holds seven items, numbered 0 to 6, so 7 is the first number past the end.
    store.set("ChossedSkin", 7);
    start();
    click("skinPageButton");
    EXPECT_TRUE(storeComponent()->_shinePanel[0]->activeSelf());
    EXPECT_EQ(game::SkinController::skinNum, 0);
    EXPECT_TRUE(logs.contains(eng::LogLevel::Warning, "ChossedSkin 7 -> 0")); // repaired at load
    // The repaired value is written back to the save, so the next start finds a valid choice.
    EXPECT_EQ(store.get("ChossedSkin"), 0);
}

TEST_F(SkinPage, ABrokenItemTemplateIsReportedAndBuildsNothing) {
    // Points the item template at another panel that lacks the five parts an item needs. The store
    // has to notice this before it fills any list, which is why _lockPanel stays empty.
    start(uitest::overlayScene("", R"("_shopPf": "templates/ui/tutorial.json")"));
    click("skinPageButton");
    EXPECT_TRUE(storeComponent()->_lockPanel.empty());
    EXPECT_TRUE(logs.contains(eng::LogLevel::Error, "it needs 5"));
    storeComponent()->ActiveSelectedSkin(); // nothing built: nothing to move
    // The price is 0, so a lack of coins cannot be the reason for refusing; the skin number 9 is
    // what gets reported.
    storeComponent()->BuySkin(0, 9);
    EXPECT_TRUE(logs.contains(eng::LogLevel::Error, "BuySkin of skin 9"));
}

} // namespace
