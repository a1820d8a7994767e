/*
 * Plays back input events planned ahead for given frames. The tap, drag and key helpers break a
 * gesture into single events and queue them through at(), and take() hands over those of the
 * current frame. Frames must be taken in rising order, without gaps where events wait.
 */
#include "eng/input/ScriptedInput.h"

#include "eng/core/Log.h"

namespace eng {

void ScriptedInput::at(uint64_t frame, PlatformEvent e) { queue_[frame].push_back(std::move(e)); }

void ScriptedInput::tap(uint64_t frame, Vec2 p, int holdFrames) {
    at(frame, PlatformEvent::mouseDown(1, p.x, p.y));
    // A hold of 0 or less puts the release in the same frame, after the press. Without the limit a
    // negative hold would wrap to a huge unsigned number.
    at(frame + static_cast<uint64_t>(holdFrames < 0 ? 0 : holdFrames), PlatformEvent::mouseUp(1, p.x, p.y));
}

void ScriptedInput::drag(uint64_t startFrame, uint64_t endFrame, Vec2 from, Vec2 to) {
    if (endFrame < startFrame) endFrame = startFrame;
    at(startFrame, PlatformEvent::mouseDown(1, from.x, from.y));
    uint64_t span = endFrame - startFrame;
    // Frames 10 to 14 give moves at 11, 12 and 13 with t = 0.25, 0.5 and 0.75. With equal frames
    // the loop is skipped, so span is not divided by while 0.
    for (uint64_t f = startFrame + 1; f < endFrame; ++f) {
        float t = static_cast<float>(f - startFrame) / static_cast<float>(span);
        at(f, PlatformEvent::mouseMove(lerpf(from.x, to.x, t), lerpf(from.y, to.y, t)));
    }
    at(endFrame, PlatformEvent::mouseUp(1, to.x, to.y));
}

void ScriptedInput::key(uint64_t frame, const std::string& name, int holdFrames) {
    at(frame, PlatformEvent::keyDown(name));
    at(frame + static_cast<uint64_t>(holdFrames < 0 ? 0 : holdFrames), PlatformEvent::keyUp(name));
}

void ScriptedInput::take(uint64_t frame, std::vector<PlatformEvent>& out) {
    // Relies on the queue being ordered by frame: the loop stops at the first later one.
    while (!queue_.empty() && queue_.begin()->first <= frame) {
        auto it = queue_.begin();
        if (it->first < frame) {
            Log::warning("scripted input for frame " + std::to_string(it->first) +
                         " was queued after that frame ran (now " + std::to_string(frame) + "); " +
                         std::to_string(it->second.size()) + " events dropped");
        } else {
            for (PlatformEvent& e : it->second) out.push_back(std::move(e));
        }
        queue_.erase(it);
    }
}

} // namespace eng
