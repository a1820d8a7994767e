// Developer mode over the real overlay and developer tools content: the overlay's panel takes the
// pointer where it is drawn, the level selector sits clear of the HUD and lists every stage in a
// scrolling list, and a chosen stage is played once without touching the saved level. Taps are
// pointer events sent through the input layer, as a window sends them.
#include "game/ui/OverlayScene.h"

#include "eng/core/DevCommands.h"
#include "eng/platform/PlatformEvent.h"
#include "eng/ui/RectTransform.h"
#include "engine/ui/ScrollArea.h"
#include "game/devtools/DebugTool.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

constexpr int kStages = 14;

std::string devScene() {
    std::string scene = uitest::overlayScene("", "", R"({"template": "templates/devtools.json", "id": "devTools"})");
    std::string stages = "\"_stage\": [", speeds = "\"_followSpeed\": [";
    for (int i = 0; i < kStages; ++i) {
        stages += std::string(i ? ", " : "") + "\"@stage\"";
        speeds += std::string(i ? ", " : "") + "5";
    }
    // The overlay scene's own short stage list gives way to kStages stages.
    return std::regex_replace(scene, std::regex(R"re("_stage": \[[^\]]*\], "_followSpeed": \[[^\]]*\])re"),
                              stages + "], " + speeds + "]");
}

struct DevMode : uitest::OverlayScene {
    DevMode() {
        game::DebugTool::DevMode = true;
        input.setScreenSize(540, 960);
    }
    ~DevMode() override { game::DebugTool::DevMode = false; }
    eng::UiRect rectOf(const std::string& name) const { return part<eng::RectTransform>(name)->screenRect(); }
    static eng::Vec2 centre(const eng::UiRect& r) { return {r.x + r.w * 0.5f, r.y + r.h * 0.5f}; }
    void tap(eng::Vec2 p) {
        input.push(eng::PlatformEvent::mouseDown(1, p.x, p.y));
        frames(1);
        input.push(eng::PlatformEvent::mouseUp(1, p.x, p.y));
        frames(1);
    }
    static eng::UiRect rect(const eng::Vec4& r) { return {r.x, r.y, r.z, r.w}; }
};

TEST_F(DevMode, TheCommandPanelTakesTheTapsOnItsButtons) {
    store.set("Coin", 1000);
    start(devScene());
    auto* tool = engine.findFirst<game::DebugTool>();
    ASSERT_NE(tool, nullptr);
    eng::Vec2 screen(540, 960);
    int lines = static_cast<int>(tool->Lines().size());
    tap(centre(rect(game::DebugTool::PanelButtonRect(0, lines, screen))));
    ASSERT_TRUE(tool->panelOpen());

    // "ShowWin" is drawn over the crosshair card: the tap runs the command and buys nothing.
    std::vector<std::string> labels = eng::DevCommands::labels();
    auto it = std::find(labels.begin(), labels.end(), "ShowWin");
    ASSERT_NE(it, labels.end());
    eng::UiRect command =
        rect(game::DebugTool::PanelButtonRect(static_cast<int>(it - labels.begin()) + 1, lines, screen));
    eng::UiRect over = command.intersect(rectOf("crosshairUpgrade"));
    ASSERT_FALSE(over.empty()) << "the command is drawn over the card at 540x960";
    tap(centre(over));
    EXPECT_EQ(store.get("Upgrade0"), 0) << "the tap reached the card under the panel";
    EXPECT_EQ(store.get("Coin"), 1000);
    seconds(1.2f);
    EXPECT_TRUE(shown("win")) << "the command ran";

    // Beside the panel the card still takes its taps.
    tool->Press(centre(rect(game::DebugTool::PanelButtonRect(0, lines, screen)))); // close it
    eng::UiRect card = rectOf("crosshairUpgrade");
    EXPECT_FALSE(tool->Covers(eng::Vec2(card.right() - 4, card.bottom() - 4)));
    EXPECT_FALSE(tool->Covers(centre(over))) << "the closed panel's commands still take the taps there";
}

TEST_F(DevMode, TheLevelListIsClearOfTheHudAndListsEveryStageInAScrollingList) {
    store.set("Level", 3);
    start(devScene());
    eng::UiRect toggle = rectOf("LevelsButton");
    for (const char* hud : {"coinIcon", "coinCount", "levelLabel", "friendIcon", "friendCount"}) {
        eng::UiRect r = rectOf(hud);
        eng::UiRect overlap = toggle.intersect(r);
        EXPECT_TRUE(overlap.w < 1 || overlap.h < 1) << "the level list's button covers " << hud;
    }
    EXPECT_FALSE(shown("LevelList"));
    tap(centre(toggle));
    ASSERT_TRUE(shown("LevelList"));
    eng::Transform* list = anyObj("LevelButtons") ? &anyObj("LevelButtons")->transform() : nullptr;
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), kStages);
    for (int i = 0; i < kStages; ++i) EXPECT_EQ(list->child(i)->gameObject().name, "Level " + std::to_string(i + 1));
    EXPECT_GT(rectOf("LevelButtons").h, rectOf("LevelScroll").h) << "more stages than fit: the list scrolls";

    // The last one, scrolled into view and tapped, is played as "Level 14"; the saved level stays.
    part<eng::ScrollArea>("LevelScroll")->setScrollFraction({0, 1});
    frames(1);
    eng::UiRect last = list->child(kStages - 1)->gameObject().getComponent<eng::RectTransform>()->screenRect();
    eng::UiRect view = rectOf("LevelScroll");
    ASSERT_TRUE(last.y >= view.y - 0.5f && last.bottom() <= view.bottom() + 0.5f);
    tap(centre(last));
    frames(2); // the reload
    EXPECT_EQ(label("levelLabel"), "Level 14");
    EXPECT_EQ(engine.findFirst<game::LevelManager>()->stageNum, kStages - 1) << "the chosen stage is switched on";
    EXPECT_EQ(store.get("Level"), 3);

    // Its finish neither advances nor overwrites the saved level; the next load plays that again.
    game::SaveData::Instance->SaveLevelFinished();
    EXPECT_EQ(store.get("Level"), 3);
    engine.findFirst<game::LevelManager>()->Restart();
    frames(2);
    EXPECT_EQ(label("levelLabel"), "Level 3");
    game::SaveData::Instance->SaveLevelFinished();
    EXPECT_EQ(store.get("Level"), 4) << "the player's own level advances as ever";
}

} // namespace
