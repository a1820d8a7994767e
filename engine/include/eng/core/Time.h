#pragma once
// Frame time of the running engine.
#include <cstdint>

namespace eng {

class Time {
public:
    // Scaled frame time: unscaled time x the time scale.
    static float delta();
    static float unscaledDelta();
    static float scale();
    static void setScale(float s);
    // Seconds since start, scaled and unscaled.
    static double now();
    static double unscaledNow();
    static uint64_t frameCount();
    // The physics step length.
    static float fixedDelta();
};

} // namespace eng
