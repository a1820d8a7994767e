// Pointer events on objects under the pointer (through a raycaster, faked here).
#include "support/TestEngine.h"

#include "eng/input/Input.h"
#include "eng/input/PointerEvent.h"

#include <gtest/gtest.h>

namespace {

using eng::PlatformEvent;

std::vector<std::string> g_log;

class Clicky : public eng::Component {
public:
    std::string label;
    void note(const char* what) { g_log.push_back(label + "." + what); }
    void onPointerEnter(const eng::PointerEvent&) override { note("enter"); }
    void onPointerExit(const eng::PointerEvent&) override { note("exit"); }
    void onPointerDown(const eng::PointerEvent&) override { note("down"); }
    void onPointerUp(const eng::PointerEvent&) override { note("up"); }
    void onPointerClick(const eng::PointerEvent&) override { note("click"); }
    void onPointerDrag(const eng::PointerEvent&) override { note("drag"); }
    void onPointerOver(const eng::PointerEvent&) override { note("over"); }
};

struct Pointer : test::EngineFixture, ::testing::Test {
    eng::Input& input = eng::Input::get();
    eng::GameObject* a = engine.createObject("A");
    eng::GameObject* b = engine.createObject("B");
    Pointer() {
        g_log.clear();
        a->addComponent<Clicky>()->label = "A";
        b->addComponent<Clicky>()->label = "B";
        // Left half is A, right half B, below y 500 nothing.
        input.setPointerRaycaster([this](eng::Vec2 p) {
            eng::PointerHit h;
            if (p.y < 500) h.object = p.x < 100 ? a : b;
            return h;
        });
    }
    std::vector<std::string> next(std::initializer_list<PlatformEvent> events) {
        g_log.clear();
        for (const auto& e : events) input.push(e);
        engine.runFrame();
        return g_log;
    }
    using L = std::vector<std::string>;
};

TEST_F(Pointer, EnterOverDownDragUpAndClickOnlyWhenReleasedOnThePressedObject) {
    EXPECT_EQ(next({PlatformEvent::mouseMove(50, 10)}), (L{"A.enter", "A.over"}));
    // Drag is sent in the frame of the press too, before the pointer has moved.
    EXPECT_EQ(next({PlatformEvent::mouseDown(1, 50, 10)}), (L{"A.down", "A.over", "A.drag"}));
    // Drag stays with the pressed object A, while enter and over follow the object now under the
    // pointer.
    EXPECT_EQ(next({PlatformEvent::mouseMove(150, 10)}), (L{"A.exit", "B.enter", "B.over", "A.drag"}));
    // The release goes to the pressed object as well. A gets up but no click, since the pointer is
    // over B by then.
    EXPECT_EQ(next({PlatformEvent::mouseUp(1, 150, 10)}), (L{"A.up", "B.over"}));
    // Press and release within one frame still make a full click. There is no drag, because
    // nothing is pressed when the events are done.
    EXPECT_EQ(next({PlatformEvent::mouseDown(1, 150, 10), PlatformEvent::mouseUp(1, 150, 10)}),
              (L{"B.down", "B.up", "B.click", "B.over"}));
    EXPECT_EQ(next({PlatformEvent::mouseMove(150, 900)}), (L{"B.exit"}));
}

TEST_F(Pointer, DisabledComponentsAndInactiveObjectsHearNothing) {
    next({PlatformEvent::mouseMove(50, 10)});
    a->getComponent<Clicky>()->setEnabled(false);
    EXPECT_EQ(next({PlatformEvent::mouseDown(1, 50, 10)}), L{});
    // Enabled again before the object is switched off, so only the inactive object can explain the
    // silence that follows.
    a->getComponent<Clicky>()->setEnabled(true);
    a->setActive(false); // the raycaster still says A: an inactive object is never hit
    EXPECT_EQ(next({PlatformEvent::mouseUp(1, 50, 10)}), L{});
}

TEST_F(Pointer, ATouchLeavesNoPointerBehindWhenItLifts) {
    // Finger positions are fractions of the screen: 0.25 of 200 is x 50 and 0.01 of 1000 is y 10,
    // which the raycaster gives to A.
    input.setScreenSize(200, 1000);
    EXPECT_EQ(next({PlatformEvent::fingerDown(1, 0.25f, 0.01f)}), (L{"A.enter", "A.down", "A.over", "A.drag"}));
    // Unlike a mouse, a lifted finger is no longer anywhere, so exit follows the click and no over
    // is sent.
    EXPECT_EQ(next({PlatformEvent::fingerUp(1, 0.25f, 0.01f)}), (L{"A.up", "A.click", "A.exit"}));
    EXPECT_EQ(next({}), L{});
}

} // namespace
