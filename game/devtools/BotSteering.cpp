#include "game/devtools/BotSteering.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {
constexpr float kMaxYaw = 25.0f; // the steepest the bot steers, degrees
constexpr float kYawPerUnit = 60.0f; // how hard it steers towards the point it wants, per unit off
constexpr float kKeep = 0.5f; // extra lane width of the obstacle being passed (no turning back)
constexpr float kGroup = 6.0f; // how far past the threat another obstacle is passed with it
constexpr float kTurnSeconds = 0.2f; // to turn the aim to full steer before the drift is full
} // namespace

void BotSteering::clear() {
    seen_.clear();
    dodging_ = nullptr;
    goal_ = 0;
}

void BotSteering::observe(const void* id, float x, float z, float half) {
    Box now{x - half, x + half, z - half, z + half};
    auto [it, fresh] = seen_.try_emplace(id, now);
    if (fresh) return;
    Box& b = it->second;
    b.minX = std::min(b.minX, now.minX);
    b.maxX = std::max(b.maxX, now.maxX);
    b.minZ = std::min(b.minZ, now.minZ);
    b.maxZ = std::max(b.maxZ, now.maxZ);
}

const BotSteering::Box* BotSteering::seen(const void* id) const {
    auto it = seen_.find(id);
    return it == seen_.end() ? nullptr : &it->second;
}

std::optional<BotSteering::Range> BotSteering::dodgeYaw(float x, float vx, float z, float speed, float look, float left,
                                                        float right) {
    // The obstacles not behind the runner.
    auto& view = view_;
    view.clear();
    for (auto& [id, b] : seen_)
        if (b.maxZ >= z - kRunnerHalf) view.push_back({id, &b});
    // The threat: the nearest one in the lane, from where the runner is to where its drift takes it.
    const void* threat = nullptr;
    float threatDz = 1e9f;
    for (auto [id, b] : view) {
        if (b->minZ - z > look) continue; // not noticed yet
        float reach = kRunnerHalf + kMargin + (id == dodging_ ? kKeep : 0.0f);
        float t = speed > 0 ? std::max(0.0f, b->minZ - z) / speed : 0.0f;
        float then = std::clamp(x + vx * t, left, right);
        if (std::max(x, then) + reach <= b->minX || std::min(x, then) - reach >= b->maxX) continue;
        if (b->minZ - z < threatDz) {
            threatDz = b->minZ - z;
            threat = id;
        }
    }
    if (!threat) {
        dodging_ = nullptr;
        return std::nullopt;
    }
    // Those met around the same time as the threat are passed together (seen with it, however far
    // ahead the runner looks); later ones wait.
    const float groupEnd = seen_.at(threat).maxZ + kGroup;
    view.erase(std::remove_if(view.begin(), view.end(), [&](auto& v) { return v.second->minZ > groupEnd; }),
               view.end());
    // Where to go: beside one of the obstacles in view, on the road, and judged by whether the
    // runner can stand there (no obstacle in view covers it) and get there (on the way at full
    // drift it is beside every obstacle it meets).
    const float reach = kRunnerHalf + kMargin;
    auto standsIn = [&](float gx) {
        for (auto [id, b] : view)
            if (gx + reach > b->minX && gx - reach < b->maxX) return true;
        return false;
    };
    auto crosses = [&](float gx) {
        for (auto [id, b] : view) {
            float t = speed > 0 ? std::max(0.0f, b->minZ - z) / speed : 0.0f;
            float step = maxDrift_ * std::max(0.0f, t - kTurnSeconds);
            float at = gx > x ? std::min(gx, x + step) : std::max(gx, x - step);
            if (at + kRunnerHalf > b->minX && at - kRunnerHalf < b->maxX) return true;
        }
        return false;
    };
    auto& goals = goals_;
    goals.clear();
    for (auto [id, b] : view) {
        goals.push_back(b->minX - reach - 0.1f);
        goals.push_back(b->maxX + reach + 0.1f);
    }
    float best = 0, bestScore = 1e9f;
    for (float gx : goals) {
        if (gx < left || gx > right) continue;
        float score = std::fabs(gx - x);
        if (standsIn(gx)) score += 100;
        if (crosses(gx)) score += 10;
        if (dodging_ == threat && std::fabs(gx - goal_) < 0.05f) score -= 0.5f; // no changing its mind
        if (score < bestScore) {
            bestScore = score;
            best = gx;
        }
    }
    if (bestScore >= 1e9f) best = (x - left) > (right - x) ? left : right; // nothing fits: the roomier side
    dodging_ = threat;
    goal_ = best;
    // Short of the point: steer to it. Past it on the free side: anything but back towards it.
    float yaw = std::clamp((best - x) * kYawPerUnit, -kMaxYaw, kMaxYaw);
    const float ox = (seen_.at(threat).minX + seen_.at(threat).maxX) * 0.5f;
    const bool beyond = best > ox ? x >= best : x <= best;
    if (beyond) return best > ox ? Range{0.0f, kMaxYaw} : Range{-kMaxYaw, 0.0f};
    return Range{yaw, yaw};
}

} // namespace game
