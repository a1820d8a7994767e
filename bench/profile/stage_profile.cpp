// Runs the benchmark stage for a number of frames, for profilers: instruction counts under
// callgrind are reproducible where wall-clock times on a shared machine are not.
//
//   stage-profile [FOLLOWERS=300] [FRAMES=300] [chosen|straightforward|sap] [stage|game|restart|level]
// "sap": the chosen settings with the sorted broadphase the grid replaced.
// "game" runs the real gameplay scene (level 12, the bot playing, the followers recruited) instead
// of the benchmark stage; "level" plays that level to its end (finish and finale included, FRAMES
// ignored) and prints its worst frames.
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='benchstage::profiledFrames*' \
//       build/release/bench/stage-profile 300 300
//
// Only the frames after the warm-up are inside profiledFrames(); the count of heap allocations in
// them is printed at the end.
#include "support/AllocationCounter.h"
#include "support/BenchStage.h"
#include "support/GameRun.h"

#include "eng/core/Layers.h"
#include "eng/physics/Collider.h"
#include "eng/physics/PhysicsSystem.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace benchstage {
// Kept out of line so a profiler can collect exactly these frames.
__attribute__((noinline)) void profiledFrames(eng::Engine& engine, int frames) {
    for (int i = 0; i < frames; ++i) engine.runFrame();
}
// The restart: the gameplay scene loaded again and its first frame, `count` times.
__attribute__((noinline)) void profiledRestarts(eng::Engine& engine, int count) {
    for (int i = 0; i < count; ++i) {
        engine.loadSceneNow(1);
        engine.runFrame();
    }
}
// One frame of a level, alone, for a profiler: RS_PROFILE_FRAME=N runs frame N of "level" through
// here (collect with --toggle-collect='benchstage::profiledOneFrame*').
__attribute__((noinline)) void profiledOneFrame(eng::Engine& engine) { engine.runFrame(); }

// A whole level, frame by frame, to its end: the worst frames with where they fell.
__attribute__((noinline)) int profiledLevel(GameRun& run) {
    const char* only = std::getenv("RS_PROFILE_FRAME");
    const int onlyFrame = only ? std::atoi(only) : -1;
    struct Frame {
        double ms;
        int index;
        float z;
        int crowd;
    };
    std::vector<Frame> frames;
    for (int i = 0; i < 60 * 240 && !run.levelOver(); ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (onlyFrame < 0) profiledFrames(run.engine(), 1);
        else if (i == onlyFrame) profiledOneFrame(run.engine());
        else run.engine().runFrame();
        frames.push_back({std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(), i,
                          run.playerZ(), run.crowdSize()});
    }
    std::vector<Frame> byTime = frames;
    std::sort(byTime.begin(), byTime.end(), [](const Frame& a, const Frame& b) { return a.ms > b.ms; });
    const size_t p99 = byTime.size() / 100;
    std::printf("%zu frames%s; worst %.3f ms, 99th percentile %.3f ms\n", frames.size(),
                run.levelOver() ? "" : " (did not end)", byTime.empty() ? 0.0 : byTime[0].ms,
                byTime.empty() ? 0.0 : byTime[p99].ms);
    for (size_t i = 0; i < byTime.size() && i < 8; ++i)
        std::printf("  frame %5d: %7.3f ms  player z %6.1f  crowd %d\n", byTime[i].index, byTime[i].ms, byTime[i].z,
                    byTime[i].crowd);
    return run.levelOver() ? 0 : 1;
}
} // namespace benchstage

int main(int argc, char** argv) {
    const int followers = argc > 1 ? std::atoi(argv[1]) : 300;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 300;
    const bool straight = argc > 3 && std::strcmp(argv[3], "straightforward") == 0;
    const bool restarts = argc > 4 && std::strcmp(argv[4], "restart") == 0;
    const bool level = argc > 4 && std::strcmp(argv[4], "level") == 0;
    const bool game = restarts || level || (argc > 4 && std::strcmp(argv[4], "game") == 0);
    const bool sap = argc > 3 && std::strcmp(argv[3], "sap") == 0;
    const benchstage::Settings settings = straight ? benchstage::Settings::Straightforward
                                          : sap    ? benchstage::Settings::SweepAndPrune
                                                   : benchstage::Settings::Chosen;
    std::unique_ptr<benchstage::StageRun> stage;
    std::unique_ptr<benchstage::GameRun> real;
    eng::Engine* engine = nullptr;
    if (game) {
        real = std::make_unique<benchstage::GameRun>(followers, settings);
        if (!real->ready()) {
            std::fprintf(stderr, "stage-profile: %s\n", real->error().c_str());
            return 1;
        }
        engine = &real->engine();
    } else {
        stage = std::make_unique<benchstage::StageRun>(followers, settings);
        stage->warmUp();
        engine = &stage->engine();
    }
    if (restarts) {
        const auto t0 = std::chrono::steady_clock::now();
        benchstage::profiledRestarts(*engine, frames);
        std::printf("%d restarts: %.1f ms each\n", frames,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / frames);
        return 0;
    }
    if (level) return benchstage::profiledLevel(*real);
    auto contactsNow = [&] { return real ? real->contacts() : stage->contacts(); };
    // RS_EVENT_HISTOGRAM=1: the profiled frames' contacts by type and layers.
    std::map<std::tuple<std::string, std::string, std::string>, uint64_t> histogram;
    if (std::getenv("RS_EVENT_HISTOGRAM"))
        engine
            ->addHook(
                eng::FrameStep::Physics,
                [&histogram] {
                    for (const eng::ContactEvent& e : eng::PhysicsSystem::get().world().events()) {
                        auto layer = [](void* user) {
                            return eng::Layers::layerToName(static_cast<eng::Collider*>(user)->gameObject().layer);
                        };
                        std::string a = layer(e.userA), b = layer(e.userB);
                        if (b < a) std::swap(a, b);
                        ++histogram[{eng::contactTypeName(e.type), a, b}];
                    }
                },
                eng::HookPlace::After)
            .release();
    // RS_TRACE=1: the player's place and the crowd every second before the profiled frames.
    if (std::getenv("RS_TRACE") && real)
        for (int i = 0; i < frames; i += 60) {
            std::printf("frame %d: player z %.1f, crowd %d\n", i, real->playerZ(), real->crowdSize());
            benchstage::profiledFrames(*engine, 60);
        }
    // RS_ALLOC_TRACE=N: the call stacks of the first N allocations in the profiled frames.
    if (const char* n = std::getenv("RS_ALLOC_TRACE")) bench::traceAllocations(std::atoi(n));
    const uint64_t before = bench::allocationCount();
    const uint64_t contacts = contactsNow();
    const int64_t stepsBefore = eng::PhysicsSystem::get().world().stepCount();
    benchstage::profiledFrames(*engine, frames);
    std::printf("physics steps: %.2f per frame (frame time %.4f s, time scale %.2f)\n",
                static_cast<double>(eng::PhysicsSystem::get().world().stepCount() - stepsBefore) / frames,
                engine->unscaledDeltaTime(), engine->timeScale());
    const uint64_t allocs = bench::allocationCount() - before;
    bench::traceAllocations(0);
    std::printf("%d followers, %d frames: %.2f heap allocations per frame, %.1f contacts per frame, player at z %.1f\n",
                followers, frames, static_cast<double>(allocs) / frames,
                static_cast<double>(contactsNow() - contacts) / frames, real ? real->playerZ() : stage->playerZ());
    std::printf("physics world: %d colliders, %d bodies\n", eng::PhysicsSystem::get().world().colliderCount(),
                eng::PhysicsSystem::get().world().bodyCount());
    for (const auto& [k, n] : histogram)
        std::printf("  %-15s %-9s %-9s %8.2f per frame\n", std::get<0>(k).c_str(), std::get<1>(k).c_str(),
                    std::get<2>(k).c_str(), static_cast<double>(n) / frames);
    return 0;
}
