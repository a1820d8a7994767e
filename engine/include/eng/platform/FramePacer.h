#pragma once
// Keeps a window's frame rate at the display's when presenting does not wait for the display
// (vsync off, or a driver without it, such as a virtual display): after each frame the loop
// sleeps until the next frame is due. A sleep, never a busy wait. Runs with a fixed frame time
// (headless, --fixed-dt) and offscreen renders are never paced: nobody watches them in real time.
#include <vector>

namespace eng {

class FramePacer {
public:
    // Whether a run needs pacing: frames shown on a display, in real time, without vsync.
    static bool needed(bool onDisplay, bool vsyncActive, bool fixedFrameTime) {
        return onDisplay && !vsyncActive && !fixedFrameTime;
    }
    // Seconds between frames at a refresh rate in hertz; 60 a second when it is unknown (0 or less).
    static double intervalFor(int refreshHz) { return 1.0 / (refreshHz > 0 ? refreshHz : 60); }

    explicit FramePacer(double interval) : interval_(interval) {}
    double interval() const { return interval_; }

    // Called when a frame is done, with the time now in seconds: how long to sleep before the next
    // frame starts. Frames are due one interval apart; a frame that ran late is followed at once,
    // and one that fell more than a whole interval behind starts the count again from now, so
    // a stall is never made up with a burst of frames.
    double sleepFor(double now);
    // sleepFor on the steady clock, then sleeps that long.
    void wait();

private:
    double interval_;
    double next_ = -1;
};

// Some drivers accept vsync and never wait for the display. Watching a window's first frames tells:
// when the middle (median) time of `frames` frames is under half the display's interval,
// presenting does not wait, and the frames need pacing after all. The median, so that a slow
// frame or two (the first scene load) do not hide it.
class VsyncCheck {
public:
    explicit VsyncCheck(double interval, int frames = 60) : interval_(interval), frames_(frames) {}
    // Called when a frame is done, with the time now in seconds. True once, in the frame where it
    // turns out that presenting does not wait.
    bool frameDone(double now);
    bool finished() const { return done_; }

private:
    double interval_;
    int frames_;
    double last_ = -1;
    std::vector<double> times_;
    bool done_ = false;
};

} // namespace eng
