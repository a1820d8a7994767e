#include "eng/platform/FramePacer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace eng {

double FramePacer::sleepFor(double now) {
    double due = next_ < 0 ? now : next_;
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

} // namespace eng
