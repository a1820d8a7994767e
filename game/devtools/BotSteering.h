#pragma once
// How the built-in player gets past obstacles. It watches every obstacle of the stage and learns
// the area each one sweeps (a hammer's head swings along the road, a mover slides across it, a bar
// spins). When one ahead is in the runner's lane it steers to a point beside the obstacles in view
// where no obstacle stands and that it can reach without running into one on the way, and keeps
// to that point while it still serves.
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace game {

class BotSteering {
public:
    static constexpr float kRunnerHalf = 0.3f; // half the runner's width
    static constexpr float kMargin = 0.2f; // kept between the runner and an obstacle

    struct Box {
        float minX, maxX, minZ, maxZ;
    };

    void clear();
    // The obstacle `id` is now at (x, z) and reaches `half` around that point.
    void observe(const void* id, float x, float z, float half);
    struct Range {
        float lo, hi; // degrees of yaw, positive to the right
    };
    // The yaws that take a runner at (x, z), drifting sideways at vx and running at `speed`
    // (units per second), past the nearest obstacle in its lane within `look` ahead, between the
    // limits of the road: one yaw while it still has to get beside it, a half range (away from
    // the obstacle, whatever it aims at) once it is there; nothing when the lane is free.
    std::optional<Range> dodgeYaw(float x, float vx, float z, float speed, float look, float left, float right);
    const Box* seen(const void* id) const;
    // Units per second the runner drifts sideways at full steer.
    void setMaxDrift(float unitsPerSecond) { maxDrift_ = unitsPerSecond; }

private:
    std::unordered_map<const void*, Box> seen_;
    const void* dodging_ = nullptr;
    float goal_ = 0; // the x it steers to past that one
    float maxDrift_ = 2.5f;
    // dodgeYaw's lists, kept between calls so that a frame allocates nothing.
    std::vector<std::pair<const void*, const Box*>> view_;
    std::vector<float> goals_;
};

} // namespace game
