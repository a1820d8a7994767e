// The crowd's neighbour search over its grid of agents: each agent gets the nearest others within
// its range (ties by slot), as a look at every other agent finds them, however the crowd is
// spread and wherever in their cells the agents stand.
#include "engine/nav/NavWorldImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace {

struct Spread {
    const char* name;
    int agents;
    float width, length;
    float snap; // > 0: places rounded to this step (agents on cell sides and corners, equal distances)
};

TEST(NavNeighbours, TheGridFindsTheNearestWithinRangeAsAFullSearchDoes) {
    eng::NavCrowdSettings settings;
    settings.maxAgents = 600;
    eng::NavWorld::Impl world(settings);
    std::mt19937 rng(11);
    for (const Spread& s : {Spread{"a dense running crowd", 500, 3.6f, 25.0f, 0.0f},
                            Spread{"a loose crowd", 200, 8.0f, 90.0f, 0.0f},
                            Spread{"places on cell sides", 300, 4.0f, 12.0f, 0.25f}}) {
        std::uniform_real_distribution<float> across(-s.width / 2, s.width / 2), along(0.0f, s.length);
        world.active.clear();
        world.maxAgentRadius = 0.0f;
        for (int i = 0; i < s.agents; ++i) {
            auto& a = world.agents[i];
            a.used = true;
            a.params.radius = i % 3 == 0 ? 0.3f : 0.2f;
            a.params.height = 1.8f;
            a.pos = eng::Vec3(across(rng), i % 7 == 0 ? 2.5f : 0.0f, along(rng)); // a few on a ledge above
            if (s.snap > 0) {
                a.pos.x = std::round(a.pos.x / s.snap) * s.snap;
                a.pos.z = std::round(a.pos.z / s.snap) * s.snap;
            }
            world.active.push_back(i);
            world.maxAgentRadius = std::max(world.maxAgentRadius, a.params.radius);
        }
        world.grid.build(world.active, world.agents, eng::nav::kGridCell);
        for (int i : world.active) {
            auto& a = world.agents[i];
            world.findNeighbours(a, i);
            const float range = a.params.radius * world.settings.neighbourRangeRadii;
            std::vector<std::pair<float, int>> all;
            for (int j : world.active) {
                const auto& b = world.agents[j];
                if (j == i || std::fabs(b.pos.y - a.pos.y) >= (a.params.height + b.params.height) * 0.5f) continue;
                const float dx = b.pos.x - a.pos.x, dz = b.pos.z - a.pos.z, reach = range + b.params.radius;
                if (dx * dx + dz * dz <= reach * reach) all.emplace_back(dx * dx + dz * dz, j);
            }
            std::sort(all.begin(), all.end());
            all.resize(std::min(all.size(), static_cast<size_t>(world.settings.maxNeighbours)));
            std::vector<int> want, got(a.neis, a.neis + a.nneis);
            for (const auto& [d2, j] : all) want.push_back(j);
            ASSERT_EQ(got, want) << s.name << ", agent " << i;
        }
    }
}

} // namespace
