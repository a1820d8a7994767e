// The store on the real content: skins bought with saved coins cost exactly their prices, and
// after a restart of the game (a new engine on the same saved file) the character wears the last
// one bought.
#include "scenario/ScenarioFixture.h"

#include "eng/ui/Button.h"
#include "game/store/SkinController.h"
#include "game/store/Store.h"

namespace {

using test::Scenario;

struct StoreScenario : Scenario {
    game::Store* store() const { return engine->findFirst<game::Store>(true); }
    game::SkinController* skins() const { return engine->findFirst<game::SkinController>(true); }
    // Runs frames until the character shows skin i (a skin's model arrives a few frames later).
    bool wears(int i) {
        for (int f = 0; f < 120; ++f) {
            if (skins() && skins()->shownSkin() == i) return true;
            engine->runFrame();
        }
        return false;
    }
};

TEST_F(StoreScenario, BoughtSkinsCostTheirPricesAndTheLastOneIsWornAfterARestart) {
    progressFile = dir / "progress.db";
    start(5000);
    bot->setEnabled(false); // the store is played by hand here
    engine->runFrame(); // the store opens
    game::Store* s = store();
    ASSERT_NE(s, nullptr);
    s->ActivateStore(); // the skin page
    ASSERT_GT(s->_button.size(), 3u);
    const int32_t paid = s->ShopItems[1].Cost + s->ShopItems[3].Cost;
    ASSERT_GT(paid, 0);
    ASSERT_LE(paid, 5000);
    s->_button[1]->click();
    s->_button[3]->click();
    EXPECT_EQ(eng::PrefStore::get().get("Coin"), 5000 - paid);
    EXPECT_TRUE(wears(3));

    // A new run of the game on the same file.
    engine.reset();
    game::SkinController::skinNum = 0; // what a fresh process starts with
    start();
    EXPECT_EQ(eng::PrefStore::get().get("Coin"), 5000 - paid);
    EXPECT_EQ(eng::PrefStore::get().get("Skin1"), 1);
    EXPECT_EQ(eng::PrefStore::get().get("Skin3"), 1);
    EXPECT_TRUE(wears(3)) << "the character wears " << (skins() ? skins()->shownSkin() : -2);
}

} // namespace
