// Where UI elements end up: canvas scaling, anchors and pivots, nesting, and the containers.
#include "UiScene.h"

#include "eng/ui/Canvas.h"
#include "engine/ui/LayoutContainer.h"

namespace {

using eng::UiRect;
using eng::Vec2;
using uitest::canvas;
using uitest::el;
using uitest::scene;

// Compares each side on its own to within a thousandth of a pixel, since scaled and centred
// rectangles carry float rounding. The label names the element, and often the screen, in a
// failure.
void expectRect(const UiRect& got, const UiRect& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.w, want.w, 1e-3f) << what;
    EXPECT_NEAR(got.h, want.h, 1e-3f) << what;
}

// With match 0 the scale is the width's ratio to 1080, with match 1 the height's ratio to 1920,
// and values between blend the two as powers. On 1080 x 1080 the ratios are 1 and 0.5625, so match
// 0.5 gives the square root of 0.5625, which is 0.75; a plain average would give 0.78. A matched
// side of zero gives scale 0.
TEST(CanvasScale, FollowsWidthHeightOrABlendOfTheTwo) {
    test::EngineFixture f;
    auto* c = f.engine.createObject("c")->addComponent<eng::Canvas>();
    struct Case {
        Vec2 screen;
        float match;
        float scale;
    } cases[] = {
        {{1080, 1920}, 0, 1},       {{540, 960}, 0.5f, 0.5f},    {{1080, 1080}, 0, 1},
        {{1080, 1080}, 1, 0.5625f}, {{1080, 1080}, 0.5f, 0.75f}, {{2160, 1920}, 0.5f, 1.41421356f},
        {{0, 1920}, 0, 0},          {{1080, 0}, 1, 0},
    };
    for (const Case& k : cases) {
        c->match = k.match;
        EXPECT_NEAR(c->scaleFor(k.screen), k.scale, 1e-5f) << k.screen.x << "x" << k.screen.y << " match " << k.match;
    }
    // In this mode the screen plays no part: 300 x 300 gives fixedScale as it stands, not a
    // fraction of the reference size.
    c->scaling = eng::CanvasScaleMode::FixedPixels;
    c->fixedScale = 2;
    EXPECT_EQ(c->scaleFor({300, 300}), 2.0f);
}

struct Layout : uitest::UiScene {};

// One scene is loaded once and laid out again for each screen. Anchors are fractions of the
// parent, and sizeDelta is added to the span between them: on 540 x 960 the frame is 1080 - 100 by
// 1920 - 200 units, which at scale 0.5 is 490 x 860 pixels. The bar hangs by its pivot from the
// frame's far edge: 910 - 5 - 50 = 855.
TEST_F(Layout, AnchorsPivotsStretchAndNestingOnTwoScreens) {
    load(scene(canvas("ui", R"(
        {"id": "centre", "name": "centre", "components": [{"type": "RectTransform", "anchoredPosition": [100, 50],
            "sizeDelta": [200, 100]}, {"type": "Image"}]},
        {"id": "corner", "name": "corner", "components": [{"type": "RectTransform", "anchorMin": [1, 0],
            "anchorMax": [1, 0], "pivot": [1, 0], "anchoredPosition": [-20, 30], "sizeDelta": [100, 100]}]},
        {"id": "frame", "name": "frame", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
            "anchorMax": [1, 1], "sizeDelta": [-100, -200]}],
         "children": [{"id": "bar", "name": "bar", "components": [{"type": "RectTransform", "anchorMin": [0, 1],
            "anchorMax": [1, 1], "pivot": [0.5, 1], "anchoredPosition": [0, -10], "sizeDelta": [0, 100]}]}]}
    )")));
    struct Screen {
        Vec2 size;
        UiRect centre, corner, frame, bar; // screen pixels
    } screens[] = {
        // Half the reference size: everything at half scale.
        {{540, 960}, {270, 480, 100, 50}, {480, 15, 50, 50}, {25, 50, 490, 860}, {25, 855, 490, 50}},
        // A square screen matched by width: canvas 1080 x 1080 units at scale 1; stretching follows.
        {{1080, 1080}, {540, 540, 200, 100}, {960, 30, 100, 100}, {50, 100, 980, 880}, {50, 870, 980, 100}},
    };
    for (const Screen& s : screens) {
        // The size must be set before the frame runs, as the frame's layout pass turns it into new
        // rectangles.
        input.setScreenSize(static_cast<int32_t>(s.size.x), static_cast<int32_t>(s.size.y));
        engine.runFrame();
        std::string where = std::to_string(int(s.size.x)) + "x" + std::to_string(int(s.size.y));
        expectRect(rt("centre")->screenRect(), s.centre, "centre " + where);
        expectRect(rt("corner")->screenRect(), s.corner, "corner " + where);
        expectRect(rt("frame")->screenRect(), s.frame, "frame " + where);
        expectRect(rt("bar")->screenRect(), s.bar, "bar " + where);
        // The Transform's world position is the pivot in screen pixels.
        Vec2 pivot(s.centre.x + s.centre.w * 0.5f, s.centre.y + s.centre.h * 0.5f);
        EXPECT_NEAR(obj("centre")->transform().position().x, pivot.x, 1e-3f) << where;
        EXPECT_NEAR(obj("centre")->transform().position().y, pivot.y, 1e-3f) << where;
        // The draw list agrees.
        ASSERT_EQ(ui().overlay().size(), 1u);
        // Only centre carries an Image, so the list holds this single command.
        expectRect(ui().overlay()[0].rect, s.centre, "drawn centre " + where);
    }
}

// The anchored position and the Transform's position describe one place, and a write to either
// shows in the other without waiting for a frame. The frames in between check that the layout pass
// keeps the new place.
TEST_F(Layout, MovingTheTransformMovesTheAnchoredPositionAndReparentingKeepsThePlace) {
    show(scene(canvas("ui", el("a", 100, 100, 400, 400, "", el("child", 50, 60, 10, 10)) + "," +
                                el("b", 600, 900, 200, 200))));
    auto* child = rt("child");
    EXPECT_EQ(child->anchoredPosition(), Vec2(50, 60));
    EXPECT_EQ(obj("child")->transform().position(), eng::Vec3(150, 160, 0));

    // The parent's corner is at 100, 100, so the world position 170, 200 reads back as 70, 100.
    obj("child")->transform().setPosition({170, 200, 0}); // as a tween would
    EXPECT_EQ(child->anchoredPosition(), Vec2(70, 100));
    engine.runFrame();
    EXPECT_EQ(obj("child")->transform().position(), eng::Vec3(170, 200, 0));

    // The true keeps the place on screen, so the offset is worked out anew from b's corner: 170 -
    // 600 = -430 and 200 - 900 = -700.
    obj("child")->transform().setParent(&obj("b")->transform(), true);
    EXPECT_EQ(child->anchoredPosition(), Vec2(-430, -700));
    engine.runFrame();
    expectRect(child->screenRect(), {170, 200, 10, 10}, "after reparenting");

    child->setAnchoredPosition({5, 5});
    EXPECT_EQ(obj("child")->transform().position(), eng::Vec3(605, 905, 0)); // at once, before a pass
}

TEST_F(Layout, RotatedElementsAreDrawnAndHitAsTurned) {
    show(scene(canvas("ui", R"({"id": "bar", "name": "bar", "components": [{"type": "RectTransform",
        "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [500, 500], "sizeDelta": [200, 100]},
        {"type": "Image"}]})")));
    // The turn is about the pivot, here the middle at 500, 500, so the 200 x 100 bar covers 450 to
    // 550 across and 400 to 600 down.
    obj("bar")->transform().setLocalEulerAngles({0, 0, 90});
    engine.runFrame();
    const eng::UiDrawCommand& d = ui().overlay()[0];
    EXPECT_FALSE(d.axisAligned);
    expectRect(d.rect, {450, 400, 100, 200}, "bounds");
    EXPECT_NEAR(d.corner[0].x, 550, 1e-3f); // a quarter turn clockwise on screen: top-left goes top-right
    EXPECT_NEAR(d.corner[0].y, 400, 1e-3f);
    // The command's size stays that of the unturned element, while its rect holds the turned
    // bounds.
    EXPECT_NEAR(d.size.x, 200, 1e-3f);
    // This point lies 90 below the middle, inside the bar only once it is turned; the next one
    // lies 90 to the right, inside it only before the turn.
    EXPECT_EQ(hitName({500, 590}), "bar");
    EXPECT_EQ(hitName({590, 500}), "");
}

TEST_F(Layout, HorizontalLayoutRowsWithPaddingSpacingAlignmentAndFit) {
    // The inactive child and the one with skipLayout stand between k2 and k3, so a slot or a gap
    // kept for either would push k3 out of its expected place.
    std::string kids = el("k1", 0, 0, 100, 50) + "," + el("k2", 0, 0, 200, 80) + "," +
                       R"({"id": "off", "name": "off", "active": false, "components": [{"type": "RectTransform"}]},)" +
                       R"({"id": "badge", "name": "badge", "components": [{"type": "RectTransform", "skipLayout": true,
                            "anchoredPosition": [7, 7], "sizeDelta": [5, 5]}]},)" +
                       el("k3", 0, 0, 50, 50);
    show(scene(canvas("ui", el("row", 40, 40, 1000, 200,
                               R"({"type": "HorizontalLayout", "spacing": 10, "align": "MiddleCenter",
                                    "padding": {"left": 10, "right": 20, "top": 5, "bottom": 5}})",
                               kids))));
    // Content 100 + 200 + 50 + 2 x 10 = 370 in an inner width of 970: starts at 10 + 300.
    expectRect(rt("k1")->screenRect(), {40 + 310, 40 + 5 + 70, 100, 50}, "k1");
    // Each child starts one width and one spacing after the last: 310 + 100 + 10 = 420, then 420 +
    // 200 + 10 = 630. Down the row each is centred on its own in the inner height of 190, so k2
    // sits at (190 - 80) / 2 = 55.
    expectRect(rt("k2")->screenRect(), {40 + 420, 40 + 5 + 55, 200, 80}, "k2");
    expectRect(rt("k3")->screenRect(), {40 + 630, 40 + 5 + 70, 50, 50}, "k3");
    EXPECT_EQ(rt("badge")->anchoredPosition(), Vec2(7, 7));

    auto* row = obj("row")->getComponent<eng::HorizontalLayout>();
    // A zero in childSize leaves that side to the child: k2 becomes 150 wide but keeps its height
    // of 80.
    row->childSize = {150, 0};
    row->fitWidth = true;
    row->align = eng::UiAlignment::TopLeft;
    engine.runFrame();
    // With fitWidth the row shrinks from 1000 to its content, 500. Three children are counted, so
    // the inactive and the skipped one add neither width nor spacing.
    EXPECT_NEAR(rt("row")->size().x, 10 + 20 + 3 * 150 + 2 * 10, 1e-3f);
    expectRect(rt("k2")->screenRect(), {40 + 10 + 160, 40 + 5, 150, 80}, "k2 fixed width");
}

TEST_F(Layout, GridLayoutColumnsRowsAndAlignment) {
    std::string kids;
    // The children's own size of 1 x 1 gives way to cellSize.
    for (int i = 0; i < 5; ++i) kids += (i ? "," : "") + el("c" + std::to_string(i), 0, 0, 1, 1);
    show(scene(canvas("ui", el("grid", 0, 0, 350, 400,
                               R"({"type": "GridLayout", "cellSize": [100, 50], "spacing": [10, 5],
                                    "align": "TopCenter", "fitHeight": true})",
                               kids))));
    // Three columns fit 350 (3 x 100 + 2 x 10 = 320), centred: 15 in from the left.
    expectRect(rt("c0")->screenRect(), {15, 0, 100, 50}, "c0");
    expectRect(rt("c2")->screenRect(), {235, 0, 100, 50}, "c2");
    // The grid is centred as one block, so the short second row keeps the columns of the first: c4
    // is at 15 + 110 = 125. Centred alone, two cells would start at 70.
    expectRect(rt("c4")->screenRect(), {125, 55, 100, 50}, "c4");
    // Two rows and one gap, 2 x 50 + 5, replace the height of 400 the element was given.
    EXPECT_NEAR(rt("grid")->size().y, 105, 1e-3f);

    auto* grid = obj("grid")->getComponent<eng::GridLayout>();
    // With neither columns nor rows set, the width decides. A set column count then overrides it,
    // and with two rows set five children need three columns.
    EXPECT_EQ(grid->columnsFor(5, 350), 3);
    grid->columns = 2;
    EXPECT_EQ(grid->columnsFor(5, 350), 2);
    grid->columns = 0;
    grid->rows = 2;
    EXPECT_EQ(grid->columnsFor(5, 350), 3);
    grid->rows = 0;
    // A width below one cell still gives one column, never zero.
    EXPECT_EQ(grid->columnsFor(5, 50), 1);
}

// A canvas with a safe area on a wide screen: a stretched panel keeps to the 9:16 area, but its
// image marked fillsScreen is drawn and caught out to the window's edges (a dim backdrop), while
// its text and children stay in the area.
TEST_F(Layout, AFillsScreenImageReachesPastTheSafeAreaItsTextAndChildrenDoNot) {
    input.setScreenSize(1000, 560);
    const std::string stretched = R"({"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], )"
                                  R"("pivot": [0.5, 0.5], "anchoredPosition": [0, 0], "sizeDelta": [0, 0]})";
    // Builds a stretched panel whose Text shows its own id, so that its text can be told apart in
    // the draw list, with a small image as a child.
    auto panel = [&](const std::string& id, bool fills) {
        return R"({"id": ")" + id + R"(", "name": ")" + id + R"(", "components": [)" + stretched +
               R"(, {"type": "Image", "picture": "white", "fillsScreen": )" + (fills ? "true" : "false") +
               R"(}, {"type": "Text", "text": ")" + id + R"("}], "children": [)" +
               el(id + "Dot", 0, 0, 100, 100, R"({"type": "Image"})") + "]}";
    };
    show(scene(canvas("ui", panel("dim", true) + "," + panel("plain", false), R"("safeArea": true)")));
    // The width is 560 x 9 / 16 = 315. The left edge would be (1000 - 315) / 2 = 342.5 and is
    // expected on the whole pixel 343.
    const UiRect area(343, 0, 315, 560); // 9:16 of the height, centred
    expectRect(rt("dim")->screenRect(), area, "the panel's rectangle stays the safe area");
    // Returns the first command of the kind; for Text the string must match too. If nothing is
    // found the rectangle is empty, which fails the comparison with the area.
    auto drawn = [this](const std::string& what, eng::UiDrawKind kind) {
        for (const auto& d : ui().overlay())
            if (d.kind == kind && (kind != eng::UiDrawKind::Text || d.text == what)) return d.rect;
        return UiRect();
    };
    std::vector<UiRect> images;
    for (const auto& d : ui().overlay())
        if (d.kind == eng::UiDrawKind::Rect) images.push_back(d.rect);
    // Each panel gives its own image and then its dot, in scene order, so the panels are at 0 and
    // 2.
    ASSERT_EQ(images.size(), 4u);
    expectRect(images[0], UiRect(0, 0, 1000, 560), "the fillsScreen image covers the window");
    expectRect(images[2], area, "a plain image keeps to the safe area");
    expectRect(drawn("dim", eng::UiDrawKind::Text), area, "its text keeps the rectangle");
    EXPECT_NEAR(rt("dimDot")->screenRect().x, area.x, 1e-3f) << "its children keep the rectangle";
    // A tap at the window's side lands on the backdrop; in the area, on the panel over it.
    EXPECT_EQ(hitName({20, 280}), "dim");
    EXPECT_EQ(hitName({980, 280}), "dim");
    // Both panels cover this point, and plain, the later sibling, is the one hit.
    EXPECT_EQ(hitName({500, 280}), "plain");
}

} // namespace
