// The gamepad's focus on the UI's buttons, and pointer and text on a high-density display.
#include "UiScene.h"

#include "eng/platform/Window.h"
#include "eng/ui/Button.h"

namespace {

using eng::PlatformEvent;
using eng::Vec2;
using uitest::canvas;
using uitest::el;
using uitest::scene;

const std::string kButton = R"({"type": "Image", "picture": "panel"}, {"type": "Button"})";

struct UiFocus : uitest::UiScene {
    std::vector<std::string> clicks;
    void showGrid() {
        show(scene(canvas(
            "ui",
            el("a", 100, 100, 300, 300, kButton) + "," + el("b", 600, 100, 300, 300, kButton) + "," +
                el("c", 100, 600, 300, 300, kButton) + "," + el("d", 600, 600, 300, 300, kButton) + "," +
                el("play", 300, 1400, 480, 160, R"({"type": "Image"}, {"type": "Button", "focusFirst": true})") + "," +
                el("off", 100, 1000, 300, 200, R"({"type": "Image"}, {"type": "Button", "interactable": false})") +
                "," + el("covered", 600, 1000, 300, 200, kButton) + "," +
                el("cover", 550, 950, 400, 300, R"({"type": "Image"})"))));
        for (const char* n : {"a", "b", "c", "d", "play", "off", "covered"})
            obj(n)->getComponent<eng::Button>()->onClick.add([this, n] { clicks.push_back(n); });
        step({PlatformEvent::padAdded(0)});
    }
    void pad(const char* button) {
        step({PlatformEvent::padButtonDown(0, button)});
        step({PlatformEvent::padButtonUp(0, button)});
    }
    std::string focusName() {
        eng::Button* b = ui().focused();
        return b ? b->gameObject().name : "";
    }
    // The ring: the last four draw commands of the overlay, in the focus colour, around the button.
    bool ringAround(const std::string& name) {
        const auto& list = ui().overlay();
        if (list.size() < 4) return false;
        eng::UiRect r = rt(name)->drawTransform().bounds(rt(name)->localRect());
        const auto& top = list[list.size() - 4];
        const auto& right = list[list.size() - 1];
        return top.color == ui().focusColor && right.color == ui().focusColor && top.rect.y < r.y &&
               top.rect.right() > r.right() && right.rect.x >= r.right();
    }
};

TEST_F(UiFocus, TheDpadWalksTheButtonsThatCanBeClickedAndAClicksTheFocusedOne) {
    showGrid();
    EXPECT_FALSE(ui().focusShown());
    EXPECT_FALSE(ringAround("play"));
    // The first press shows the focus on the button marked to be focused first.
    pad("dpup");
    EXPECT_EQ(focusName(), "play");
    EXPECT_TRUE(ringAround("play"));
    struct Move {
        const char* button;
        const char* to;
    } walk[] = {{"dpup", "d"},       {"dpleft", "c"},   {"dpup", "a"},
                {"dpright", "b"},    {"dpdown", "d"},   {"dpdown", "play"}, // past the covered and the disabled ones
                {"dpright", "play"}, {"dpdown", "play"}}; // nothing further: the focus stays
    for (const Move& m : walk) {
        pad(m.button);
        EXPECT_EQ(focusName(), m.to) << m.button;
        EXPECT_TRUE(ringAround(m.to)) << m.button;
    }
    EXPECT_TRUE(clicks.empty());
    pad("dpup");
    pad("a");
    EXPECT_EQ(clicks, std::vector<std::string>{"d"});
}

TEST_F(UiFocus, APointerHidesTheRingAndAClosedPanelHandsTheFocusOn) {
    showGrid();
    pad("dpup");
    pad("dpup");
    ASSERT_EQ(focusName(), "d");
    // A mouse click hides the ring (and clicks what it clicks).
    tap({250, 250});
    EXPECT_EQ(clicks, std::vector<std::string>{"a"});
    EXPECT_FALSE(ui().focusShown());
    EXPECT_FALSE(ringAround("d"));
    // A with no ring showing clicks the focused button and shows the ring again.
    pad("a");
    EXPECT_EQ(clicks, (std::vector<std::string>{"a", "d"}));
    EXPECT_TRUE(ringAround("d"));
    // The focused button goes away: the focus moves to the first one and A clicks that.
    obj("d")->setActive(false);
    engine.runFrame();
    EXPECT_EQ(focusName(), "play");
    pad("a");
    EXPECT_EQ(clicks.back(), "play");
    // Without the marked one the largest button is first.
    obj("play")->setActive(false);
    obj("b")->getComponent<eng::RectTransform>()->sizeDelta = {400, 400};
    engine.runFrame();
    EXPECT_EQ(focusName(), "b");
}

TEST_F(UiFocus, TheDpadWalksARowInAScrollAreaScrollingEachButtonIntoView) {
    std::string items;
    for (int i = 0; i < 6; ++i)
        items += (i ? "," : "") + el("item" + std::to_string(i), 20 + 320 * i, 0, 300, 200, kButton);
    show(scene(canvas("ui", el("view", 100, 100, 700, 200, R"({"type": "ScrollArea", "glide": false})",
                               el("row", 0, 0, 1940, 200, "", items)))));
    step({PlatformEvent::padAdded(0)});
    pad("dpright"); // shows the focus on the largest (the first of equals)
    ASSERT_EQ(focusName(), "item0");
    for (int i = 1; i < 6; ++i) {
        pad("dpright");
        ASSERT_EQ(focusName(), "item" + std::to_string(i));
        // Drawn whole inside the window.
        eng::UiRect r = rt(focusName())->drawTransform().bounds(rt(focusName())->localRect());
        EXPECT_GE(r.x, 100.0f) << focusName();
        EXPECT_LE(r.right(), 800.0f) << focusName();
    }
    pad("dpright");
    EXPECT_EQ(focusName(), "item5");
    for (int i = 4; i >= 0; --i) pad("dpleft");
    EXPECT_EQ(focusName(), "item0");
    EXPECT_FLOAT_EQ(rt("row")->anchoredPosition().x, 0.0f);
}

TEST_F(UiFocus, OnADisplayScaleOfTwoThePointerAndTheTextUseDrawablePixels) {
    // A 540 x 960 window whose drawable is 1080 x 1920: the UI is laid out on the drawable.
    eng::PixelScale scale = eng::PixelScale::of(540, 960, 1080, 1920);
    EXPECT_FLOAT_EQ(scale.x, 2.0f);
    EXPECT_FLOAT_EQ(scale.y, 2.0f);
    EXPECT_FLOAT_EQ(eng::PixelScale::of(540, 960, 0, 0).x, 1.0f); // a minimised window
    show(scene(canvas("ui", el("go", 400, 800, 280, 200, kButton,
                               el("label", 0, 0, 280, 200, R"({"type": "Text", "text": "Go", "fontSize": 40})")))));
    obj("go")->getComponent<eng::Button>()->onClick.add([this] { clicks.push_back("go"); });
    // The mouse at the button's middle in window units (270, 450) arrives in pixels.
    Vec2 units(270, 450), px(units.x * scale.x, units.y * scale.y);
    tap(px);
    EXPECT_EQ(clicks, std::vector<std::string>{"go"});
    EXPECT_EQ(hitName(px), "go");
    // A finger at the same place (fingers come as fractions of the window) lands on the same pixel.
    step({PlatformEvent::fingerDown(5, units.x / 540.0f, units.y / 960.0f)});
    EXPECT_FLOAT_EQ(input.pointerPosition().x, px.x);
    EXPECT_FLOAT_EQ(input.pointerPosition().y, px.y);
    step({PlatformEvent::fingerUp(5, units.x / 540.0f, units.y / 960.0f)});
    EXPECT_EQ(clicks.size(), 2u);
    // The text is drawn at the drawable's size: twice the pixels of a plain 540 x 960 screen.
    auto textSize = [this] {
        for (const auto& d : ui().overlay())
            if (d.kind == eng::UiDrawKind::Text) return d.fontSize;
        return 0.0f;
    };
    float sharp = textSize();
    input.setScreenSize(540, 960);
    engine.runFrame();
    EXPECT_FLOAT_EQ(sharp, 2.0f * textSize());
    EXPECT_FLOAT_EQ(sharp, 40.0f);
}

} // namespace
