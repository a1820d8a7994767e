// The chosen skin on the character: loaded asynchronously and swapped in for the default body.
#include "game/ui/OverlayScene.h"

#include "eng/anim/Animator.h"
#include "eng/core/Engine.h"
#include "game/store/SkinController.h"

#include <gtest/gtest.h>

namespace {

using game::SkinController;

// Scene with one character whose _skins list gives each skin number its model: "" for 0, skinA for
// 1, skinB for 2. The tests request a skin, advance some frames so the load can finish, then look
// at the children, the default body and the animator's reset count.
struct Skins : uitest::OverlayScene {
    Skins() {
        // Each ofstream is a temporary that closes at the end of its statement, so both models are
        // complete on disk before a scene starts to load them.
        std::ofstream(dir + "/skinA.json") << R"({"id": "skinA", "name": "SkinA", "children": [{"id": "a"}]})";
        std::ofstream(dir + "/skinB.json") << R"({"id": "skinB", "name": "SkinB"})";
    }
    // Skin 0 is the default body (no model), skins 1 and 2 are models.
    std::string character() const {
        // The character stands at (0, 0, 3) and its body at (0, 1, 0) below it. A worn skin is
        // expected at the sum, (0, 1, 3), so changing either position changes that check.
        return R"({"id": "character", "name": "Character", "position": [0, 0, 3], "components": [{"type": "Animator"},
            {"type": "SkinController", "_skins": ["", ")" +
               dir + R"(/skinA.json", ")" + dir + R"(/skinB.json"],
             "_stickTransform": "@body", "_parent": "@character"}],
            "children": [{"id": "body", "name": "Body", "position": [0, 1, 0]}, {"id": "hands", "name": "Hands"}]})";
    }
    void startCharacter() {
        start(R"({"objects": [{"id": "progress", "components": [{"type": "SaveData"}]}, )" + character() + "]}");
    }
    SkinController* skins() const { return engine.findFirst<SkinController>(); }
    // Looked up with anyObj because the tests also have to reach the body while it is switched off
    // under a worn skin.
    eng::GameObject* body() const { return anyObj("Body"); }
    // Counts by name among the roots and their direct children, which covers a worn skin under the
    // character as well as a model left loose at the top. Anything nested deeper is not counted.
    int copies(const std::string& name) const {
        int n = 0;
        for (eng::GameObject* r : engine.roots()) {
            if (r->name == name) ++n;
            for (eng::Transform* c : r->transform().children()) n += c->gameObject().name == name;
        }
        return n;
    }
    uint32_t resets() const { return obj("Character")->getComponent<eng::Animator>()->resetCount(); }
};

TEST_F(Skins, TheSavedChosenSkinIsWornFromTheFirstFrame) {
    // Saved before the scene starts, so the controller finds the choice at startup and no test
    // code calls LoadAndShow.
    store.setMany({{"Skin1", 1}, {"ChossedSkin", 1}});
    startCharacter();
    EXPECT_EQ(copies("SkinA"), 0) << "the model arrives some frames later";
    EXPECT_TRUE(body()->activeSelf());
    frames(3);
    ASSERT_EQ(copies("SkinA"), 1);
    eng::GameObject* worn = skins()->_selectedSkin.get();
    ASSERT_NE(worn, nullptr);
    EXPECT_EQ(worn->name, "SkinA");
    EXPECT_EQ(obj("Character")->transform().child(0), &worn->transform()) << "the skin is the first child";
    EXPECT_TRUE(worn->activeSelf());
    EXPECT_FALSE(body()->activeSelf());
    EXPECT_EQ(worn->transform().position(), eng::Vec3(0, 1, 3)) << "where the default body stands";
    EXPECT_EQ(resets(), 1u) << "the animator binds to the new model";
    EXPECT_EQ(skins()->shownSkin(), 1);
    EXPECT_EQ(SkinController::skinNum, 1);
}

TEST_F(Skins, NoSavedSkinKeepsTheDefaultBodyAndABadOneIsRepaired) {
    startCharacter();
    frames(3);
    EXPECT_TRUE(body()->activeSelf());
    EXPECT_EQ(skins()->_selectedSkin.get(), nullptr);
    EXPECT_EQ(resets(), 0u);

    // The list has entries 0 to 2, so 9 has no model. The scene is started a second time with the
    // bad value in place.
    store.set("ChossedSkin", 9);
    startCharacter();
    frames(3);
    EXPECT_TRUE(logs.contains(eng::LogLevel::Warning, "chosen skin 9"));
    EXPECT_TRUE(body()->activeSelf());
    EXPECT_EQ(SkinController::skinNum, 0);
}

TEST_F(Skins, TheLatestRequestWinsAndSkinZeroGoesBackToTheBody) {
    startCharacter();
    frames(1);
    // No frame passes between the two requests, so the first is still pending when the second
    // replaces it.
    skins()->LoadAndShow(1);
    skins()->LoadAndShow(2);
    frames(4);
    EXPECT_EQ(copies("SkinA"), 0) << "the replaced request's model is dropped";
    EXPECT_EQ(copies("SkinB"), 1);
    EXPECT_EQ(skins()->_selectedSkin->name, "SkinB");
    EXPECT_EQ(skins()->shownSkin(), 2);

    skins()->LoadAndShow(1);
    frames(4);
    EXPECT_EQ(copies("SkinB"), 0) << "the skin taken off is destroyed";
    EXPECT_EQ(skins()->_selectedSkin->name, "SkinA");
    EXPECT_FALSE(body()->activeSelf());

    // The earlier swaps already raised the count, so the step back to the body is measured as a
    // difference.
    uint32_t before = resets();
    skins()->LoadAndShow(0);
    // One frame is enough here, since skin 0 has no model to wait for.
    frames(1);
    EXPECT_EQ(copies("SkinA"), 0);
    EXPECT_TRUE(body()->activeSelf());
    // shownSkin() gives -1 for the default body, while skinNum uses 0 for the same choice.
    EXPECT_EQ(skins()->shownSkin(), -1);
    EXPECT_EQ(resets(), before + 1);
}

TEST_F(Skins, ALoadThatEndsAfterItsRequesterDiedMakesNothingAndCallsNobody) {
    startCharacter();
    frames(1);
    skins()->LoadAndShow(1);
    // Destroyed while the load is pending, so the load's completion must cope with a requester
    // that no longer exists.
    engine.destroy(obj("Character"));
    frames(4);
    EXPECT_EQ(copies("SkinA"), 0);
    EXPECT_EQ(engine.find("SkinA"), nullptr);
}

TEST_F(Skins, AStorePurchaseAndAChoiceDressTheCharacter) {
    // Coins for skin 2 at 600, which leaves 400. The last check expects the same 400 after both
    // later choices.
    store.set("Coin", 1000);
    store.set("Skin1", 1);
    start(uitest::overlayScene("", "", character()));
    frames(3);
    EXPECT_TRUE(body()->activeSelf()) << "skin 0 is worn: the default body";
    click("skinPageButton");
    game::Store* shop = storeComponent();
    shop->_button[2]->click(); // 600 coins
    frames(3);
    ASSERT_NE(skins()->_selectedSkin.get(), nullptr);
    EXPECT_EQ(skins()->_selectedSkin->name, "SkinB");
    EXPECT_FALSE(body()->activeSelf());

    shop->ChooseSkin(1); // bought earlier
    frames(3);
    EXPECT_EQ(skins()->_selectedSkin->name, "SkinA");
    EXPECT_EQ(copies("SkinB"), 0);
    shop->ChooseSkin(0); // the default skin is every player's: chosen without buying
    frames(3);
    EXPECT_TRUE(body()->activeSelf()) << "back in the default body";
    EXPECT_EQ(store.get("ChossedSkin"), 0);
    EXPECT_EQ(store.get("Coin"), 400) << "nothing paid for it";
}

} // namespace
