// The simulation cost of one frame (everything but drawing) on a running stage: a crowd of 0 to
// 400 followers running after the player down a track with walls, hammers, movers and rotators,
// shots flying at the rage rate. Each case is measured twice in the same run: with the engine's
// chosen settings and with the libraries' straightforward ones (full-quality avoidance for every
// agent every update, the plain physics setup).
//
// The stage is a scene built from JSON through the loader, its pieces copies of templates, the
// way the game's content is: the track with its walkable surface and ground colliders, the
// obstacles with the game's own obstacle components, the followers (NavAgent, kinematic
// RigidBody, trigger CapsuleCollider, Animator), the player with the gun that fires pooled shots
// (ParabolaFollower and a ParticleEffect trail) every 0.3 s. Small bench components play the
// parts of the game that are not on this branch yet: the runner, the follow step, the gun.
//
// Counters: allocs/frame (heap allocations per simulated frame in the steady run), phys_ms and
// nav_ms (the physics and navigation phases inside the same frames), events/frame (contacts
// delivered), and peak_MiB (peak resident memory of the process so far).
#include "support/AllocationCounter.h"
#include "support/BenchStage.h"

#include "engine/core/Engine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace benchstage;

void runFrames(benchmark::State& state, Settings settings) {
    const int followers = static_cast<int>(state.range(0));
    auto run = std::make_unique<StageRun>(followers, settings);
    run->warmUp();
    PhaseTimes phases;
    run->attachPhaseTimers(phases);
    uint64_t frames = 0, allocs = 0, events = 0;
    for (auto _ : state) {
        const uint64_t before = bench::allocationCount();
        const uint64_t eventsBefore = run->contacts();
        run->engine().runFrame();
        allocs += bench::allocationCount() - before;
        events += run->contacts() - eventsBefore;
        ++frames;
        if (run->nearEnd()) {
            state.PauseTiming();
            run.reset();
            run = std::make_unique<StageRun>(followers, settings);
            run->warmUp();
            run->attachPhaseTimers(phases);
            state.ResumeTiming();
        }
    }
    const double n = frames ? static_cast<double>(frames) : 1.0;
    state.counters["followers"] = followers;
    state.counters["running"] = run->runningFollowers();
    state.counters["allocs/frame"] = static_cast<double>(allocs) / n;
    state.counters["events/frame"] = static_cast<double>(events) / n;
    state.counters["phys_ms"] = phases.physicsSeconds * 1e3 / n;
    state.counters["nav_ms"] = phases.navigationSeconds * 1e3 / n;
    state.counters["peak_MiB"] = bench::peakResidentMiB();
}

void BM_SimFrame(benchmark::State& state) { runFrames(state, Settings::Chosen); }
void BM_SimFrameStraightforward(benchmark::State& state) { runFrames(state, Settings::Straightforward); }

// The restart: the stage scene loaded again over itself (the old one unloaded first), the
// followers included; the navigation mesh is built and every obstacle carved.
void BM_StageLoad(benchmark::State& state) {
    const int followers = static_cast<int>(state.range(0));
    StageRun run(followers, Settings::Chosen);
    for (auto _ : state) {
        run.reload();
        run.engine().runFrame(); // the first frame: first-frame moments, the carving
    }
    state.counters["followers"] = followers;
    state.counters["objects"] = static_cast<double>(run.engine().objectCount());
}

} // namespace

BENCHMARK(BM_SimFrame)->Arg(0)->Arg(50)->Arg(100)->Arg(200)->Arg(300)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimFrameStraightforward)->Arg(0)->Arg(50)->Arg(100)->Arg(200)->Arg(300)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageLoad)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
