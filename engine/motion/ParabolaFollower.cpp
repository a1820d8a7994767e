/*
 * Moves an object at constant speed along a curve through three rig points. startFlight() copies
 * the points and builds a table of distance travelled at kSamples even parameter steps. onFrame()
 * then adds to the distance and turns it back into a curve parameter through that table. Moving
 * the rig in flight has no effect until the next start.
 */
#include "eng/motion/ParabolaFollower.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/core/Reflection.h"
#include "eng/motion/ParabolaRig.h"

#include <algorithm>
#include <string>

namespace eng {

RS_COMPONENT(ParabolaFollower) {
    t.field("rigRoot", &ParabolaFollower::rigRoot);
    t.field("speed", &ParabolaFollower::speed);
    t.field("autoStart", &ParabolaFollower::autoStart);
}

Vec3 ParabolaFollower::curvePoint(const Vec3& a, const Vec3& b, const Vec3& c, float u) {
    // Lagrange form on the nodes 0, 1/2, 1.
    return a * ((1 - u) * (1 - 2 * u)) + b * (4 * u * (1 - u)) + c * (u * (2 * u - 1));
}

bool ParabolaFollower::startFlight() {
    GameObject* root = rigRoot.get();
    if (!root) {
        Log::error("ParabolaFollower on \"" + gameObject().path() + "\": no rig root to fly along");
        return false;
    }
    std::string error;
    std::array<Vec3, 3> pts;
    if (!ParabolaRig(*root).read(pts, &error)) {
        Log::error("ParabolaFollower on \"" + gameObject().path() + "\": " + error);
        return false;
    }
    // Written as a negation so that NaN is refused too. A failed start returns before any flight
    // state is touched, so a flight under way goes on.
    if (!(speed > 0)) {
        Log::error("ParabolaFollower on \"" + gameObject().path() + "\": speed must be above 0, it is " +
                   std::to_string(speed));
        return false;
    }
    points_ = pts;
    table_[0] = 0;
    Vec3 prev = points_[0];
    for (int i = 1; i <= kSamples; ++i) {
        Vec3 p = curvePoint(points_[0], points_[1], points_[2], static_cast<float>(i) / kSamples);
        table_[static_cast<size_t>(i)] = table_[static_cast<size_t>(i - 1)] + glm::length(p - prev);
        prev = p;
    }
    length_ = table_[kSamples];
    travelled_ = 0;
    cursor_ = 0;
    flying_ = true;
    finished_ = false;
    if (enabled()) transform().setPosition(points_[0]);
    return true;
}

Vec3 ParabolaFollower::pointAtDistance(float d) {
    if (d >= length_) return points_[2];
    if (d <= 0) return points_[0];
    while (cursor_ < kSamples - 1 && table_[static_cast<size_t>(cursor_ + 1)] <= d) ++cursor_;
    while (cursor_ > 0 && table_[static_cast<size_t>(cursor_)] > d) --cursor_;
    float a = table_[static_cast<size_t>(cursor_)], b = table_[static_cast<size_t>(cursor_ + 1)];
    // With table values 3 and 4 and d = 3.25, f is 0.25 and u lies a quarter into this step. Equal
    // values would divide by zero, so f is 0 then.
    float f = b > a ? (d - a) / (b - a) : 0.0f;
    float u = (static_cast<float>(cursor_) + f) / kSamples;
    return curvePoint(points_[0], points_[1], points_[2], u);
}

void ParabolaFollower::onFirstFrame() {
    if (autoStart) startFlight();
}

void ParabolaFollower::onFrame() {
    if (!flying_) return;
    travelled_ += speed * Engine::get().deltaTime();
    if (travelled_ >= length_) {
        // Cutting off the overshoot makes the last frame land exactly on the end point.
        travelled_ = length_;
        flying_ = false;
        finished_ = true;
    }
    transform().setPosition(pointAtDistance(travelled_));
}

} // namespace eng
