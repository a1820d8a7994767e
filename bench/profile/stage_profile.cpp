// Runs the benchmark stage for a number of frames, for profilers: instruction counts under
// callgrind are reproducible where wall-clock times on a shared machine are not.
//
//   stage-profile [FOLLOWERS=300] [FRAMES=300] [chosen|straightforward] [stage|game|restart]
// "game" runs the real gameplay scene (level 12, the bot playing, the followers recruited) instead
// of the benchmark stage.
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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>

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
} // namespace benchstage

int main(int argc, char** argv) {
    const int followers = argc > 1 ? std::atoi(argv[1]) : 300;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 300;
    const bool straight = argc > 3 && std::strcmp(argv[3], "straightforward") == 0;
    const bool restarts = argc > 4 && std::strcmp(argv[4], "restart") == 0;
    const bool game = restarts || (argc > 4 && std::strcmp(argv[4], "game") == 0);
    const benchstage::Settings settings = straight ? benchstage::Settings::Straightforward : benchstage::Settings::Chosen;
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
    auto contactsNow = [&] { return real ? real->contacts() : stage->contacts(); };
    // RS_EVENT_HISTOGRAM=1: the profiled frames' contacts by type and layers.
    std::map<std::tuple<std::string, std::string, std::string>, uint64_t> histogram;
    if (std::getenv("RS_EVENT_HISTOGRAM"))
        engine->addHook(eng::FrameStep::Physics, [&histogram] {
            for (const eng::ContactEvent& e : eng::PhysicsSystem::get().world().events()) {
                auto layer = [](void* user) { return eng::Layers::layerToName(static_cast<eng::Collider*>(user)->gameObject().layer); };
                std::string a = layer(e.userA), b = layer(e.userB);
                if (b < a) std::swap(a, b);
                ++histogram[{eng::contactTypeName(e.type), a, b}];
            }
        }, eng::HookPlace::After).release();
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
        std::printf("  %-15s %-9s %-9s %8.2f per frame\n", std::get<0>(k).c_str(), std::get<1>(k).c_str(), std::get<2>(k).c_str(),
                    static_cast<double>(n) / frames);
    return 0;
}
