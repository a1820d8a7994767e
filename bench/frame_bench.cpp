// The simulation cost of one frame (everything but drawing) with a crowd of 0 to 400 followers
// running after the player, obstacles moving and shots flying at the rage rate (0.3 s), each
// case measured with the engine's chosen settings and, in the same run, with the libraries'
// straightforward ones (full-quality avoidance for every agent every update; the physics
// library as it comes: every object awake, every bound refreshed, its tree broadphase,
// manifolds for triggers).
//
// Two loads:
// - BM_GameFrame: the game itself, its gameplay scene at level 12 (330 m, twelve obstacles),
//   with N copies of the content's friend template recruited into the crowd (support/GameRun.h).
// - BM_SimFrame: the benchmark stage (support/BenchStage.h), a 600 m track built from JSON with
//   the engine's components and the game's obstacle components, for a load that does not change
//   when the content does.
// Also the restart (BM_GameRestart: the gameplay scene loaded again), the stage load, and a whole
// frame drawn offscreen at 540 x 960 with 300 followers (BM_GameFrameRendered).
//
// - BM_GameLevel: whole levels of the game (level 12 with N recruits), the finish and the finale
//   included, until the win or lose panel shows: the worst single frame (max_ms) and the 99th
//   percentile (p99_ms) of a whole level, where the crowd's mass changes at the finish and the
//   finale land.
// Counters: median_ms (the median single frame), allocs/frame (every heap allocation in the
// measured frames, libraries included; allocs_ours/frame and allocs_lib/frame split them between
// our code and the libraries', over the classified frames: all of them in the simulation frames,
// one in four rendered frames), phys_ms and nav_ms (the physics and navigation phases
// inside those frames), events/frame (contacts of the physics steps), peak_MiB (peak resident
// memory of the process so far).
#include "support/AllocationCounter.h"
#include "support/BenchStage.h"
#include "support/CrowdSizes.h"
#include "support/GameRun.h"

#include "eng/core/Engine.h"
#include "eng/render/Graphics.h"
#include "eng/render/Renderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace benchstage;

// Wall time of each measured frame, for the median of single frames (storage taken up front so
// the measuring allocates nothing).
class FrameTimes {
public:
    FrameTimes() { ms_.reserve(1 << 18); }
    void start() { t0_ = std::chrono::steady_clock::now(); }
    void stop() {
        if (ms_.size() < ms_.capacity())
            ms_.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0_).count());
    }
    double medianMs() { return percentileMs(0.5); }
    // The frame below which the share q of the frames lie (1.0: the worst frame).
    double percentileMs(double q) {
        if (ms_.empty()) return 0;
        const auto k = std::min(ms_.size() - 1, static_cast<size_t>(q * static_cast<double>(ms_.size())));
        std::nth_element(ms_.begin(), ms_.begin() + static_cast<std::ptrdiff_t>(k), ms_.end());
        return ms_[k];
    }

private:
    std::vector<double> ms_;
    std::chrono::steady_clock::time_point t0_;
};

// What every frame benchmark of the simulation reports over its measured frames.
struct FrameTally {
    explicit FrameTally(int classifyEvery = 1) : allocs(classifyEvery) {}
    uint64_t frames = 0, events = 0;
    bench::FrameAllocations allocs;
    FrameTimes times;
    PhaseTimes phases;
    // One measured frame of `engine`, whose contacts so far `contacts()` gives.
    template <class Contacts>
    void frame(eng::Engine& engine, Contacts contacts) {
        const uint64_t eventsBefore = contacts();
        allocs.begin();
        times.start();
        engine.runFrame();
        times.stop();
        allocs.end();
        events += contacts() - eventsBefore;
        ++frames;
    }
    void report(benchmark::State& state, int followers) {
        const double n = frames ? static_cast<double>(frames) : 1.0;
        state.counters["followers"] = followers;
        allocs.report(state.counters);
        state.counters["events/frame"] = static_cast<double>(events) / n;
        state.counters["phys_ms"] = phases.physicsSeconds * 1e3 / n;
        state.counters["nav_ms"] = phases.navigationSeconds * 1e3 / n;
        state.counters["peak_MiB"] = bench::peakResidentMiB();
        state.counters["median_ms"] = times.medianMs();
    }
};

void runFrames(benchmark::State& state, Settings settings) {
    const int followers = static_cast<int>(state.range(0));
    auto run = std::make_unique<StageRun>(followers, settings);
    run->warmUp();
    FrameTally tally;
    run->attachPhaseTimers(tally.phases);
    for (auto _ : state) {
        tally.frame(run->engine(), [&] { return run->contacts(); });
        if (run->nearEnd()) {
            state.PauseTiming();
            run.reset();
            run = std::make_unique<StageRun>(followers, settings);
            run->warmUp();
            run->attachPhaseTimers(tally.phases);
            state.ResumeTiming();
        }
    }
    tally.report(state, followers);
    state.counters["running"] = run->runningFollowers();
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

// ---- the real game ---------------------------------------------------------------------------

// The game started with `followers` extra friends; null (the benchmark skipped) when it fails to.
std::unique_ptr<GameRun> startGame(benchmark::State& state, int followers, Settings settings, bool headless = true) {
    auto run = std::make_unique<GameRun>(followers, settings, headless);
    if (run->ready()) return run;
    state.SkipWithError(run->error().c_str());
    return nullptr;
}

// Plays the level again outside the timing; false (the benchmark skipped) when that fails.
bool restartUntimed(benchmark::State& state, GameRun& run) {
    state.PauseTiming();
    run.restart();
    if (!run.ready()) {
        state.SkipWithError(run.error().c_str());
        return false;
    }
    state.ResumeTiming();
    return true;
}

// The game's own gameplay scene at level 12 with the bot playing and N extra friends recruited,
// shots at the rage rate. Frames from the recruiting to the finish; then the level is played again.
void runGameFrames(benchmark::State& state, Settings settings) {
    const int followers = static_cast<int>(state.range(0));
    auto run = startGame(state, followers, settings);
    if (!run) return;
    FrameTally tally;
    run->attachPhaseTimers(tally.phases);
    for (auto _ : state) {
        tally.frame(run->engine(), [&] { return run->contacts(); });
        if (run->nearFinish() && !restartUntimed(state, *run)) return;
    }
    tally.report(state, followers);
    state.counters["crowd"] = run->crowdSize();
}

// Whole levels: every frame from the settled crowd to the win or lose panel, the finish and the
// finale included; then the level is played again.
void runGameLevels(benchmark::State& state, Settings settings) {
    constexpr int kMaxLevelFrames = 60 * 240;
    const int followers = static_cast<int>(state.range(0));
    auto run = startGame(state, followers, settings);
    if (!run) return;
    FrameTally tally(0); // no stack walks in the frames whose worst is the figure
    run->attachPhaseTimers(tally.phases);
    int crowdAtFinish = 0;
    for (auto _ : state) {
        for (int i = 0; i < kMaxLevelFrames && !run->levelOver(); ++i) {
            if (!run->nearFinish()) crowdAtFinish = run->crowdSize();
            tally.frame(run->engine(), [&] { return run->contacts(); });
        }
        if (!run->levelOver()) {
            state.SkipWithError("the level did not end within four minutes");
            return;
        }
        if (!restartUntimed(state, *run)) return;
    }
    tally.report(state, followers);
    state.counters["max_ms"] = tally.times.percentileMs(1.0);
    state.counters["p99_ms"] = tally.times.percentileMs(0.99);
    state.counters["frames"] = static_cast<double>(tally.frames) / static_cast<double>(state.iterations());
    state.counters["crowd"] = crowdAtFinish;
}

void BM_GameFrame(benchmark::State& state) { runGameFrames(state, Settings::Chosen); }
void BM_GameLevel(benchmark::State& state) { runGameLevels(state, Settings::Chosen); }
void BM_GameLevelStraightforward(benchmark::State& state) { runGameLevels(state, Settings::Straightforward); }
void BM_GameLevelSweepAndPrune(benchmark::State& state) { runGameLevels(state, Settings::SweepAndPrune); }
void BM_GameFrameStraightforward(benchmark::State& state) { runGameFrames(state, Settings::Straightforward); }

// The restart: the gameplay scene loaded again (twelve generated stages, the player, the crowd
// registry, the interface) and its first frame.
void BM_GameRestart(benchmark::State& state) {
    auto run = startGame(state, 0, Settings::Chosen);
    if (!run) return;
    for (auto _ : state) {
        run->engine().loadSceneNow(1);
        run->engine().runFrame();
    }
    state.counters["objects"] = static_cast<double>(run->engine().objectCount());
    state.counters["peak_MiB"] = bench::peakResidentMiB();
}

// A whole frame of the game drawn into a 540 x 960 window (offscreen under SDL_VIDEODRIVER=
// offscreen; Mesa's software renderer with LP_NUM_THREADS threads), timed as the game runs it:
// one frame in flight (the frame's present waits for the one before), so a frame's time runs from
// one present to the next and the rasteriser's work overlaps the next frame's simulation.
void BM_GameFrameRendered(benchmark::State& state) {
    const int followers = static_cast<int>(state.range(0));
    auto run = startGame(state, followers, Settings::Chosen, false);
    if (!run) return;
    eng::Graphics* g = eng::Graphics::tryGet();
    if (!g || !g->ok()) {
        state.SkipWithError("no renderer");
        return;
    }
    bench::FrameAllocations allocs(4); // the median frame is one not classified
    FrameTimes times;
    for (auto _ : state) {
        allocs.begin();
        times.start();
        run->engine().runFrame();
        times.stop();
        allocs.end();
        if (run->nearFinish() && !restartUntimed(state, *run)) return;
    }
    state.counters["followers"] = followers;
    state.counters["crowd"] = run->crowdSize();
    allocs.report(state.counters);
    state.counters["draw_calls"] = g->renderer().stats().drawCalls;
    state.counters["triangles"] = g->renderer().stats().triangles;
    state.counters["peak_MiB"] = bench::peakResidentMiB();
    state.counters["median_ms"] = times.medianMs();
}

} // namespace

BENCHMARK(BM_GameFrame)->Apply(bench::crowdSizes)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameFrameStraightforward)->Apply(bench::crowdSizes)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameLevel)->Arg(300)->Arg(1000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameLevelStraightforward)->Arg(300)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameLevelSweepAndPrune)->Arg(300)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameRestart)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GameFrameRendered)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_SimFrame)->Apply(bench::crowdSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimFrameStraightforward)->Apply(bench::crowdSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageLoad)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
