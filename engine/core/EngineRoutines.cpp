// The engine's routines and delayed calls.
#include "eng/core/Engine.h"
#include "eng/core/Log.h"

#include <algorithm>

namespace eng {

// --- routines ------------------------------------------------------------------------------

bool Engine::routineMayRun(const RoutineEntry& r) const {
    Component* c = r.owner.get();
    // A routine ends for good when its owner dies, goes inactive or has an epoch other than the
    // one noted at the start.
    return c && c->epoch_ == r.epoch && c->gameObject().activeInHierarchy();
}

RoutineId Engine::startRoutine(Component& owner, Routine routine) {
    // The handle is owned here from now on, so each path below must destroy it or store it.
    Routine::Handle h = routine.release();
    if (!h) return 0;
    if (!owner.alive() || !owner.gameObject().activeInHierarchy()) {
        Log::warning("a routine was started on " + owner.typeName() + " of \"" + owner.gameObject().path() +
                     "\", whose object is inactive; it does not run");
        h.destroy();
        return 0;
    }
    RoutineId id = nextRoutineId_++;
    // Runs at once up to its first wait.
    h.resume();
    // A routine that finishes in its first stretch still returns a real id, though it is never
    // listed. 0 means it did not run.
    if (h.done()) {
        h.destroy();
        return id;
    }
    routines_.push_back({h, Ref<Component>(&owner), id, owner.epoch_});
    return id;
}

// The two passes of a frame don't mix: the late one ends only EndOfFrame waits, and the normal one
// all other kinds.
static bool waitOver(WaitState& w, uint64_t frame, float dt, float udt, bool endOfFrame) {
    switch (w.kind) {
    case WaitKind::None: return !endOfFrame;
    case WaitKind::EndOfFrame: return endOfFrame;
    case WaitKind::NextFrame: return !endOfFrame && frame > w.frame;
    case WaitKind::Seconds:
    case WaitKind::UnscaledSeconds:
        if (endOfFrame || frame <= w.frame) return false;
        // The frame in which the wait began doesn't count. A wait of 0.05 begun in frame 10 with
        // steps of 0.02 reaches 0.02, 0.04 and 0.06, and so ends in frame 13.
        w.elapsed += w.kind == WaitKind::Seconds ? dt : udt;
        return w.elapsed >= w.duration;
    case WaitKind::Until:
        if (endOfFrame) return false;
        // A missing condition counts as met.
        return !w.condition || w.condition();
    }
    return false;
}

void Engine::resumeRoutines(bool endOfFrame) {
    // The count is fixed first, so routines started during this pass aren't resumed in it.
    size_t n = routines_.size();
    bool finished = false;
    for (size_t i = 0; i < n; ++i) {
        RoutineEntry& r = routines_[i];
        if (!r.handle) {
            finished = true;
            continue;
        }
        if (!routineMayRun(r)) {
            r.handle.destroy();
            r.handle = {};
            finished = true;
            continue;
        }
        WaitState& w = r.handle.promise().wait;
        if (!waitOver(w, frame_, dt_, unscaledDt_, endOfFrame)) continue;
        // Reset before the resume, because the routine writes its next wait into the same place.
        w.kind = WaitKind::None;
        w.condition = nullptr;
        Routine::Handle h = r.handle;
        h.resume(); // may start more routines: routines_ can grow, so re-index below
        RoutineEntry& again = routines_[i];
        if (h.done()) {
            h.destroy();
            // The slot is only emptied, which keeps the indexes valid; the erase after the loop
            // removes it.
            again.handle = {};
            finished = true;
        }
    }
    if (finished)
        routines_.erase(
            std::remove_if(routines_.begin(), routines_.end(), [](const RoutineEntry& r) { return !r.handle; }),
            routines_.end());
}

void Engine::invokeLater(Component& owner, std::function<void()> fn, float delay) {
    if (!owner.alive() || !owner.gameObject().activeInHierarchy()) {
        Log::warning("a delayed call was scheduled on " + owner.typeName() + " of \"" + owner.gameObject().path() +
                     "\", whose object is inactive; it does not run");
        return;
    }
    // The current frame is noted so that even a delay of 0 waits for a later frame.
    delayed_.push_back({Ref<Component>(&owner), std::move(fn), delay, 0.0f, frame_, owner.epoch_});
}

void Engine::runDelayedCalls() {
    size_t n = delayed_.size();
    bool removed = false;
    for (size_t i = 0; i < n; ++i) {
        DelayedCall& d = delayed_[i];
        if (!d.fn) {
            removed = true;
            continue;
        }
        Component* c = d.owner.get();
        if (!c || c->epoch_ != d.epoch || !c->gameObject().activeInHierarchy()) {
            d.fn = nullptr;
            removed = true;
            continue;
        }
        if (frame_ <= d.frame) continue;
        // Scaled time, so delays stand still while the game is paused. A delay of 0.03 set in
        // frame 5 with steps of 0.02 has 0.02 in frame 6 and runs in frame 7 at 0.04.
        d.elapsed += dt_;
        if (d.elapsed < d.delay) continue;
        // Moved out before the call, since the function may schedule more calls and move the list,
        // which would leave d dangling.
        auto fn = std::move(d.fn);
        // A moved-from function isn't sure to be empty, and an empty one is what marks the entry
        // for removal.
        delayed_[i].fn = nullptr;
        removed = true;
        fn();
    }
    if (removed)
        delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(), [](const DelayedCall& d) { return !d.fn; }),
                       delayed_.end());
}

} // namespace eng
