// Navigation cost on a level-sized track: building the mesh, and one crowd update with followers
// chasing the running player past 40 obstacles. The library's own crowd (full high-quality
// avoidance for every agent, the target re-requested every frame) runs on the very same mesh as
// the reference the game's settings are compared with.
#include "eng/core/Engine.h"
#include "eng/nav/NavAgent.h"
#include "eng/nav/NavObstacle.h"
#include "eng/nav/NavSurface.h"
#include "eng/nav/NavWorld.h"
#include "eng/nav/NavWorldAccess.h"
#include "eng/nav/Navigation.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace eng;

namespace {

// One update step at 60 steps per second. Both level structs advance the runner by this step, so a
// position depends on the number of steps taken and not on how long they took to compute.
constexpr float kDt = 1.0f / 60.0f;
constexpr float kTrackLength = 400.0f;
constexpr float kPieceLength = 50.0f;
constexpr float kRunnerSpeed = 5.0f;
// Followers are 1 m/s faster than the runner, so the crowd closes up behind it and keeps jostling
// instead of falling back.
constexpr float kFollowerSpeed = 6.0f;
constexpr int kObstacles = 40;
constexpr int kMovers = 10; // of the obstacles, these swing across the track and are only avoided

// Eight boxes laid end to end, given by centre and half extents: the first is centred at z = 25
// with half length 25 and so covers 0 to 50. Together they make a floor 16 m wide and 400 m long
// with its top at y = 0, the height at which followers start and targets are set.
NavGeometry trackGround() {
    NavGeometry g;
    for (float z = 0.0f; z < kTrackLength; z += kPieceLength)
        g.addBox(Vec3(0.0f, -0.5f, z + kPieceLength * 0.5f), Vec3(8.0f, 0.5f, kPieceLength * 0.5f));
    return g;
}

// Obstacle k as a pure function of its index and the time, so that every kind of run gets the same
// layout. Obstacles stand 9 m apart, from z = 30 (k = 0) to z = 381 (k = 39), even ones as
// cylinders and odd ones as boxes turned by 0 to 80 degrees.
NavVolume obstacleVolume(int k, float time) {
    const float z = 30.0f + 9.0f * static_cast<float>(k);
    static constexpr float xs[4] = {-5.0f, 2.0f, -2.0f, 5.0f};
    float x = xs[k % 4];
    // The sine carries the obstacle between x = -5 and 5, with k as its phase so that neighbours
    // do not swing in step. Runs without movers take this branch too, with time held at 0, which
    // leaves k = 5 standing at 5 sin(5), about -4.8.
    if (k % 4 == 1 && k / 4 < kMovers) x = 5.0f * std::sin(time * 1.5f + static_cast<float>(k));
    if (k % 2 == 0) return NavVolume::cylinder(Vec3(x, 1.0f, z), 0.8f, 2.0f);
    return NavVolume::box(Vec3(x, 1.0f, z), Vec3(1.5f, 1.0f, 0.4f), 20.0f * static_cast<float>(k % 5));
}

// Must stay the same test as the one in obstacleVolume: an obstacle that swings there but is not
// reported here would be carved and never updated.
bool isMover(int k) { return k % 4 == 1 && k / 4 < kMovers; }

// Rows of 20, 0.7 m apart and centred on the track (x from -6.65 to 6.65), filled from z = 16
// backwards, behind the runner's start at 20. Follower 45 is in column 5 of row 2, at x = -3.15, z
// = 14.6.
Vec3 followerStart(int i) {
    const int perRow = 20;
    return Vec3(-6.65f + 0.7f * static_cast<float>(i % perRow), 0.0f, 16.0f - 0.7f * static_cast<float>(i / perRow));
}

NavAgentParams followerParams() {
    NavAgentParams p;
    p.radius = 0.3f;
    p.speed = kFollowerSpeed;
    p.acceleration = 10.0f;
    p.stoppingDistance = 1.0f;
    return p;
}

// The game's settings (the defaults): cheap sampling for a share of the crowd per update, four
// neighbours, lists and corners refreshed in turn.
NavCrowdSettings chosenSettings() {
    NavCrowdSettings s;
    s.maxAgents = 600;
    return s;
}

// Full quality in our own crowd: every agent samples densely every frame, six neighbours.
NavCrowdSettings fullSettings() {
    NavCrowdSettings s;
    s.maxAgents = 600;
    s.avoidance = NavAvoidance::High;
    // Far above the 600 agents the crowd can hold, so the limit never leaves one out.
    s.fullAvoidanceAgents = 100000;
    s.maxNeighbours = 6;
    // With the follower radius of 0.3 this is 3.6 m, the same range the library's crowd is given
    // below.
    s.neighbourRangeRadii = 12.0f;
    s.retargetDistance = 0.0f;
    s.pathOptimiseInterval = 1;
    s.staggerInterval = 1;
    return s;
}

// One run of our crowd down the track: the constructor builds the mesh, then adds obstacles and
// followers, and step() moves everything on by one update.
struct Level {
    std::unique_ptr<NavWorld> world;
    std::vector<NavAgentId> followers;
    std::vector<NavObstacleId> obstacles;
    float runnerZ = 20.0f;
    float time = 0.0f;
    bool movers = false;

    Level(const NavCrowdSettings& settings, int count, bool withMovers) : movers(withMovers) {
        world = std::make_unique<NavWorld>(settings);
        world->build(trackGround(), NavBuildSettings{});
        for (int k = 0; k < kObstacles; ++k) {
            NavObstacleParams p;
            p.volume = obstacleVolume(k, 0.0f);
            // A swinging obstacle is left out of the mesh, as moving a carved one would mean
            // changing the mesh as it goes. In a run without movers every obstacle is carved.
            p.carve = !(movers && isMover(k));
            // Ids are stored in index order, since step() looks up obstacle k at position k.
            obstacles.push_back(world->addObstacle(p));
        }
        for (int i = 0; i < count; ++i) followers.push_back(world->addAgent(followerStart(i), followerParams()));
    }

    // Obstacle volumes and destinations are written before the update, so that it works with this
    // step's positions. Each follower gets the runner's own position as its target, and setting
    // these is part of the timed cost.
    void step() {
        time += kDt;
        runnerZ += kRunnerSpeed * kDt;
        if (movers)
            for (int k = 0; k < kObstacles; ++k)
                if (isMover(k)) world->setObstacleVolume(obstacles[static_cast<size_t>(k)], obstacleVolume(k, time));
        const Vec3 target(0.0f, 0.0f, runnerZ);
        for (NavAgentId id : followers) world->setDestination(id, target);
        world->update(kDt);
    }
    // True from z = 385, just past the last obstacle at 381. The runner gets there after about
    // 4380 steps from z = 20.
    bool finished() const { return runnerZ > kTrackLength - 15.0f; }
};

// Two seconds of warm-up (120 steps, 10 m of running) keep the first carving and the start from
// rest out of the figures. When the runner reaches the end, a new level is built and warmed up
// with the clock paused, so the timed steps all come from a crowd on the move.
void runOurs(benchmark::State& state, const NavCrowdSettings& settings, bool movers) {
    const int count = static_cast<int>(state.range(0));
    auto level = std::make_unique<Level>(settings, count, movers);
    for (int i = 0; i < 120; ++i) level->step();
    for (auto _ : state) {
        level->step();
        if (level->finished()) {
            state.PauseTiming();
            level = std::make_unique<Level>(settings, count, movers);
            for (int i = 0; i < 120; ++i) level->step();
            state.ResumeTiming();
        }
    }
    state.SetComplexityN(count);
    // Inverted rate: the time of one update divided by the crowd size, in seconds. An update of
    // 300 microseconds with 300 followers gives 1 microsecond.
    state.counters["per_agent"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_NavUpdateChosen(benchmark::State& state) { runOurs(state, chosenSettings(), false); }
void BM_NavUpdateChosenWithMovers(benchmark::State& state) { runOurs(state, chosenSettings(), true); }
void BM_NavUpdateFullQuality(benchmark::State& state) { runOurs(state, fullSettings(), false); }

// The library's crowd on our mesh with the same carved obstacles.
struct LibraryLevel {
    // Supplies only the mesh with its carved obstacles and has no agents of its own. The crowd
    // keeps a pointer to that mesh, so the world must outlive it.
    std::unique_ptr<NavWorld> world;
    dtCrowd* crowd = nullptr;
    std::vector<int> agents;
    float runnerZ = 20.0f;

    explicit LibraryLevel(int count) {
        world = std::make_unique<NavWorld>();
        world->build(trackGround(), NavBuildSettings{});
        for (int k = 0; k < kObstacles; ++k) {
            NavObstacleParams p;
            p.volume = obstacleVolume(k, 0.0f);
            world->addObstacle(p);
        }
        world->update(kDt); // carves the obstacles
        crowd = dtAllocCrowd();
        // Comes after the update above, so the crowd starts on the carved mesh. The 600 slots
        // cover the largest sweep size of 500.
        crowd->init(600, 0.6f, NavWorldAccess::navMesh(*world));
        dtObstacleAvoidanceParams high{};
        high.velBias = 0.5f;
        high.weightDesVel = 2.0f;
        high.weightCurVel = 0.75f;
        high.weightSide = 0.75f;
        high.weightToi = 2.5f;
        high.horizTime = 2.5f;
        high.gridSize = 33;
        // Seven directions on three rings plus the centre make 22 candidate velocities, refined
        // three times: up to 66 per agent and update.
        high.adaptiveDivs = 7;
        high.adaptiveRings = 3;
        high.adaptiveDepth = 3;
        crowd->setObstacleAvoidanceParams(0, &high);
        // Filter 0 is the one the agents use, as their zeroed parameters leave the filter type at
        // 0. It accepts polygons that have flag bit 1 set.
        crowd->getEditableFilter(0)->setIncludeFlags(1);
        dtCrowdAgentParams ap{};
        ap.radius = 0.3f;
        ap.height = 1.8f;
        ap.maxAcceleration = 10.0f;
        ap.maxSpeed = kFollowerSpeed;
        ap.collisionQueryRange = ap.radius * 12.0f;
        ap.pathOptimizationRange = ap.radius * 30.0f;
        ap.separationWeight = 2.0f;
        ap.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                         DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
        // Selects the avoidance settings stored in slot 0 above.
        ap.obstacleAvoidanceType = 0;
        for (int i = 0; i < count; ++i) {
            const Vec3 p = followerStart(i);
            agents.push_back(crowd->addAgent(&p.x, &ap));
        }
    }
    // The destructor's body runs before the members are destroyed, so the crowd is freed while the
    // mesh still exists.
    ~LibraryLevel() { dtFreeCrowd(crowd); }

    // The library wants a polygon as well as a point, so the target is looked up once, within 2 m
    // sideways and 4 m up or down, and shared by all agents. If nothing is found, ref stays 0, the
    // requests are refused and the agents keep their earlier target.
    void step() {
        runnerZ += kRunnerSpeed * kDt;
        const float target[3] = {0.0f, 0.0f, runnerZ};
        const float half[3] = {2.0f, 4.0f, 2.0f};
        dtPolyRef ref = 0;
        float nearest[3];
        crowd->getNavMeshQuery()->findNearestPoly(target, half, crowd->getFilter(0), &ref, nearest);
        for (int idx : agents) crowd->requestMoveTarget(idx, ref, nearest);
        crowd->update(kDt, nullptr);
    }
    bool finished() const { return runnerZ > kTrackLength - 15.0f; }
};

void BM_NavUpdateLibraryCrowd(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto level = std::make_unique<LibraryLevel>(count);
    for (int i = 0; i < 120; ++i) level->step();
    for (auto _ : state) {
        level->step();
        if (level->finished()) {
            state.PauseTiming();
            level = std::make_unique<LibraryLevel>(count);
            for (int i = 0; i < 120; ++i) level->step();
            state.ResumeTiming();
        }
    }
    state.SetComplexityN(count);
}

// The whole frame of a headless engine whose only work is the crowd: the navigation phase with
// the components (obstacles placed from their objects, agents' objects moved and turned).
void BM_NavFrameWithComponents(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    EngineOptions options;
    options.headless = true;
    Engine engine(options);
    // Builds the level under one root object, so that destroying the root removes all of it. It
    // fills the caller's agent list and is used again for each new run.
    auto build = [&](std::vector<NavAgent*>& agents, GameObject*& root) {
        root = engine.createObject("Level");
        GameObject* path = engine.createObject("Path", root);
        auto* surface = path->addComponent<NavSurface>();
        // The mesh is built by the explicit call below, once the boxes are in the list.
        surface->buildOnEnable = false;
        for (float z = 0.0f; z < kTrackLength; z += kPieceLength)
            surface->boxes.push_back(
                NavBox{{}, Vec3(0.0f, -0.5f, z + kPieceLength * 0.5f), Vec3(16.0f, 1.0f, kPieceLength), Vec3(0.0f)});
        surface->buildNavMesh();
        for (int k = 0; k < kObstacles; ++k) {
            const NavVolume v = obstacleVolume(k, 0.0f);
            GameObject* o = engine.createObject("Obstacle", root);
            // The object stands at the foot of the volume, and the component's centre raises the
            // shape again: with a centre at y = 1 and a half height of 1, the object is at y = 0.
            o->transform().setPosition(v.center - Vec3(0, v.halfExtents.y, 0));
            o->transform().setEulerAngles(Vec3(0, v.yawDeg, 0));
            auto* ob = o->addComponent<NavObstacle>();
            // Size and radius are both filled in whatever the shape is, so boxes and cylinders
            // share this code.
            ob->shape = v.shape;
            ob->center = Vec3(0, v.halfExtents.y, 0);
            ob->size = v.halfExtents * 2.0f;
            ob->radius = v.halfExtents.x;
            ob->height = v.halfExtents.y * 2.0f;
        }
        // After a restart the list still points at components of the destroyed level, so it is
        // emptied before being filled again.
        agents.clear();
        for (int i = 0; i < count; ++i) {
            GameObject* o = engine.createObject("Follower", root);
            o->transform().setPosition(followerStart(i));
            auto* a = o->addComponent<NavAgent>();
            a->speed = kFollowerSpeed;
            a->acceleration = 10.0f;
            a->stoppingDistance = 1.0f;
            agents.push_back(a);
        }
    };
    std::vector<NavAgent*> agents;
    GameObject* root = nullptr;
    build(agents, root);
    float runnerZ = 20.0f;
    auto frame = [&]() {
        runnerZ += kRunnerSpeed * kDt;
        for (NavAgent* a : agents) a->setDestination(Vec3(0.0f, 0.0f, runnerZ));
        engine.runFrame();
    };
    for (int i = 0; i < 120; ++i) frame();
    for (auto _ : state) {
        frame();
        if (runnerZ > kTrackLength - 15.0f) {
            state.PauseTiming();
            engine.destroy(root);
            // Runs the engine directly and not through frame(), which would set destinations on
            // the agents just destroyed.
            engine.runFrame();
            build(agents, root);
            runnerZ = 20.0f;
            for (int i = 0; i < 120; ++i) frame();
            state.ResumeTiming();
        }
    }
    state.SetComplexityN(count);
}

// The arguments are cell size in centimetres, tile size in cells and thread count: {30, 64, 1}
// means cells of 0.3 m and tiles 19.2 m across. The same world is built again in each iteration,
// and the counters describe the last build.
void BM_NavBuildTrack(benchmark::State& state) {
    NavBuildSettings settings;
    settings.cellSize = static_cast<float>(state.range(0)) / 100.0f;
    settings.tileSize = static_cast<int32_t>(state.range(1));
    settings.buildThreads = static_cast<int32_t>(state.range(2));
    const NavGeometry ground = trackGround();
    NavWorld world;
    for (auto _ : state) {
        world.build(ground, settings);
        benchmark::DoNotOptimize(world.buildStats().polygons);
    }
    state.counters["tiles"] = world.buildStats().tiles;
    state.counters["polygons"] = world.buildStats().polygons;
}

// Level load with the obstacles in place: the build plus carving all of them.
void BM_NavBuildTrackWithObstacles(benchmark::State& state) {
    const NavGeometry ground = trackGround();
    for (auto _ : state) {
        // A new world in each iteration starts without obstacles; creating and destroying it is
        // part of the measured time.
        NavWorld world;
        world.build(ground, NavBuildSettings{});
        for (int k = 0; k < kObstacles; ++k) {
            NavObstacleParams p;
            p.volume = obstacleVolume(k, 0.0f);
            world.addObstacle(p);
        }
        world.update(kDt);
        benchmark::DoNotOptimize(world.buildStats().polygons);
    }
}

// The crowd sizes the updates are timed at, with the growth fitted over them.
void crowdSweep(benchmark::internal::Benchmark* b) {
    // Each size is below the 600 agents the crowds are set up for. The linear fit relies on the
    // benchmark calling SetComplexityN with its count.
    for (int n : {50, 100, 200, 300, 400, 500}) b->Arg(n);
    b->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
}

} // namespace

BENCHMARK(BM_NavUpdateLibraryCrowd)->Apply(crowdSweep);
BENCHMARK(BM_NavUpdateFullQuality)->Apply(crowdSweep);
BENCHMARK(BM_NavUpdateChosen)->Apply(crowdSweep);
BENCHMARK(BM_NavFrameWithComponents)->Apply(crowdSweep);
BENCHMARK(BM_NavUpdateChosenWithMovers)->Apply(crowdSweep);
// cell size in centimetres, tile size in cells, threads (0: up to four)
BENCHMARK(BM_NavBuildTrack)
    ->ArgNames({"cell_cm", "tile", "threads"})
    ->Args({30, 64, 1})
    ->Args({30, 64, 0})
    ->Args({25, 64, 1})
    ->Args({30, 32, 1})
    ->Args({20, 96, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Wall time is reported because the CPU time of the benchmark's own thread would leave out work
// done on build threads.
BENCHMARK(BM_NavBuildTrackWithObstacles)->Unit(benchmark::kMillisecond)->UseRealTime();
