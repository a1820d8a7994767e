// The window: headless and offscreen modes, sizes and the events for the pause flag.
#include "eng/platform/Window.h"

#include <gtest/gtest.h>

using namespace eng;

namespace {

// Runs a window that has no graphics: untouched options report 540 x 960, and events pushed by
// hand come out of pollEvents in the order they went in, which is why the finger is looked for at
// index 1.
TEST(Window, HeadlessHasNoGraphicsAndPassesQueuedEvents) {
    Window w;
    WindowOptions o;
    o.mode = WindowMode::Headless;
    ASSERT_TRUE(w.open(o));
    EXPECT_FALSE(w.hasGraphics());
    EXPECT_EQ(w.drawableWidth(), 540);
    EXPECT_EQ(w.drawableHeight(), 960);
    PlatformEvent down = PlatformEvent::of(PlatformEventType::FingerDown);
    down.finger = 3;
    down.x = 0.5f;
    w.pushEvent(PlatformEvent::of(PlatformEventType::FocusLost));
    w.pushEvent(down);
    std::vector<PlatformEvent> events;
    w.pollEvents(events);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].finger, 3);
    EXPECT_FALSE(w.focused());
    // Emptied first, so that the next check sees just what the second poll delivers: nothing, as
    // the first poll drained the queue.
    events.clear();
    w.pollEvents(events);
    EXPECT_TRUE(events.empty());
    // A resize is reported through the same queue, so it has to be polled for. The list is still
    // empty here, which makes index 0 the resize.
    w.setSize(300, 400);
    w.pollEvents(events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, PlatformEventType::Resize);
    EXPECT_EQ(events[0].width, 300);
    WindowOptions zero;
    zero.mode = WindowMode::Headless;
    // The height keeps its default: one side of zero is enough for open to fail and leave a
    // message in error().
    zero.width = 0;
    EXPECT_FALSE(w.open(zero));
    EXPECT_NE(w.error().find("not positive"), std::string::npos);
}

TEST(Window, OffscreenOpensAGlContextAndFollowsResizes) {
    Window w;
    WindowOptions o;
    o.mode = WindowMode::Offscreen;
    o.width = 120;
    o.height = 200;
    ASSERT_TRUE(w.open(o)) << w.error();
    EXPECT_TRUE(w.hasGraphics());
    EXPECT_EQ(w.driver(), "offscreen");
    EXPECT_EQ(w.drawableWidth(), 120);
    EXPECT_EQ(w.drawableHeight(), 200);
    w.setSize(150, 260);
    std::vector<PlatformEvent> events;
    w.pollEvents(events);
    // Searched for by type, not counted as in the headless test, so other events in the list do
    // not matter.
    bool resized = false;
    for (const PlatformEvent& e : events)
        if (e.type == PlatformEventType::Resize) {
            resized = true;
            EXPECT_EQ(e.width, 150);
            EXPECT_EQ(e.height, 260);
        }
    EXPECT_TRUE(resized);
    EXPECT_EQ(w.drawableWidth(), 150);
}

} // namespace
