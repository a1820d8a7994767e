// Once warmed up, simulating effects and building the draw list take no memory from the heap.
#include "support/TestEngine.h"
#include "support/TestPictures.h"

#include "eng/core/Log.h"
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

namespace {

// A pool of two chunks shared by two effects: once it is full a burst is cut short (the rest
// counted as dropped), the particles alive are kept as they were, and nothing comes from the
// heap; chunks freed by particles that die are handed out again.
TEST_F(FxAllocations, AFullPoolDropsTheNewParticlesAndKeepsTheLiveOnes) {
    auto& effects = eng::Effects::get();
    auto& pool = effects.pool();
    ASSERT_TRUE(pool.resize(2 * eng::ParticlePool::kChunk));
    auto roots = load(R"({"objects": [
        {"name": "A", "components": [{"type": "ParticleEffect", "lifetime": 1, "speed": [1, 2], "maxParticles": 64}]},
        {"name": "B", "components": [{"type": "ParticleEffect", "lifetime": 10, "maxParticles": 64}]}
    ]})");
    auto* a = roots[0]->getComponent<eng::ParticleEffect>();
    auto* b = roots[1]->getComponent<eng::ParticleEffect>();
    std::vector<eng::Vec3> born;
    born.reserve(16);
    const long before = g_allocations.load();
    a->emit(12); // both chunks, four slots left in the second
    for (int i = 0; i < a->particleCount(); ++i) born.push_back(a->particle(i).velocity);
    b->emit(5); // no chunk left for B
    a->emit(6); // four fit into A's last chunk
    EXPECT_EQ(g_allocations.load() - before, 0);
    EXPECT_EQ(a->particleCount(), 16);
    EXPECT_EQ(b->particleCount(), 0);
    EXPECT_EQ(pool.dropped(), 5 + 2);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(a->particle(i).velocity, born[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(effects.liveParticleCount(), 16);

    frames(90); // A's particles die and give their chunks back
    EXPECT_EQ(a->particleCount(), 0);
    EXPECT_EQ(pool.chunksInUse(), 0);
    b->emit(9);
    EXPECT_EQ(b->particleCount(), 9);
    EXPECT_EQ(pool.dropped(), 7);
    EXPECT_EQ(pool.chunksTouched(), 2);
    eng::LogCapture log;
    EXPECT_FALSE(pool.resize(64)); // storage in use: kept
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "particle pool: cannot resize while 16 particles' storage is in use"));
    EXPECT_EQ(pool.capacity(), 2 * eng::ParticlePool::kChunk);
}

} // namespace
