// The counting allocator puts each allocation down to our code or to a library by the first
// caller outside the C and C++ runtimes: directly, through operator new and through libc alike.
#include "AllocationProbe.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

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

// Eight frames: frame i makes i allocations from our code and one from a library. One frame in
// four classified: frames 0 and 4, so (0 + 4) / 2 of ours per classified frame.
TEST(AllocationCounter, FrameCountersSplitOnlyTheClassifiedFrames) {
    struct Expect {
        int every;
        double ours;
    };
    for (const Expect e : {Expect{1, 3.5}, Expect{4, 2.0}, Expect{0, -1}}) {
        bench::FrameAllocations frames(e.every);
        for (int i = 0; i < 8; ++i) {
            frames.begin();
            for (int k = 0; k < i; ++k) {
                g_sink = std::malloc(16);
                std::free(g_sink);
            }
            g_sink = probeMalloc(16);
            probeFree(g_sink);
            frames.end();
        }
        std::map<std::string, double> counters;
        frames.report(counters);
        EXPECT_EQ(counters["allocs/frame"], (28.0 + 8.0) / 8.0) << "one frame in " << e.every;
        if (e.every == 0) {
            EXPECT_EQ(counters.count("allocs_ours/frame"), 0u);
            continue;
        }
        EXPECT_EQ(counters["allocs_ours/frame"], e.ours) << "one frame in " << e.every;
        EXPECT_EQ(counters["allocs_lib/frame"], 1.0) << "one frame in " << e.every;
    }
}

} // namespace
