#pragma once
// Input for headless runs and tests: platform events queued for given frame numbers
// (Engine::frameCount() of the frame that applies them, counting from 1).
//   input.script().tap(10, {270, 480});
//   input.script().drag(20, 30, {100, 500}, {400, 500});
//   input.script().key(40, "Escape");
#include "eng/core/Math.h"
#include "eng/platform/PlatformEvent.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace eng {

class ScriptedInput {
public:
    void at(uint64_t frame, PlatformEvent e);
    // Left mouse press at a pixel position, released `holdFrames` later (0: in the same frame).
    void tap(uint64_t frame, Vec2 pixels, int holdFrames = 1);
    // Left mouse press at `from` in `startFrame`, moving evenly, released at `to` in `endFrame`.
    void drag(uint64_t startFrame, uint64_t endFrame, Vec2 from, Vec2 to);
    // Key down in `frame`, up `holdFrames` later.
    void key(uint64_t frame, const std::string& name, int holdFrames = 1);

    // Moves the events of `frame` to the end of `out`. Events left for earlier frames are dropped
    // with a warning (they were queued too late).
    void take(uint64_t frame, std::vector<PlatformEvent>& out);
    bool empty() const { return queue_.empty(); }
    void clear() { queue_.clear(); }

private:
    std::map<uint64_t, std::vector<PlatformEvent>> queue_;
};

} // namespace eng
