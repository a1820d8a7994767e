/*
 * Loads a small scene into a running engine, steps frames and checks what the navigation
 * components do to their objects and to the shared navigation world. The tests change components
 * and transforms, run frames so that the changes reach the mesh and the crowd, then read
 * transforms, agent state and paths back. The fixture loads the scene before a test body starts,
 * and the engine it holds must outlive the object pointers taken from it.
 */
#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/nav/NavAgent.h"
#include "eng/nav/NavObstacle.h"
#include "eng/nav/NavSurface.h"
#include "eng/nav/Navigation.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace eng;

namespace {

float distXZ(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// A 16 x 40 track under "Path": one ground piece marked on a child, one in the surface's own
// list; a runner at its start and a rock (inactive until a test wants it) in the middle.
constexpr const char* kScene = R"({"objects": [
  {"id": "path", "name": "Path", "components": [{"type": "NavSurface", "cellSize": 0.3, "avoidance": "low",
     "boxes": [{"center": [0, -0.5, 30], "size": [16, 1, 20]}]}],
   "children": [
     {"name": "Ground1", "position": [0, 0, 10], "components": [{"type": "NavGround", "center": [0, -0.5, 0], "size": [16, 1, 20]}]}]},
  {"id": "rock", "name": "Rock", "active": false, "position": [0, 0, 20],
   "components": [{"type": "NavObstacle", "shape": "box", "size": [3, 2, 1], "center": [0, 1, 0]}]},
  {"id": "runner", "name": "Runner", "position": [0, 0, 4],
   "components": [{"type": "NavAgent", "speed": 4, "acceleration": 40, "stoppingDistance": 0.5}]}]})";

struct Level : ::testing::Test {
    test::EngineFixture fx;
    GameObject* path = nullptr;
    GameObject* rock = nullptr;
    GameObject* runner = nullptr;
    NavAgent* agent = nullptr;
    void SetUp() override {
        // The roots come back in the order of the scene text, and Ground1 is no root because it
        // hangs under Path. Reordering the objects in the text would swap these pointers.
        auto roots = fx.load(kScene);
        path = roots[0];
        rock = roots[1];
        runner = roots[2];
        agent = runner->getComponent<NavAgent>();
        ASSERT_TRUE(Navigation::get().world().hasMesh());
    }
    // The obstacle and the agent sit on the same object, which is what makes the obstacle the
    // agent's own. With height 2 and its centre 1 up, the cylinder stands on the ground from y 0
    // to 2.
    GameObject* figure(const Vec3& at, bool agentOn, bool obstacleOn) {
        GameObject* o = fx.engine.createObject("Figure");
        o->transform().setPosition(at);
        auto* ob = o->addComponent<NavObstacle>();
        ob->shape = NavShape::Cylinder;
        ob->radius = 1.0f;
        ob->height = 2.0f;
        ob->center = Vec3(0, 1, 0);
        ob->setEnabled(obstacleOn);
        o->addComponent<NavAgent>()->setEnabled(agentOn);
        return o;
    }
};

} // namespace

TEST_F(Level, SceneConfiguresAgentWhichWalksAroundAnObstacleAndFacesItsWay) {
    EXPECT_EQ(agent->speed, 4.0f);
    EXPECT_EQ(agent->stoppingDistance, 0.5f);
    // Ground1 covers z 0 to 20 and the surface's box z 20 to 40, so the mesh must span more than
    // one tile.
    EXPECT_GE(path->getComponent<NavSurface>()->lastBuild().tiles, 2);

    // The box now covers x -1.5 to 1.5 and z 19.5 to 20.5, right across the straight way along x =
    // 0.
    rock->setActive(true);

    agent->setDestination(Vec3(0, 0, 36));
    float closest = 100.0f;
    for (int i = 0; i < 15 * 60; ++i) {
        fx.frames(1);
        const Vec3 p = runner->transform().position();
        // Distance outside the box footprint.
        const float ox = std::max(std::fabs(p.x) - 1.5f, 0.0f), oz = std::max(std::fabs(p.z - 20.0f) - 0.5f, 0.0f);
        // At (1.8, 21) the parts are 0.3 and 0.5, a distance of about 0.58. Inside the footprint
        // both are 0, so one frame spent in the rock would pull the minimum to 0.
        closest = std::min(closest, std::hypot(ox, oz));
        // Past the rock the way back to x = 0 is slightly oblique: from about (1.8, 20.5) to (0,
        // 36) it is some 7 degrees off +Z, hence the tolerance of 10.
        if (p.z > 26.0f && p.z < 30.0f) {
            EXPECT_NEAR(wrapAngle(runner->transform().eulerAngles().y), 0.0f, 10.0f) << "at z " << p.z;
        }
    }
    EXPECT_TRUE(agent->arrived());
    const float d = distXZ(runner->transform().position(), Vec3(0, 0, 36));
    EXPECT_LE(d, 0.55f);
    EXPECT_GE(d, 0.3f);
    EXPECT_GT(closest, 0.3f - 0.05f);
    EXPECT_NEAR(runner->transform().position().y, 0.0f, 0.2f);

    // Sent across the track it turns to face +X, about +Y only.
    agent->setDestination(Vec3(7, 0, 36));
    // Sixty frames are one second, so at speed 4 the runner covers under 2.7 m here and is still
    // walking when its heading is read.
    fx.frames(40);
    const Vec3 e = runner->transform().eulerAngles();
    EXPECT_NEAR(e.y, 90.0f, 10.0f);
    EXPECT_NEAR(e.x, 0.0f, 1e-3f);
    EXPECT_NEAR(e.z, 0.0f, 1e-3f);
}

TEST_F(Level, DisabledAgentNeverMovesItsObjectAndEnablingPutsItOnTheMesh) {
    agent->setEnabled(false);
    // A destination given while the agent is off is kept: nothing sets it again after enabling,
    // yet the runner must arrive there.
    agent->setDestination(Vec3(0, 0, 30));
    runner->transform().setPosition(Vec3(10.5f, 2.0f, 12.0f)); // beside the track, in the air
    fx.frames(60);
    EXPECT_EQ(runner->transform().position(), Vec3(10.5f, 2.0f, 12.0f));
    EXPECT_EQ(agent->velocity(), Vec3(0.0f));

    agent->setEnabled(true);
    fx.frames(1);
    const Vec3 p = runner->transform().position();
    EXPECT_TRUE(agent->onMesh());
    EXPECT_NEAR(p.x, 8.0f - 0.3f, 0.35f);
    EXPECT_NEAR(p.y, 0.0f, 0.2f);
    fx.frames(10 * 60);
    EXPECT_TRUE(agent->arrived());
    EXPECT_LE(distXZ(runner->transform().position(), Vec3(0, 0, 30)), 0.55f);
}

TEST_F(Level, ObstacleOnTheFigureBlocksOthersNeverItsOwnAgentAndDisablingOpensTheWay) {
    // The figure's agent is off, so it stands still as a plain obstacle on the runner's way.
    GameObject* idle = figure(Vec3(0, 0, 20), false, true);
    agent->setDestination(Vec3(0, 0, 30));
    float closest = 100.0f;
    for (int i = 0; i < 12 * 60; ++i) {
        fx.frames(1);
        closest = std::min(closest, distXZ(runner->transform().position(), Vec3(0, 0, 20)));
    }
    EXPECT_TRUE(agent->arrived());
    // Obstacle radius 1 plus agent radius 0.3, less 5 cm of slack: the centres stay more than 1.25
    // apart.
    EXPECT_GT(closest, 1.0f + 0.3f - 0.05f);
    EXPECT_EQ(idle->transform().position(), Vec3(0, 0, 20));

    std::vector<Vec3> corners;
    NavWorld& world = Navigation::get().world();
    ASSERT_TRUE(world.findPath(Vec3(0, 0, 15), Vec3(0, 0, 25), corners));
    // A straight way has two corners, its start and its end, so a third proves a bend round the
    // figure.
    EXPECT_GT(corners.size(), 2u);
    idle->getComponent<NavObstacle>()->setEnabled(false);
    // The change of the obstacle reaches the mesh during a frame, so the path is asked for after
    // one.
    fx.frames(1);
    ASSERT_TRUE(world.findPath(Vec3(0, 0, 15), Vec3(0, 0, 25), corners));
    EXPECT_EQ(corners.size(), 2u);

    // Obstacle back on and its own agent enabled: the figure walks straight out of it.
    idle->getComponent<NavObstacle>()->setEnabled(true);
    auto* own = idle->getComponent<NavAgent>();
    own->setEnabled(true);
    // The runner rests near z = 30, behind the figure, so a sideways step on the way to z = 8
    // could only come from the figure's own obstacle.
    own->setDestination(Vec3(0, 0, 8));
    float maxAbsX = 0.0f;
    for (int i = 0; i < 8 * 60; ++i) {
        fx.frames(1);
        maxAbsX = std::max(maxAbsX, std::fabs(idle->transform().position().x));
    }
    EXPECT_TRUE(own->arrived());
    EXPECT_LT(maxAbsX, 0.05f);
}

TEST_F(Level, AgentsMoveInScaledTime) {
    agent->setDestination(Vec3(0, 0, 38));
    fx.frames(30); // up to speed
    // The scale stays set between calls. The stretch measured ends far short of z = 38, so braking
    // does not spoil the distances: 4 m in a second at full scale, 2 m at half.
    auto travelled = [&](float scale) {
        fx.engine.setTimeScale(scale);
        const float z0 = runner->transform().position().z;
        fx.frames(60);
        return runner->transform().position().z - z0;
    };
    EXPECT_EQ(travelled(0.0f), 0.0f);
    EXPECT_NEAR(travelled(1.0f), 4.0f, 0.1f);
    EXPECT_NEAR(travelled(0.5f), 2.0f, 0.1f);
}

TEST_F(Level, RebuildBindsAgentsToTheNewGroundAndTeleportsAreKept) {
    fx.frames(1);
    // The second piece goes away and a raised platform takes the first one's place.
    path->getComponent<NavSurface>()->boxes.clear();
    // The piece is 1 high and its object stands at y = 1, which puts the top at 1.5, the height
    // expected of the runner after the build.
    GameObject* raised = fx.engine.createObject("Raised", &path->transform().findChild("Ground1")->gameObject());
    raised->transform().setLocalPosition(Vec3(0, 1, 0));
    raised->addComponent<NavGround>()->size = Vec3(16, 1, 20);
    auto* surface = path->getComponent<NavSurface>();
    ASSERT_TRUE(surface->buildNavMesh());
    fx.frames(1);
    EXPECT_NEAR(runner->transform().position().y, 1.5f, 0.2f);
    std::vector<Vec3> corners;
    // The cleared box was the ground at z = 30, so the goal has nothing to stand on.
    EXPECT_FALSE(Navigation::get().world().findPath(Vec3(0, 1.5f, 10), Vec3(0, 0, 30), corners));

    // Somebody else moves the object: the agent carries on from there.
    runner->transform().setPosition(Vec3(3, 1.5f, 15));
    fx.frames(1);
    // The runner has no destination in this test, so it must stay where it was put and not jump
    // back to its former place.
    EXPECT_LT(distXZ(runner->transform().position(), Vec3(3, 1.5f, 15)), 0.1f);

    // A surface with nothing under it fails and says where.
    GameObject* empty = fx.engine.createObject("Empty");
    // The capture has to exist before the component is added, because adding it builds at once and
    // logs the failure.
    LogCapture capture;
    auto* bare = empty->addComponent<NavSurface>();
    // The failed build empties the shared world, although the surface on Path still exists.
    EXPECT_FALSE(Navigation::get().world().hasMesh());
    EXPECT_TRUE(capture.contains(LogLevel::Error, "NavSurface on Empty"));
    EXPECT_TRUE(capture.contains(LogLevel::Error, "no walkable triangles"));
    fx.engine.destroy(empty);
    (void)bare;

    // Destroyed agents leave the world.
    const int32_t before = Navigation::get().world().agentCount();
    fx.engine.destroy(runner);
    fx.frames(1);
    EXPECT_EQ(Navigation::get().world().agentCount(), before - 1);
}
