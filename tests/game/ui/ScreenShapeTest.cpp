// The overlay at window sizes and shapes other than the reference 1080 x 1920: the layout stays
// inside a 9:16 safe area, no control covers another, everything is on screen, and the skin row
// keeps its designed size with taps landing where its items are drawn. Played on the real content,
// with pointer events sent through the input layer as a window sends them.
#include "game/ui/OverlayScene.h"

#include "eng/platform/PlatformEvent.h"
#include "eng/render/Font.h"
#include "eng/ui/RectTransform.h"
#include "eng/ui/UiSystem.h"
#include "engine/ui/ScrollArea.h"

#include <gtest/gtest.h>

namespace {

struct ScreenShape : uitest::OverlayScene {
    eng::Vec2 screen{1080, 1920};

    void resize(eng::Vec2 s) {
        screen = s;
        input.setScreenSize(static_cast<int32_t>(s.x), static_cast<int32_t>(s.y));
    }
    eng::UiRect rectOf(eng::GameObject* o) const { return o->getComponent<eng::RectTransform>()->screenRect(); }
    eng::UiRect rectOf(const std::string& name) const { return rectOf(anyObj(name)); }
    void tap(eng::Vec2 p) {
        input.push(eng::PlatformEvent::mouseDown(1, p.x, p.y));
        frames(1);
        input.push(eng::PlatformEvent::mouseUp(1, p.x, p.y));
        frames(1);
    }
    void tap(const std::string& name) { tap(centre(rectOf(name))); }
    static eng::Vec2 centre(const eng::UiRect& r) { return {r.x + r.w * 0.5f, r.y + r.h * 0.5f}; }

    // Every control a player can tap or read on the screen now: the active buttons under the
    // overlay and the HUD's shown pieces (a counter over a button hides it just as well).
    std::vector<eng::GameObject*> controls() const {
        std::vector<eng::GameObject*> out;
        std::function<void(eng::GameObject&, bool)> walk = [&](eng::GameObject& o, bool inRow) {
            if (!o.activeInHierarchy()) return;
            bool row = inRow || o.name == "skinContent";
            auto* b = o.getComponent<eng::Button>();
            bool hudPiece = o.transform().parent() && o.transform().parent()->gameObject().name == "hud";
            // The skin items are checked on their own: they scroll under the page's clip.
            if (!row && ((b && b->enabled()) || hudPiece)) out.push_back(&o);
            for (eng::Transform* c : o.transform().children()) walk(c->gameObject(), row);
        };
        walk(ui()->gameObject(), false);
        return out;
    }
    static bool related(eng::GameObject* a, eng::GameObject* b) {
        for (eng::Transform* t = &b->transform(); t; t = t->parent())
            if (t == &a->transform()) return true;
        for (eng::Transform* t = &a->transform(); t; t = t->parent())
            if (t == &b->transform()) return true;
        return false;
    }
    // All on screen, none over another (a control and its own parts excepted).
    void expectClearAndOnScreen(const std::string& what) {
        frames(1);
        auto list = controls();
        ASSERT_GE(list.size(), 2u) << what;
        for (eng::GameObject* c : list) {
            eng::UiRect r = rectOf(c);
            EXPECT_TRUE(r.x >= -0.5f && r.y >= -0.5f && r.right() <= screen.x + 0.5f && r.bottom() <= screen.y + 0.5f)
                << what << " at " << screen.x << "x" << screen.y << ": " << c->name << " is off the screen at " << r.x
                << ", " << r.y << " size " << r.w << " x " << r.h;
        }
        for (size_t i = 0; i < list.size(); ++i)
            for (size_t j = i + 1; j < list.size(); ++j) {
                if (related(list[i], list[j])) continue;
                eng::UiRect overlap = rectOf(list[i]).intersect(rectOf(list[j]));
                EXPECT_TRUE(overlap.w < 1.0f || overlap.h < 1.0f)
                    << what << " at " << screen.x << "x" << screen.y << ": " << list[i]->name << " overlaps "
                    << list[j]->name << " by " << overlap.w << " x " << overlap.h;
            }
    }
};

TEST_F(ScreenShape, TheLayoutKeepsInsideANineBySixteenSafeArea) {
    struct Case {
        eng::Vec2 screen;
        eng::UiRect area; // where the reference layout lies, in pixels
    };
    for (Case c : {Case{{540, 960}, {0, 0, 540, 960}}, Case{{900, 960}, {180, 0, 540, 960}},
                   Case{{1000, 560}, {343, 0, 315, 560}}, Case{{1080, 2400}, {0, 0, 1080, 2400}}}) {
        resize(c.screen);
        start();
        frames(1);
        eng::UiRect store = rectOf("store");
        EXPECT_NEAR(store.x, c.area.x, 1.0f) << c.screen.x << "x" << c.screen.y;
        EXPECT_NEAR(store.w, c.area.w, 1.0f) << c.screen.x << "x" << c.screen.y;
        EXPECT_NEAR(store.h, c.area.h, 1.0f) << c.screen.x << "x" << c.screen.y;
        // The designed proportions: a card is 440 x 480 reference units at the shorter side's scale.
        float scale = c.area.w / 1080.0f;
        eng::UiRect card = rectOf("crosshairUpgrade");
        EXPECT_NEAR(card.w, 440 * scale, 1.0f);
        EXPECT_NEAR(card.h, 480 * scale, 1.0f);
    }
}

TEST_F(ScreenShape, StoreWinAndLosePanelsHaveNoControlOverAnotherAndAllOnScreen) {
    for (eng::Vec2 s : {eng::Vec2(540, 960), eng::Vec2(900, 960), eng::Vec2(1000, 560)}) {
        resize(s);
        start(uitest::overlayScene("\"@f0:RigidBody\", \"@f1:RigidBody\""));
        expectClearAndOnScreen("store");
        tap("skinPageButton");
        ASSERT_TRUE(shown("skinPage")) << "a tap where SKINS is drawn opens the page at " << s.x << "x" << s.y;
        expectClearAndOnScreen("store with its skin page");
        tap("playButton");
        ASSERT_FALSE(shown("store")) << "a tap where PLAY is drawn starts the run at " << s.x << "x" << s.y;
        finale()->_coin = 25;
        ui()->ShowWinPanel();
        seconds(1.2f);
        expectClearAndOnScreen("win panel");
        tap("claimButton");
        seconds(0.2f);
        expectClearAndOnScreen("win panel after the claim");
        ui()->winPanel->setActive(false);
        ui()->ShowLostPanel();
        seconds(3.1f);
        expectClearAndOnScreen("lose panel");
    }
}

// The skin row at three phone sizes: every item at its designed size inside the scrolling row,
// the price of one the player cannot afford beside its lock, and one tap on each item's buy
// button, scrolled into view, buys that skin.
TEST_F(ScreenShape, SkinItemsKeepTheirSizeAndATapOnEachBuysIt) {
    eng::Font bold;
    std::string error;
    ASSERT_TRUE(bold.load(RS_FONT_BOLD_FILE, error)) << error;
    for (eng::Vec2 s : {eng::Vec2(540, 960), eng::Vec2(720, 1280), eng::Vec2(1080, 1920)}) {
        resize(s);
        float scale = s.x / 1080.0f;
        store.openInMemory();
        store.set("Coin", 700); // 1200 and above are out of reach
        start();
        tap("skinPageButton");
        frames(1);
        game::Store* shop = storeComponent();
        ASSERT_EQ(shop->_shinePanel.size(), 7u);
        eng::UiRect view = rectOf("skinScroll");
        for (size_t i = 0; i < shop->_shinePanel.size(); ++i) {
            eng::GameObject* item = &shop->_shinePanel[i]->transform().parent()->gameObject();
            eng::UiRect r = rectOf(item);
            EXPECT_NEAR(r.w, 260 * scale, 0.5f) << "item " << i << " at " << s.x << "x" << s.y;
            EXPECT_NEAR(r.h, 380 * scale, 0.5f) << "item " << i << " at " << s.x << "x" << s.y;
            EXPECT_GE(r.y, view.y - 0.5f);
            EXPECT_LE(r.bottom(), view.bottom() + 0.5f) << "inside the row's height";
        }

        // Skin 3 costs 1200: its lock sits beside the price, which stays readable.
        eng::GameObject* locked = &shop->_shinePanel[3]->transform().parent()->gameObject();
        eng::Transform* lockT = locked->transform().findChild("unaffordableLock");
        eng::Transform* priceT = locked->transform().findChild("price");
        ASSERT_TRUE(lockT && priceT);
        ASSERT_TRUE(lockT->gameObject().activeInHierarchy());
        auto* price = priceT->gameObject().getComponent<eng::Text>();
        EXPECT_EQ(price->text, "1200");
        eng::TextStyle style;
        style.size = price->fontSize * scale;
        eng::TextLayout laid;
        eng::layoutText(bold, price->text, style, eng::Vec2(0), laid, false);
        eng::UiRect box = rectOf(&priceT->gameObject());
        float textLeft = centre(box).x - laid.size.x * 0.5f; // centred in its box
        EXPECT_LE(rectOf(&lockT->gameObject()).right(), textLeft)
            << "the lock covers the price at " << s.x << "x" << s.y;

        // One tap per item, on its buy button where it is drawn; the row is scrolled to it first.
        store.set("Coin", 100000);
        store.openInMemory();
        store.set("Coin", 100000);
        start();
        tap("skinPageButton");
        frames(1);
        shop = storeComponent();
        auto* scroll = part<eng::ScrollArea>("skinScroll");
        // Skin 0 is the player's from the start: shown as owned, no buy button, chosen by a tap
        // on it (last, after the others were bought and chosen).
        eng::GameObject* first = &shop->_shinePanel[0]->transform().parent()->gameObject();
        EXPECT_FALSE(first->transform().child(0)->gameObject().activeSelf()) << "skin 0 shows as not bought";
        EXPECT_FALSE(first->transform().child(2)->gameObject().activeSelf()) << "skin 0 offers a buy button";
        for (size_t i : {1, 2, 3, 4, 5, 6, 0}) {
            eng::GameObject* item = &shop->_shinePanel[i]->transform().parent()->gameObject();
            eng::GameObject* buy = &item->transform().child(2)->gameObject();
            scroll->setScrollFraction({static_cast<float>(i) / static_cast<float>(shop->_shinePanel.size() - 1), 0});
            scroll->stop();
            frames(1);
            eng::UiRect target = rectOf(i == 0 ? item : buy);
            view = rectOf("skinScroll");
            ASSERT_TRUE(target.x >= view.x - 0.5f && target.right() <= view.right() + 0.5f)
                << "item " << i << " is not scrolled into view at " << s.x << "x" << s.y;
            tap(centre(target));
            if (i == 0) {
                EXPECT_EQ(store.get("ChossedSkin"), 0) << "skin 0 is owned: a tap chooses it";
                EXPECT_TRUE(shop->_shinePanel[0]->activeSelf()) << "and highlights it";
                EXPECT_FALSE(store.has("Skin0")) << "nothing is stored for the default skin";
            } else {
                EXPECT_EQ(store.get("Skin" + std::to_string(i)), 1)
                    << "a tap on item " << i << "'s buy button at " << s.x << "x" << s.y;
                EXPECT_EQ(store.get("ChossedSkin"), static_cast<int32_t>(i));
            }
        }
        EXPECT_EQ(store.get("Coin"), 100000 - (300 + 600 + 1200 + 2500 + 4000 + 6000)) << "each paid once";
    }
}

} // namespace
