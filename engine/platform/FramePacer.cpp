/*
 * Spaces frames evenly by sleeping until each one is due, and judges from measured frame times
 * whether the display's own sync is really holding the loop back.
 */
#include "eng/platform/FramePacer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace eng {

double FramePacer::sleepFor(double now) {
    double due = next_ < 0 ? now : next_;
    // With a 10 ms interval and a frame due at 100, arriving at 105 returns 0 and keeps 110 as the
    // next, catching up; arriving at 125 restarts the beat from there, so a long stall causes no
    // burst of frames.
    if (now > due + interval_) due = now;
    next_ = due + interval_;
    return std::max(0.0, due - now);
}

void FramePacer::wait() {
    using Clock = std::chrono::steady_clock;
    double now = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    double s = sleepFor(now);
    if (s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

bool VsyncCheck::frameDone(double now) {
    if (done_) return false;
    if (last_ >= 0) times_.push_back(now - last_);
    last_ = now;
    if (static_cast<int>(times_.size()) < frames_) return false;
    done_ = true;
    // The median ignores a few slow or fast frames. At an interval of 16 ms, a median of 2 ms is
    // below 8, so the answer is true: nothing is waiting.
    std::nth_element(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(times_.size() / 2), times_.end());
    return times_[times_.size() / 2] < 0.5 * interval_;
}

} // namespace eng
