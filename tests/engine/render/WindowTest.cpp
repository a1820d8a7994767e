// The window: headless and offscreen modes, sizes and the events for the pause flag.
#include "eng/platform/Window.h"

#include <gtest/gtest.h>

using namespace eng;

namespace {

TEST(Window, HeadlessHasNoGraphicsAndPassesQueuedEvents) {
    Window w;
    WindowOptions o;
    o.mode = WindowMode::Headless;
    ASSERT_TRUE(w.open(o));
    EXPECT_FALSE(w.hasGraphics());
    EXPECT_EQ(w.drawableWidth(), 540);
    EXPECT_EQ(w.drawableHeight(), 960);
    WindowEvent down = WindowEvent::of(WindowEventType::FingerDown);
    down.finger = 3;
    down.x = 0.5f;
    w.pushEvent(WindowEvent::of(WindowEventType::FocusLost));
    w.pushEvent(down);
    std::vector<WindowEvent> events;
    w.pollEvents(events);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].finger, 3);
    EXPECT_FALSE(w.focused());
    events.clear();
    w.pollEvents(events);
    EXPECT_TRUE(events.empty());
    w.setSize(300, 400);
    w.pollEvents(events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, WindowEventType::Resize);
    EXPECT_EQ(events[0].width, 300);
    WindowOptions zero;
    zero.mode = WindowMode::Headless;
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
    std::vector<WindowEvent> events;
    w.pollEvents(events);
    bool resized = false;
    for (const WindowEvent& e : events)
        if (e.type == WindowEventType::Resize) {
            resized = true;
            EXPECT_EQ(e.width, 150);
            EXPECT_EQ(e.height, 260);
        }
    EXPECT_TRUE(resized);
    EXPECT_EQ(w.drawableWidth(), 150);
}

} // namespace
