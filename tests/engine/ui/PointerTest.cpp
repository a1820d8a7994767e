// Which element the pointer reaches, clicks, button feedback and the scroll area.
#include "UiScene.h"
#include "support/TestPictures.h"

#include "eng/core/Log.h"
#include "eng/ui/Button.h"
#include "eng/ui/Image.h"
#include "engine/ui/ScrollArea.h"
#include "eng/ui/Text.h"

namespace {

using eng::Vec2;
using uitest::canvas;
using uitest::el;
using uitest::scene;

// Two component objects with no brackets around them, because el() pastes the string after the
// RectTransform inside an array that is already open.
const std::string kButton = R"({"type": "Image", "picture": "panel"}, {"type": "Button"})";

// The pictures are registered in the constructor, before a test loads its scene, since a scene
// that names an unknown picture fails to load.
struct UiPointer : uitest::UiScene {
    UiPointer() { test::registerTestPictures(); }
    std::vector<std::string> clicks;
    // Call this after show(), because each name is looked up at once and used without a null
    // check. The handler keeps the bare pointer n, so pass string literals, which outlive it. The
    // clicks list is never emptied, so each expectation spells out the whole history of its test.
    void countClicks(std::initializer_list<const char*> names) {
        for (const char* n : names)
            obj(n)->getComponent<eng::Button>()->onClick.add([this, n] { clicks.push_back(n); });
    }
    using L = std::vector<std::string>;
};

TEST_F(UiPointer, TopmostIsTheLaterSiblingTheChildAndTheHigherSortOrder) {
    show(scene(
        // Listed first but sorted above the other canvas.
        canvas("top", el("popup", 800, 0, 200, 200, R"({"type": "Image"})"), R"("sortOrder": 5)") + "," +
        canvas("ui",
               el("a", 0, 0, 300, 300, R"({"type": "Image"})", el("aChild", 50, 50, 50, 50, R"({"type": "Image"})")) +
                   "," + el("b", 200, 200, 300, 300, R"({"type": "Image"})") + "," +
                   el("ghost", 0, 0, 1080, 1920, R"({"type": "Image", "blocksPointer": false})") + "," +
                   el("under", 700, 0, 300, 300, R"({"type": "Image"})") + "," +
                   el("label", 0, 1000, 300, 100, R"({"type": "Text", "text": "hi"})"))));
    EXPECT_EQ(hitName({10, 10}), "a");
    EXPECT_EQ(hitName({60, 60}), "aChild");
    EXPECT_EQ(hitName({250, 250}), "b"); // later sibling over a
    EXPECT_EQ(hitName({850, 50}), "popup"); // higher sort order over a later canvas
    EXPECT_EQ(hitName({750, 50}), "under");
    EXPECT_EQ(hitName({100, 1050}), ""); // text does not catch the pointer by default
    EXPECT_EQ(hitName({1000, 1500}), ""); // nor does an image that is not a raycast target

    // The point (250, 250) lies in both a (0 to 300) and b (200 to 500), so with b inactive the
    // hit falls through to a.
    obj("b")->setActive(false);
    engine.runFrame();
    EXPECT_EQ(hitName({250, 250}), "a");
    // The draw list is in the same order: the lower canvas first, a before its child before b.
    auto& list = ui().overlay();
    // An ASSERT, because the lines below index the list and must not run when it is too short.
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list[0].rect, eng::UiRect(0, 0, 300, 300));
    EXPECT_EQ(list[1].rect, eng::UiRect(50, 50, 50, 50));
    // Counted from the end, so the check does not depend on how many entries the elements between
    // aChild and popup add.
    EXPECT_EQ(list[list.size() - 1].rect, eng::UiRect(800, 0, 200, 200));
}

TEST_F(UiPointer, AClickIsAPressAndAReleaseOnTheSameButton) {
    show(scene(canvas(
        "ui", el("a", 0, 0, 200, 200, kButton, el("caption", 0, 0, 200, 50, R"({"type": "Text", "text": "Go"})")) +
                  "," + el("b", 300, 0, 200, 200, kButton))));
    countClicks({"a", "b"});
    tap({100, 20}); // on the caption: it goes to the button
    EXPECT_EQ(clicks, (L{"a"}));

    press({100, 100});
    release({400, 100}); // let go over another button
    // Both events are queued before a single frame runs, so the click must come from the events
    // themselves and not from comparing the button state of one frame with the next.
    step({eng::PlatformEvent::mouseDown(1, 100, 100), eng::PlatformEvent::mouseUp(1, 100, 100)}); // one frame
    press({100, 100});
    moveTo({600, 600}); // off and back on
    moveTo({150, 150});
    release({150, 150});
    press({700, 700}); // on nothing, released on a button
    release({400, 100});
    // The first entry is the caption tap, the second the press and release within one frame, the
    // third the drag that came back to a before letting go. The two releases over b add nothing,
    // as neither press began there.
    EXPECT_EQ(clicks, (L{"a", "a", "a"}));
}

// The button above covers only 0 to 200 of the lower one's 0 to 400, so (100, 100) tests the
// overlap and (300, 300) reaches the lower button alone.
TEST_F(UiPointer, ANonInteractableButtonIgnoresClicksAndHidesWhatIsBeneath) {
    show(scene(canvas("ui", el("below", 0, 0, 400, 400, kButton) + "," + el("above", 0, 0, 200, 200, kButton))));
    countClicks({"below", "above"});
    auto* above = obj("above")->getComponent<eng::Button>();
    above->interactable = false;
    tap({100, 100});
    EXPECT_TRUE(clicks.empty());
    tap({300, 300});
    EXPECT_EQ(clicks, (L{"below"}));

    above->interactable = true;
    // The press starts on a working button, so an empty result here shows that interactable counts
    // at the release too and not just at the press.
    press({100, 100});
    above->interactable = false; // turned off while held
    release({100, 100});
    EXPECT_EQ(clicks, (L{"below"}));
    above->interactable = true;
    // Fires onClick without any pointer event, which shows that the handler was still connected
    // during the refused clicks.
    above->click();
    EXPECT_EQ(clicks, (L{"below", "above"}));
}

TEST_F(UiPointer, SceneActionsRunBeforeOnesAddedFromCode) {
    // Both targets are listed after the button that refers to them, so references have to resolve
    // forwards as well.
    show(scene(canvas("ui", el("go", 0, 0, 200, 200,
                               R"({"type": "Image"}, {"type": "Button", "onClick": [
                                     {"target": "@panel", "call": "GameObject.SetActive", "arg": false},
                                     {"target": "@label", "call": "Text.SetText", "arg": "pressed"}]})") +
                                "," + el("panel", 500, 0, 10, 10) + "," +
                                el("label", 600, 0, 10, 10, R"({"type": "Text", "text": "idle"})"))));
    std::string seen;
    eng::GameObject* panel = obj("panel");
    // The handler copies the label's text at the moment it runs. It can read "pressed" only if the
    // scene's SetText came first; in the other order it would read "idle".
    obj("go")->getComponent<eng::Button>()->onClick.add([&] { seen = obj("label")->getComponent<eng::Text>()->text; });
    tap({50, 50});
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(seen, "pressed");
}

// Tints multiply the image's own colour channel by channel: (1, 0.5, 1, 1) times the pressed 0.5,
// 0.5, 0.5, 1 gives (0.5, 0.25, 0.5, 1), and the disabled tint only takes alpha from 1 to 0.25.
TEST_F(UiPointer, PressedAndDisabledLooksOnTheTargetImage) {
    show(scene(canvas("ui", el("b", 100, 100, 200, 100,
                               R"({"type": "Image", "color": [1, 0.5, 1, 1], "picture": "rounded"},
                                  {"type": "Button", "pressedTint": [0.5, 0.5, 0.5, 1], "pressedScale": 0.5,
                                   "disabledTint": [1, 1, 1, 0.25], "disabledPicture": "test-badge"})"))));
    // Returns a copy of the first entry and fetches the list anew at each call, so every check
    // sees the latest frame.
    auto drawn = [this] { return ui().overlay()[0]; };
    EXPECT_EQ(drawn().color, eng::Color(1, 0.5f, 1, 1));
    EXPECT_EQ(drawn().rect, eng::UiRect(100, 100, 200, 100));
    EXPECT_EQ(drawn().cornerRadius, 50);

    press({150, 150});
    EXPECT_EQ(drawn().color, eng::Color(0.5f, 0.25f, 0.5f, 1));
    EXPECT_EQ(drawn().rect, eng::UiRect(100, 100, 100, 50)); // scaled about its pivot, the top-left
    moveTo({900, 900});
    EXPECT_EQ(drawn().color, eng::Color(1, 0.5f, 1, 1)); // not pressed while the pointer is off it
    release({900, 900});

    obj("b")->getComponent<eng::Button>()->interactable = false;
    // interactable is a plain field, so a frame has to run before the draw list can show the
    // disabled look.
    engine.runFrame();
    EXPECT_EQ(drawn().picture, "test-badge");
    EXPECT_EQ(drawn().color, eng::Color(1, 0.5f, 1, 0.25f));
    EXPECT_EQ(obj("b")->getComponent<eng::Image>()->picture(), "rounded"); // the image's own picture stays
}

TEST_F(UiPointer, AScrollAreaDragsClampsClipsAndCancelsTheButtonPress) {
    std::string items;
    // All items are written at x 0; the HorizontalLayout on the strip sets them side by side, five
    // times 200 making the width of 1000 checked below.
    for (int i = 0; i < 5; ++i) items += (i ? "," : "") + el("item" + std::to_string(i), 0, 0, 200, 200, kButton);
    show(
        scene(canvas("ui", el("view", 100, 100, 500, 200, R"({"type": "ScrollArea", "glide": false})",
                              el("strip", 0, 0, 0, 200, R"({"type": "HorizontalLayout", "fitWidth": true})", items)))));
    countClicks({"item0", "item1", "item2", "item3", "item4"});
    auto* strip = rt("strip");
    // Glide is off in this scene, so the strip stays where the release leaves it and the offsets
    // can be compared exactly.
    auto* scroll = obj("view")->getComponent<eng::ScrollArea>();
    EXPECT_EQ(strip->size(), Vec2(1000, 200));
    EXPECT_EQ(hitName({650, 150}), ""); // item2 runs on past the window but is clipped there

    press({450, 150});
    moveTo({440, 150}); // within the threshold: still a press
    moveTo({250, 150});
    release({250, 150});
    EXPECT_TRUE(clicks.empty());
    // The drag counts from the press point, 250 - 450 = -200, so the stretch moved before the
    // threshold was passed is not lost. The strip can travel 1000 - 500 = 500, hence the fraction
    // 200 / 500 = 0.4.
    EXPECT_EQ(strip->anchoredPosition(), Vec2(-200, 0));
    EXPECT_NEAR(scroll->scrollFraction().x, 0.4f, 1e-5f);
    engine.runFrame();
    // The strip now begins at 100 - 200 = -100 on the screen, which puts item1 at 100 to 300,
    // under the pointer.
    EXPECT_EQ(hitName({150, 150}), "item1");
    tap({150, 150});
    EXPECT_EQ(clicks, (L{"item1"}));

    press({150, 150});
    moveTo({-2000, 150});
    release({-2000, 150});
    EXPECT_EQ(strip->anchoredPosition(), Vec2(-500, 0)); // the end of the strip stays at the window's end
    scroll->setScrollFraction({0.5f, 0});
    // Half of the 500 of travel, with the sign turned because scrolling forward moves the strip
    // left.
    EXPECT_EQ(strip->anchoredPosition(), Vec2(-250, 0));
    press({150, 150});
    moveTo({2000, 150});
    release({2000, 150});
    EXPECT_EQ(strip->anchoredPosition(), Vec2(0, 0));

    // The children are drawn inside a clip of the window.
    auto& list = ui().overlay();
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0].kind, eng::UiDrawKind::PushClip);
    EXPECT_EQ(list[0].rect, eng::UiRect(100, 100, 500, 200));
    EXPECT_EQ(list[list.size() - 1].kind, eng::UiDrawKind::PopClip);
}

// Glide is left at its default here. Two moves of 50 units in successive frames give the strip its
// speed before the release.
TEST_F(UiPointer, AFlickGlidesOnAndComesToRestInBounds) {
    std::string items;
    for (int i = 0; i < 10; ++i) items += (i ? "," : "") + el("item" + std::to_string(i), 0, 0, 200, 200, kButton);
    show(
        scene(canvas("ui", el("view", 0, 0, 500, 200, R"({"type": "ScrollArea"})",
                              el("strip", 0, 0, 0, 200, R"({"type": "HorizontalLayout", "fitWidth": true})", items)))));
    auto* strip = rt("strip");
    press({400, 100});
    moveTo({350, 100});
    moveTo({300, 100});
    release({300, 100});
    float atRelease = strip->anchoredPosition().x;
    frames(5);
    EXPECT_LT(strip->anchoredPosition().x, atRelease - 10);
    frames(600);
    // Compared with exactly zero, so the glide has to end and not merely become very slow.
    EXPECT_EQ(obj("view")->getComponent<eng::ScrollArea>()->speed(), Vec2(0));
    EXPECT_GE(strip->anchoredPosition().x, -1500); // 2000 wide in a 500 window
    EXPECT_LE(strip->anchoredPosition().x, 0);
}

TEST_F(UiPointer, FillAmountIsClampedOnEveryWrite) {
    show(scene(canvas("ui", el("bar", 0, 0, 100, 10, R"({"type": "Image", "fillMode": "Radial", "fillAmount": 3})"))));
    auto* img = obj("bar")->getComponent<eng::Image>();
    EXPECT_EQ(img->fillAmount(), 1.0f);
    // NaN compares false with both bounds, so a plain clamp would let it through; the setter has
    // to turn it into 0. The infinities go to the nearer bound.
    struct Case {
        float in, out;
    } cases[] = {{-0.01f, 0}, {0.25f, 0.25f}, {1.5f, 1}, {NAN, 0}, {-INFINITY, 0}, {INFINITY, 1}};
    for (const Case& c : cases) {
        img->setFillAmount(c.in);
        EXPECT_EQ(img->fillAmount(), c.out) << c.in;
    }
    img->setFillAmount(0.5f);
    engine.runFrame();
    EXPECT_EQ(ui().overlay()[0].fill, eng::UiFillMode::Radial);
    EXPECT_EQ(ui().overlay()[0].fillAmount, 0.5f);
}

// An unknown picture is handled in two ways: loading a scene throws, while setPicture on a live
// image logs an error and keeps the picture it had.
TEST_F(UiPointer, UnknownPicturesAreRefused) {
    try {
        load(scene(canvas("ui", el("x", 0, 0, 1, 1, R"({"type": "Image", "picture": "hart"})"))), "bad.json");
        ADD_FAILURE() << "loaded";
    } catch (const eng::LoadError& e) {
        std::string what = e.what();
        // The index is components/1 because el() writes the RectTransform as component 0.
        EXPECT_NE(what.find("bad.json: at /objects/0/children/0/components/1/picture"), std::string::npos) << what;
        EXPECT_NE(what.find("\"hart\""), std::string::npos) << what;
    }
    show(scene(canvas("ui", el("y", 0, 0, 1, 1, R"({"type": "Image", "picture": "icons/gem.PNG"})"))));
    auto* img = obj("y")->getComponent<eng::Image>();
    eng::LogCapture log;
    img->setPicture("sparkle");
    EXPECT_EQ(img->picture(), "icons/gem.PNG");
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "\"sparkle\""));
    img->setPicture("test-badge");
    EXPECT_EQ(img->picture(), "test-badge");
}

} // namespace
