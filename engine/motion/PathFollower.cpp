/*
 * Moves an object along a spline at followSpeed, measured in distance along the path. The first
 * frame only places it at the start; later frames advance it until the end is reached.
 */
#include "eng/motion/PathFollower.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/core/Reflection.h"

#include <algorithm>

namespace eng {

RS_COMPONENT(PathFollower) {
    t.field("spline", &PathFollower::spline);
    t.field("followSpeed", &PathFollower::followSpeed);
    t.method("restart", &PathFollower::restart);
}

float PathFollower::progress() const {
    SplinePath* s = spline.get();
    if (!s) return 0.0f;
    float len = s->length();
    // A path of no length has no fraction, so it counts as done once the object was placed.
    return len > 0 ? std::clamp(distance_ / len, 0.0f, 1.0f) : (placed_ ? 1.0f : 0.0f);
}

void PathFollower::restart() {
    distance_ = 0;
    cursor_ = 0;
    placed_ = false;
    finished_ = false;
}

void PathFollower::place(SplinePath& s) { transform().setPosition(s.pointAtDistance(distance_, cursor_)); }

void PathFollower::onFrame() {
    SplinePath* s = spline.get();
    if (!s) {
        if (!warned_) {
            warned_ = true;
            Log::warning("PathFollower on \"" + gameObject().path() + "\" has no spline to follow");
        }
        return;
    }
    // Swapping the spline for another starts again from its beginning.
    if (!(progressOn_ == s)) {
        progressOn_ = Ref<SplinePath>(s);
        restart();
    }
    if (!placed_) {
        placed_ = true;
        place(*s);
        finished_ = s->length() <= 0;
        return;
    }
    float len = s->length();
    if (finished_ && distance_ >= len) return; // a path made longer later lets it carry on
    // The length is read anew each frame since the path may change; a negative speed stops at the
    // start.
    distance_ = std::clamp(distance_ + followSpeed * Engine::get().deltaTime(), 0.0f, len);
    if (distance_ >= len) finished_ = true;
    place(*s);
}

} // namespace eng
