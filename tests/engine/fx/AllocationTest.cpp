// Once warmed up, simulating effects and building the draw list take no memory from the heap.
#include "support/TestEngine.h"
#include "support/TestPictures.h"

#include "engine/fx/Effects.h"
#include "eng/fx/ParticleEffect.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

namespace {
std::atomic<long> g_allocations{0};
}

// Counts every allocation of the test program. All plain forms are replaced together so that
// each allocation is freed by its own kind (the sanitizer builds check that).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
void* counted(std::size_t n) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* countedOrThrow(std::size_t n) {
    if (void* p = counted(n)) return p;
    throw std::bad_alloc();
}
} // namespace
void* operator new(std::size_t n) { return countedOrThrow(n); }
void* operator new[](std::size_t n) { return countedOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

struct FxAllocations : test::EngineFixture, ::testing::Test {
    FxAllocations() { test::registerTestPictures(); }
};

TEST_F(FxAllocations, NonePerFrameOnceWarmedUp) {
    auto roots = load(R"({"objects": [
        {"name": "Confetti", "components": [{"type": "ParticleEffect", "looping": true, "duration": 1.5, "rate": 400,
            "bursts": [{"time": 0, "count": 80}], "lifetime": [0.3, 1.2], "maxParticles": 300, "shape": "box",
            "speed": [1, 3], "gravity": 0.3, "drag": 0.5, "colorBetween": true, "color2": "#00ff00",
            "colorOverLife": {"to": "#ffffff00"}, "sizeOverLife": {"from": 1, "to": 0.2}, "material": "test-card"}],
         "children": [{"name": "Hearts", "components": [{"type": "ParticleEffect", "space": "local", "looping": true,
            "rate": 60, "lifetime": 0.5, "shape": "cone", "radius": 0.3, "material": "test-badge"}]}]}
    ]})");
    roots[0]->getComponent<eng::ParticleEffect>()->play();
    auto& effects = eng::Effects::get();
    auto run = [&](int n) {
        for (int i = 0; i < n; ++i) {
            roots[0]->transform().setPosition(eng::Vec3(0, 0, 0.1f * static_cast<float>(i)));
            engine.runFrame();
            effects.drawList();
        }
    };
    run(240);
    ASSERT_GT(effects.liveParticleCount(), 100);
    long before = g_allocations.load();
    run(240);
    EXPECT_EQ(g_allocations.load() - before, 0);
    EXPECT_GT(effects.liveParticleCount(), 100);
}

} // namespace
