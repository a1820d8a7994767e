/*
 * Exercises the navigation world directly, without engine or scene: a test builds a mesh from
 * plain geometry, adds agents and obstacles, steps the world by a fixed time and checks positions,
 * velocities, paths and logged errors. Changes to agents and obstacles are followed by an update
 * before their effect on movement or paths is checked. Most cases run on one flat track along Z,
 * so sideways movement in x shows directly whether an agent took a detour. Limits are worked out
 * from obstacle size and an agent radius of 0.3, with slack for the mesh cells.
 */
#include "eng/nav/NavWorld.h"

#include "eng/core/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace eng;

namespace {

// A fixed step keeps runs repeatable: the tests that compare two worlds bit for bit rely on the
// same number of equal steps.
constexpr float kDt = 1.0f / 60.0f;

// Ground of a track: a slab 16 wide whose top is at y = 0, running from z = 0 to z = length.
NavGeometry trackGeometry(float length) {
    NavGeometry g;
    // The second vector holds half sizes: a length of 40 gives centre z 20 and half size 20, so z
    // runs from 0 to 40.
    g.addBox(Vec3(0.0f, -0.5f, length * 0.5f), Vec3(8.0f, 0.5f, length * 0.5f));
    return g;
}

struct Track : ::testing::Test {
    NavWorld world;
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world.build(trackGeometry(40.0f), NavBuildSettings{}, &error)) << error;
    }
    void run(float seconds) {
        // Rounding matters, since the float quotient may land just under a whole number and a
        // plain cast would drop a step. Half a second gives 30 updates.
        for (int i = 0; i < static_cast<int>(std::lround(seconds / kDt)); ++i) world.update(kDt);
    }
};

// Height is left out because the mesh may lie a little off the true ground; tests that care about
// y check it separately.
float distXZ(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// A wall across the track at z = 30 that leaves a gap on the right (x > 4). The start (z < 19)
// lies in another tile than the wall.
NavObstacleParams wallWithGap() {
    NavObstacleParams p;
    // Half size 6 around x = -2 covers x -8 to 4, and z 29.5 to 30.5, leaving 4 m of the track
    // open on the right.
    p.volume = NavVolume::box(Vec3(-2.0f, 1.0f, 30.0f), Vec3(6.0f, 1.0f, 0.5f));
    return p;
}

} // namespace

TEST_F(Track, AgentWalksAroundObstacleAndStraightOnceItIsDisabled) {
    const NavObstacleId wall = world.addObstacle(wallWithGap());
    const NavAgentId agent = world.addAgent(Vec3(0, 0, 12));
    world.setDestination(agent, Vec3(0, 0, 38));
    float crossingX = 0.0f;
    for (int i = 0; i < 20 * 60 && !world.agentArrived(agent); ++i) {
        const float zBefore = world.agentPosition(agent).z;
        world.update(kDt);
        const Vec3 p = world.agentPosition(agent);
        // Only the update that carries the agent over z = 30 records x, which tells the gap from
        // the straight way.
        if (zBefore < 30.0f && p.z >= 30.0f) crossingX = p.x;
        // Never inside the wall grown by the agent radius.
        EXPECT_FALSE(std::fabs(p.z - 30.0f) < 0.5f + 0.25f && p.x < 4.0f + 0.25f) << "at " << p.x << ", " << p.z;
    }
    EXPECT_TRUE(world.agentArrived(agent));
    EXPECT_LT(distXZ(world.agentPosition(agent), Vec3(0, 0, 38)), 0.1f);
    EXPECT_GT(crossingX, 4.0f);

    // Back to the start and off to the gap again; a second later the wall is disabled: one
    // update later the way is open, and the agent turns to go straight through.
    world.warpAgent(agent, Vec3(0, 0, 12));
    // The warp keeps the destination: it is not set again, and the agent is expected to be on its
    // way to the gap after a second.
    run(1.0f);
    EXPECT_GT(world.agentPosition(agent).x, 0.5f);
    EXPECT_LT(world.agentPosition(agent).z, 19.0f); // still in the first tile
    world.setObstacleEnabled(wall, false);
    world.update(kDt);
    std::vector<Vec3> corners;
    ASSERT_TRUE(world.findPath(Vec3(0, 0, 12), Vec3(0, 0, 38), corners));
    EXPECT_EQ(corners.size(), 2u);
    // The start value is chosen to fail: if the agent does not cross, 100 breaks the check for
    // under 2, as 0 would have broken the earlier one for over 4.
    crossingX = 100.0f;
    for (int i = 0; i < 20 * 60 && !world.agentArrived(agent); ++i) {
        const float zBefore = world.agentPosition(agent).z;
        world.update(kDt);
        if (zBefore < 30.0f && world.agentPosition(agent).z >= 30.0f) crossingX = world.agentPosition(agent).x;
    }
    EXPECT_TRUE(world.agentArrived(agent));
    EXPECT_LT(crossingX, 2.0f);
}

TEST_F(Track, WallEnabledMidWayTurnsTheAgentToTheGap) {
    const NavObstacleId wall = world.addObstacle(wallWithGap());
    world.setObstacleEnabled(wall, false);
    const NavAgentId agent = world.addAgent(Vec3(0, 0, 12));
    world.setDestination(agent, Vec3(0, 0, 38));
    run(0.5f);
    // After half a second the agent is still well short of the wall, so it has planned the
    // straight way but has room to turn.
    world.setObstacleEnabled(wall, true);
    float crossingX = 0.0f;
    // The loop does not end on arrival, so the agent must also still count as arrived when the 15
    // seconds are over.
    for (int i = 0; i < 15 * 60; ++i) {
        const float zBefore = world.agentPosition(agent).z;
        world.update(kDt);
        if (zBefore < 30.0f && world.agentPosition(agent).z >= 30.0f) crossingX = world.agentPosition(agent).x;
    }
    EXPECT_TRUE(world.agentArrived(agent));
    EXPECT_LT(distXZ(world.agentPosition(agent), Vec3(0, 0, 38)), 0.1f);
    EXPECT_GT(crossingX, 4.0f);
}

// Cylinders in the middle of the way, carved into the mesh or only avoided by the steering.
class CylinderObstacle : public Track, public ::testing::WithParamInterface<bool> {};

TEST_P(CylinderObstacle, AgentKeepsItsRadiusClear) {
    NavObstacleParams p;
    p.volume = NavVolume::cylinder(Vec3(0, 1, 20), 1.5f, 2.0f);
    p.carve = GetParam();
    world.addObstacle(p);
    // Starting 5 cm off the middle line makes one way round the cylinder slightly shorter than the
    // other.
    const NavAgentId agent = world.addAgent(Vec3(0.05f, 0, 10));
    world.setDestination(agent, Vec3(0, 0, 30));
    float closest = 100.0f;
    for (int i = 0; i < 20 * 60; ++i) {
        world.update(kDt);
        closest = std::min(closest, distXZ(world.agentPosition(agent), Vec3(0, 0, 20)));
    }
    EXPECT_TRUE(world.agentArrived(agent));
    EXPECT_LT(distXZ(world.agentPosition(agent), Vec3(0, 0, 30)), 0.1f);
    // Carved or merely avoided, the same limit holds: 1.5 + 0.3 - 0.05 = 1.75 between the centres.
    EXPECT_GT(closest, 1.5f + 0.3f - 0.05f);
}

INSTANTIATE_TEST_SUITE_P(CarvedOrAvoided, CylinderObstacle, ::testing::Bool());

TEST_F(Track, DisabledAgentStaysPutAndEnablingSnapsToTheMesh) {
    // Off the side of the track and in the air.
    const NavAgentId agent = world.addAgent(Vec3(10.0f, 2.0f, 12.0f));
    // Disabling comes before the first update, so the agent keeps the place it was added at, off
    // the mesh, and is not snapped yet.
    world.setAgentEnabled(agent, false);
    world.setDestination(agent, Vec3(0, 0, 30));
    run(1.0f);
    EXPECT_EQ(world.agentPosition(agent), Vec3(10.0f, 2.0f, 12.0f));
    EXPECT_EQ(world.agentVelocity(agent), Vec3(0.0f));

    world.setAgentEnabled(agent, true);
    // Without a destination the next update does nothing but the snap, so the position checked
    // below holds no walking.
    world.clearDestination(agent);
    world.update(kDt);
    const Vec3 p = world.agentPosition(agent);
    EXPECT_TRUE(world.agentOnMesh(agent));
    // The track edge less the agent radius, on the ground, level with where it stood.
    EXPECT_NEAR(p.x, 8.0f - 0.3f, 0.35f);
    EXPECT_NEAR(p.y, 0.0f, 0.2f);
    EXPECT_NEAR(p.z, 12.0f, 0.3f);

    // Frozen mid-walk: disabling stops it where it is, other agents pass through its place.
    world.setDestination(agent, Vec3(0, 0, 30));
    run(1.0f);
    world.setAgentEnabled(agent, false);
    const Vec3 frozen = world.agentPosition(agent);
    // The second agent starts 3 m behind the frozen one and heads 3 m past it on the same line, so
    // it must go through that place. The frozen position is compared exactly, as even a small push
    // would be wrong.
    const NavAgentId other = world.addAgent(frozen + Vec3(0, 0, -3));
    world.setDestination(other, frozen + Vec3(0, 0, 3));
    run(3.0f);
    EXPECT_EQ(world.agentPosition(agent), frozen);
    EXPECT_GT(world.agentPosition(other).z, frozen.z + 2.5f);
}

struct StopCase {
    float stoppingDistance;
};
class StoppingDistance : public Track, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StoppingDistance, AgentStopsWithinItOfTheDestination) {
    NavAgentParams params;
    params.stoppingDistance = GetParam().stoppingDistance;
    const NavAgentId agent = world.addAgent(Vec3(0, 0, 5), params);
    world.setDestination(agent, Vec3(1, 0, 25));
    // The way is about 20 m long and ten seconds leave time to stop. For a stopping distance of
    // 1.5 the accepted range is 1.2 to 1.55; for 0 the lower limit is negative and has no effect.
    run(10.0f);
    const float d = distXZ(world.agentPosition(agent), Vec3(1, 0, 25));
    EXPECT_TRUE(world.agentArrived(agent));
    EXPECT_LE(d, params.stoppingDistance + 0.05f);
    EXPECT_GE(d, params.stoppingDistance - 0.3f);
    EXPECT_LT(glm::length(world.agentVelocity(agent)), 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Distances, StoppingDistance,
                         ::testing::Values(StopCase{0.0f}, StopCase{1.5f}, StopCase{4.0f}));

// The yaw is in degrees, 0 facing +Z and 180 facing -Z, and must match the direction from fromZ to
// toZ.
struct SpeedCase {
    float speed;
    float fromZ, toZ;
    float yaw;
};
class Speed : public Track, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(Speed, DistancePerSecondMatchesTheSpeedAndTheAgentFacesItsMotion) {
    const SpeedCase c = GetParam();
    NavAgentParams params;
    params.speed = c.speed;
    params.acceleration = 50.0f;
    const NavAgentId agent = world.addAgent(Vec3(0, 0, c.fromZ), params);
    world.setDestination(agent, Vec3(0, 0, c.toZ));
    // With acceleration 50 even speed 6 is reached in 0.12 s, so this second absorbs the start.
    // The next two are at steady speed, and 18 m in total stays clear of braking before the goal.
    run(1.0f);
    const Vec3 a = world.agentPosition(agent);
    run(2.0f);
    const Vec3 b = world.agentPosition(agent);
    EXPECT_NEAR(distXZ(a, b) / 2.0f, c.speed, 0.02f * c.speed);
    // The difference is wrapped, not the angles, so that -180 and 180 count as the same heading.
    EXPECT_NEAR(std::fabs(wrapAngle(world.agentYaw(agent) - c.yaw)), 0.0f, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Speeds, Speed,
                         ::testing::Values(SpeedCase{2.0f, 5.0f, 35.0f, 0.0f}, SpeedCase{6.0f, 38.0f, 2.0f, 180.0f}));

TEST_F(Track, AccelerationLimitsHowFastSpeedBuildsUp) {
    NavAgentParams params;
    params.speed = 6.0f;
    params.acceleration = 3.0f;
    const NavAgentId agent = world.addAgent(Vec3(0, 0, 2), params);
    world.setDestination(agent, Vec3(0, 0, 38));
    // One second at 3 m/s² gives 3 m/s, half the top speed of 6, so it is the acceleration and not
    // the speed limit that is measured.
    run(1.0f);
    EXPECT_NEAR(glm::length(world.agentVelocity(agent)), 3.0f, 0.15f);
    // Half a t squared, give or take the first step spent on planning.
    EXPECT_NEAR(world.agentPosition(agent).z - 2.0f, 1.5f, 0.15f);
}

TEST_F(Track, OwnObstacleNeverBlocksItsAgent) {
    // A figure standing inside its own obstacle walks straight out; a stranger goes round it.
    NavObstacleParams p;
    p.volume = NavVolume::cylinder(Vec3(0, 1, 20), 1.5f, 2.0f);
    // The equal owner number on the obstacle and in the agent's parameters is what ties the two
    // together.
    p.owner = 7;
    world.addObstacle(p);
    NavAgentParams own;
    own.owner = 7;
    const NavAgentId figure = world.addAgent(Vec3(0, 0, 20), own);
    // Even with no destination the figure must not be pushed out of the obstacle it stands in.
    run(0.5f);
    EXPECT_LT(distXZ(world.agentPosition(figure), Vec3(0, 0, 20)), 0.01f);
    world.setDestination(figure, Vec3(0, 0, 35));
    float maxAbsX = 0.0f;
    for (int i = 0; i < 8 * 60; ++i) {
        world.update(kDt);
        maxAbsX = std::max(maxAbsX, std::fabs(world.agentPosition(figure).x));
    }
    EXPECT_TRUE(world.agentArrived(figure));
    EXPECT_LT(maxAbsX, 0.05f);

    // This agent is given no owner, so the same cylinder blocks it. The figure rests at z = 35,
    // beyond the goal at 30, and is not in its way.
    const NavAgentId stranger = world.addAgent(Vec3(0.05f, 0, 8));
    world.setDestination(stranger, Vec3(0, 0, 30));
    float closest = 100.0f;
    for (int i = 0; i < 15 * 60; ++i) {
        world.update(kDt);
        closest = std::min(closest, distXZ(world.agentPosition(stranger), Vec3(0, 0, 20)));
    }
    EXPECT_TRUE(world.agentArrived(stranger));
    EXPECT_GT(closest, 1.5f + 0.3f - 0.05f);
}

TEST(NavCrowd, ChasingAMovingTargetKeepsApartComesToRestAndIsDeterministic) {
    // Both worlds get the same calls in the same order, which the exact comparison of positions
    // depends on.
    auto simulate = [](NavWorld& w, std::vector<NavAgentId>& ids) {
        std::string error;
        EXPECT_TRUE(w.build(trackGeometry(120.0f), NavBuildSettings{}, &error)) << error;
        for (int k = 0; k < 6; ++k) {
            NavObstacleParams p;
            // The cylinders alternate sides, from (-3, 30) for k = 0 to (3, 90) for k = 5. Numbers
            // 0 and 3 are left to the steering, the others are carved.
            p.volume = NavVolume::cylinder(Vec3(k % 2 ? 3.0f : -3.0f, 1, 30.0f + 12.0f * k), 0.8f, 2.0f);
            p.carve = k % 3 != 0;
            w.addObstacle(p);
        }
        for (int i = 0; i < 80; ++i) {
            NavAgentParams params;
            params.speed = 5.0f;
            params.stoppingDistance = 1.0f;
            // Five rows of 16 with 0.8 between neighbours: agent 17 is in column 1 of row 1, at x
            // = -5.2, z = 4.8.
            ids.push_back(w.addAgent(Vec3(-6.0f + 0.8f * (i % 16), 0, 4.0f + 0.8f * (i / 16)), params));
        }
        for (int f = 0; f < 26 * 60; ++f) {
            // The target moves at 4 m/s, slower than the agents' 5, so they can catch up. It
            // reaches z = 100 after 20 of the 26 seconds.
            const Vec3 target(0, 0, std::min(20.0f + 4.0f * f * kDt, 100.0f));
            for (NavAgentId id : ids) w.setDestination(id, target);
            w.update(kDt);
        }
    };
    NavWorld a, b;
    std::vector<NavAgentId> ia, ib;
    simulate(a, ia);
    simulate(b, ib);
    // The target stopped six seconds ago: the crowd stands around it, nobody pushing or overlapping.
    float minGap = 100.0f, farthest = 0.0f, speeds = 0.0f;
    for (size_t i = 0; i < ia.size(); ++i) {
        const Vec3 p = a.agentPosition(ia[i]);
        EXPECT_EQ(p, b.agentPosition(ib[i])) << "agent " << i;
        farthest = std::max(farthest, distXZ(p, Vec3(0, 0, 100)));
        speeds += glm::length(a.agentVelocity(ia[i]));
        // Looking back at lower indices visits each pair once and never compares an agent with
        // itself.
        for (size_t j = 0; j < i; ++j) minGap = std::min(minGap, distXZ(p, a.agentPosition(ia[j])));
    }
    EXPECT_LT(farthest, 8.0f);
    EXPECT_LT(speeds / 80.0f, 0.1f);
    EXPECT_GT(minGap, 0.6f * 0.9f); // two radii, with a little squeeze allowed
}

TEST(NavWorldBuild, RebuildRebindsAgentsAndBadInputSaysWhatIsWrong) {
    NavWorld world;
    ASSERT_TRUE(world.build(trackGeometry(40.0f), NavBuildSettings{}));
    const NavAgentId agent = world.addAgent(Vec3(0, 0, 10));
    world.update(kDt);
    EXPECT_NEAR(world.agentPosition(agent).y, 0.0f, 0.2f);
    EXPECT_GT(world.buildStats().polygons, 0);

    // The new ground is a raised platform beside the old track.
    NavGeometry raised;
    // The platform covers x 1 to 5 with its top at y = 1, and the agent stood at x = 0, so binding
    // it to the new mesh must move it both up and sideways.
    raised.addBox(Vec3(3.0f, 0.5f, 20.0f), Vec3(2.0f, 0.5f, 20.0f));
    ASSERT_TRUE(world.build(raised, NavBuildSettings{}));
    world.update(kDt);
    EXPECT_NEAR(world.agentPosition(agent).y, 1.0f, 0.2f);
    EXPECT_GE(world.agentPosition(agent).x, 1.0f);

    LogCapture capture;
    std::string error;
    NavGeometry broken = trackGeometry(10.0f);
    // Three indices keep the list in whole triangles, so the build has to fail on the vertex
    // number and not on the count.
    broken.indices.push_back(99);
    broken.indices.push_back(0);
    broken.indices.push_back(1);
    EXPECT_FALSE(world.build(broken, NavBuildSettings{}, &error));
    EXPECT_NE(error.find("vertex 99"), std::string::npos) << error;
    // A failed build does not leave the previous mesh in place.
    EXPECT_FALSE(world.hasMesh());
    EXPECT_FALSE(world.build(NavGeometry{}, NavBuildSettings{}, &error));
    EXPECT_NE(error.find("no walkable triangles"), std::string::npos) << error;
    NavBuildSettings bad;
    bad.cellSize = 0.0f;
    EXPECT_FALSE(world.build(trackGeometry(10.0f), bad, &error));
    EXPECT_NE(error.find("cell size"), std::string::npos) << error;
    // Without a mesh agents wait where they are.
    const Vec3 before = world.agentPosition(agent);
    world.update(kDt);
    EXPECT_EQ(world.agentPosition(agent), before);
}

// Building the same ground with the same settings again (a restart of the same stage) copies the
// last mesh: agents walk it and obstacles carve it exactly as on a mesh built afresh. Another
// ground or other settings build anew.
TEST(NavWorldBuild, TheSameGroundBuiltAgainIsCopiedAndWalksTheSame) {
    NavGeometry g = trackGeometry(40.0f);
    g.blocked.push_back(NavVolume::box(Vec3(3.0f, 1.0f, 15.0f), Vec3(2.0f, 1.0f, 0.5f)));
    // Returns the position after each of 900 updates, 15 seconds in all. Agent and obstacle are
    // taken out again at the end.
    auto walk = [&](NavWorld& w) {
        std::vector<Vec3> path;
        const NavAgentId a = w.addAgent(Vec3(0, 0, 5));
        const NavObstacleId wall = w.addObstacle(wallWithGap());
        w.setDestination(a, Vec3(0, 0, 38));
        for (int i = 0; i < 900; ++i) {
            w.update(kDt);
            path.push_back(w.agentPosition(a));
        }
        w.removeAgent(a);
        w.removeObstacle(wall);
        return path;
    };
    NavWorld fresh;
    ASSERT_TRUE(fresh.build(g, NavBuildSettings{}));
    EXPECT_FALSE(fresh.buildStats().copied);
    const std::vector<Vec3> expected = walk(fresh);
    // Without this, two agents that both stood still would pass the comparison below.
    ASSERT_GT(expected.back().z, 35.0f); // it went round the wall

    NavWorld world;
    ASSERT_TRUE(world.build(g, NavBuildSettings{}));
    // The copy must survive clearing the world, as the next build of the same ground is expected
    // to use it.
    world.clear();
    ASSERT_TRUE(world.build(g, NavBuildSettings{}));
    EXPECT_TRUE(world.buildStats().copied);
    EXPECT_EQ(world.buildStats().polygons, fresh.buildStats().polygons);
    EXPECT_EQ(world.buildStats().tiles, fresh.buildStats().tiles);
    EXPECT_EQ(walk(world), expected);

    NavGeometry moved = g;
    // The triangles stay the same and just the blocked box changes sides, so the comparison of
    // grounds has to take in the blocked volumes too.
    moved.blocked[0].center.x = -3.0f;
    NavBuildSettings finer;
    finer.cellSize = 0.25f;
    // Each case changes one thing, first the ground and then the settings, so either alone must
    // force a new build.
    for (const auto& [ground, settings] : {std::pair{moved, NavBuildSettings{}}, std::pair{g, finer}}) {
        ASSERT_TRUE(world.build(ground, settings));
        EXPECT_FALSE(world.buildStats().copied);
    }
}

TEST_F(Track, AStaleAgentOrObstacleIdIsRefusedAfterItsSlotIsReused) {
    NavCrowdSettings one;
    one.maxAgents = 1; // the next agent must take the freed slot
    NavWorld small(one);
    ASSERT_TRUE(small.build(trackGeometry(40.0f), NavBuildSettings{}));
    const NavAgentId oldAgent = small.addAgent(Vec3(0, 0, 10));
    small.removeAgent(oldAgent);
    const NavAgentId newAgent = small.addAgent(Vec3(2, 0, 20));
    ASSERT_TRUE(newAgent);
    ASSERT_NE(newAgent, oldAgent);
    NavObstacleParams p = wallWithGap();
    const NavObstacleId oldObstacle = small.addObstacle(p);
    small.removeObstacle(oldObstacle);
    const NavObstacleId newObstacle = small.addObstacle(p);
    ASSERT_NE(newObstacle, oldObstacle);

    LogCapture log;
    // Acting on the slot alone would move the new agent to z = 5 and switch off the new obstacle.
    // No update has run, so the new agent must still be at exactly z = 20.
    small.warpAgent(oldAgent, Vec3(-3, 0, 5));
    small.setObstacleEnabled(oldObstacle, false);
    EXPECT_FALSE(small.contains(oldAgent));
    EXPECT_FALSE(small.contains(oldObstacle));
    EXPECT_TRUE(log.contains(LogLevel::Error, "warpAgent: agent id " + std::to_string(oldAgent.value) + " is stale"));
    EXPECT_TRUE(log.contains(LogLevel::Error,
                             "setObstacleEnabled: obstacle id " + std::to_string(oldObstacle.value) + " is stale"));
    EXPECT_EQ(small.agentPosition(newAgent).z, 20.0f);
    EXPECT_TRUE(small.obstacleEnabled(newObstacle));
    // The null id stands for "no agent" and is not an error.
    log.clear();
    small.warpAgent(NavAgentId{}, Vec3(0, 0, 0));
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

TEST(NavWorldBuild, BlockedVolumesAreKeptClearByTheAgentRadius) {
    NavWorld world;
    NavGeometry g = trackGeometry(40.0f);
    // The box spans the full width, x -8 to 8, and z 19 to 21, so there is no way round it.
    g.blocked.push_back(NavVolume::box(Vec3(0, 0.5f, 20), Vec3(8.0f, 0.5f, 1.0f), 0.0f)); // cuts the track in two
    g.blocked.push_back(NavVolume::cylinder(Vec3(0, 0.5f, 10), 1.0f, 1.0f));
    ASSERT_TRUE(world.build(g, NavBuildSettings{}));
    std::vector<Vec3> corners;
    EXPECT_FALSE(world.findPath(Vec3(0, 0, 5), Vec3(0, 0, 30), corners));
    Vec3 p;
    ASSERT_TRUE(world.nearestPoint(Vec3(0, 0, 10), p));
    // The edge grown by the radius is 1.3 from the centre; less a cell of slack, the nearest point
    // must be at least 0.99 away.
    EXPECT_GE(distXZ(p, Vec3(0, 0, 10)), 1.0f + 0.3f - 0.31f); // within a cell of the grown edge
    ASSERT_TRUE(world.nearestPoint(Vec3(0, 0, 18.5f), p));
    // The limit works out at 19.01, so the point found must lie on the near side of the block.
    EXPECT_LE(p.z, 19.0f - 0.3f + 0.31f);
}
