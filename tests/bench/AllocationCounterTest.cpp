// The counting allocator puts each allocation down to our code or to a library by the first
// caller outside the C and C++ runtimes: directly, through operator new and through libc alike.
#include "AllocationProbe.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace {

void* volatile g_sink = nullptr;

struct Case {
    const char* name;
    std::function<void*()> allocate;
    std::function<void(void*)> release;
    bool ours;
};

TEST(AllocationCounter, PutsEachAllocationDownToWhoAskedForIt) {
    const Case cases[] = {
        {"malloc from our code", [] { return std::malloc(40); }, [](void* p) { std::free(p); }, true},
        {"new from our code", [] { return static_cast<void*>(new int[8]); },
         [](void* p) { delete[] static_cast<int*>(p); }, true},
        {"strdup from our code", [] { return static_cast<void*>(strdup("a copy")); }, [](void* p) { std::free(p); },
         true},
        {"asprintf from our code (malloc two runtime frames down)",
         [] {
             char* text = nullptr;
             return asprintf(&text, "%d copies", 200) >= 0 ? static_cast<void*>(text) : nullptr;
         },
         [](void* p) { std::free(p); }, true},
        {"a long std::string from our code", [] { return static_cast<void*>(new std::string(200, 'x')); },
         [](void* p) { delete static_cast<std::string*>(p); }, true},
        {"malloc from a library", [] { return probeMalloc(40); }, probeFree, false},
        {"strdup from a library", [] { return static_cast<void*>(probeStrdup("a copy")); }, probeFree, false},
        {"new from a library", [] { return probeNew(); }, probeDelete, false},
    };
    bench::classifyAllocations(true);
    for (const Case& c : cases) {
        const bench::AllocationScope scope;
        g_sink = c.allocate();
        const bench::AllocationCounts n = scope.counts();
        c.release(g_sink);
        EXPECT_GE(n.total, 1u) << c.name;
        EXPECT_EQ(n.ours + n.library, n.total) << c.name;
        EXPECT_EQ(c.ours ? n.ours : n.library, n.total) << c.name << ": ours " << n.ours << ", library " << n.library;
    }
    bench::classifyAllocations(false);
}

TEST(AllocationCounter, CountsEveryAllocationButClassifiesOnlyWhenAsked) {
    bench::classifyAllocations(false);
    const bench::AllocationScope scope;
    g_sink = std::malloc(16);
    std::free(g_sink);
    g_sink = probeMalloc(16);
    probeFree(g_sink);
    const bench::AllocationCounts n = scope.counts();
    EXPECT_EQ(n.total, 2u);
    EXPECT_EQ(n.ours, 0u);
    EXPECT_EQ(n.library, 0u);
}

// 720 frames, each with one allocation from a library; one from our code every 18th frame (a shot
// at its own period, out of step with any stride of 4). Classifying one frame in four must still
// see our allocations at about their rate, 1/18 a frame.
TEST(AllocationCounter, FrameCountersSplitOnlyTheClassifiedFrames) {
    constexpr int kFrames = 720;
    struct Expect {
        int every;
        double oursLow, oursHigh; // per classified frame
    };
    for (const Expect e : {Expect{1, 1.0 / 18, 1.0 / 18}, Expect{4, 0.02, 0.1}, Expect{0, 0, 0}}) {
        bench::FrameAllocations frames(e.every);
        for (int i = 0; i < kFrames; ++i) {
            frames.begin();
            if (i % 18 == 1) {
                g_sink = std::malloc(16);
                std::free(g_sink);
            }
            g_sink = probeMalloc(16);
            probeFree(g_sink);
            frames.end();
        }
        std::map<std::string, double> counters;
        frames.report(counters);
        EXPECT_DOUBLE_EQ(counters["allocs/frame"], 1.0 + 1.0 / 18) << "one frame in " << e.every;
        if (e.every == 0) {
            EXPECT_EQ(counters.count("allocs_ours/frame"), 0u);
            continue;
        }
        EXPECT_GE(counters["allocs_ours/frame"], e.oursLow - 1e-9) << "one frame in " << e.every;
        EXPECT_LE(counters["allocs_ours/frame"], e.oursHigh + 1e-9) << "one frame in " << e.every;
        EXPECT_EQ(counters["allocs_lib/frame"], 1.0) << "one frame in " << e.every;
    }
}

} // namespace
