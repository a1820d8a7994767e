// The frame pacer's decision and its sleeps, as plain arithmetic on given times (no clock).
#include "eng/platform/FramePacer.h"

#include <gtest/gtest.h>

namespace {

using eng::FramePacer;

TEST(FramePacer, PacesOnlyRealTimeFramesOnADisplayWithoutVsync) {
    struct Case {
        bool onDisplay, vsync, fixed, paced;
    } cases[] = {
        {true, false, false, true}, // a window on a driver without vsync
        {true, true, false, false}, // vsync waits for the display already
        {true, false, true, false}, // --fixed-dt: frames as fast as they come
        {false, false, false, false}, // headless or offscreen: nobody watches in real time
        {false, false, true, false}, // headless --fixed-dt
    };
    for (const Case& c : cases)
        EXPECT_EQ(FramePacer::needed(c.onDisplay, c.vsync, c.fixed), c.paced)
            << "display " << c.onDisplay << " vsync " << c.vsync << " fixed " << c.fixed;
}

TEST(FramePacer, TheIntervalIsTheDisplaysRefreshOrSixtyWhenUnknown) {
    EXPECT_DOUBLE_EQ(FramePacer::intervalFor(144), 1.0 / 144);
    EXPECT_DOUBLE_EQ(FramePacer::intervalFor(60), 1.0 / 60);
    EXPECT_DOUBLE_EQ(FramePacer::intervalFor(0), 1.0 / 60);
    EXPECT_DOUBLE_EQ(FramePacer::intervalFor(-1), 1.0 / 60);
}

TEST(FramePacer, SleepsTheRestOfEachIntervalWithoutDriftOrBursts) {
    const double I = 0.010;
    FramePacer p(I);
    // The first frame is followed at once; from then on frames are due one interval apart.
    EXPECT_DOUBLE_EQ(p.sleepFor(100.000), 0.0);
    EXPECT_NEAR(p.sleepFor(100.002), 0.008, 1e-9); // a 2 ms frame sleeps the remaining 8 ms
    EXPECT_NEAR(p.sleepFor(100.011), 0.009, 1e-9); // due at 100.020, a whole interval after the last
    // A frame that ran 4 ms late is followed at once, and the next is due on the old beat (100.030 + 0.010).
    EXPECT_DOUBLE_EQ(p.sleepFor(100.034), 0.0);
    EXPECT_NEAR(p.sleepFor(100.036), 0.004, 1e-9);
    // A stall of several intervals is not made up: the count starts again from now.
    EXPECT_DOUBLE_EQ(p.sleepFor(100.500), 0.0);
    EXPECT_NEAR(p.sleepFor(100.501), 0.009, 1e-9);
    EXPECT_NEAR(p.sleepFor(100.519), 0.001, 1e-9);
}

TEST(FramePacer, TheFirstFramesTellWhetherVsyncWaits) {
    const double I = 1.0 / 60;
    struct Case {
        double frameTime;
        bool paced;
    } cases[] = {
        {I, false}, // frames at the display's rate: vsync waits
        {0.9 * I, false}, // a little fast (a clock's jitter, a 75 Hz display called 60)
        {0.3 * I, true}, // far faster than the display: presenting does not wait
        {0.001, true},
    };
    for (const Case& c : cases) {
        eng::VsyncCheck check(I, 60);
        int decided = 0, at = -1;
        double t = 10.0;
        for (int f = 0; f <= 100; ++f) {
            // Two slow frames among them (a scene load) change nothing.
            t += f == 3 || f == 4 ? 0.8 : c.frameTime;
            if (check.frameDone(t)) {
                ++decided;
                at = f;
            }
        }
        EXPECT_TRUE(check.finished());
        EXPECT_EQ(decided, c.paced ? 1 : 0) << c.frameTime;
        if (c.paced) {
            EXPECT_EQ(at, 60) << c.frameTime; // after 60 frames past the first, once
        }
    }
    // Nor do two quick frames among frames at the display's rate (the middle time, not the least).
    eng::VsyncCheck check(I, 60);
    double t = 10.0;
    bool paced = false;
    for (int f = 0; f <= 100; ++f) {
        t += f == 3 || f == 4 ? 0.001 : I;
        paced = check.frameDone(t) || paced;
    }
    EXPECT_TRUE(check.finished());
    EXPECT_FALSE(paced);
}

} // namespace
