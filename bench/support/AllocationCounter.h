#pragma once
// Heap allocations counted in the benchmark executables: bench/support/AllocationCounter.cpp is
// linked into every one of them and counts every malloc, calloc, realloc and aligned allocation of
// the process (operator new included, and the libraries' own allocations).
//
// While classifying is on, each allocation is also put down to whoever asked for it: the first
// caller outside the C and C++ runtimes (libc, libstdc++, libgcc, the dynamic loader). A caller in
// the executable's own code (the engine and the game, linked in) makes it ours; one in any other
// shared library (the GL driver, the windowing library, the physics library) makes it the
// library's. So a std::vector growing in our code, or strdup called from our code, is ours, and
// the driver's own calloc, or a std::string it builds, is the library's.
#include <cstdint>

namespace bench {

struct AllocationCounts {
    uint64_t total = 0;   // every allocation, classifying on or off
    uint64_t ours = 0;    // while classifying: from the executable's code
    uint64_t library = 0; // while classifying: from another shared library

    AllocationCounts operator-(const AllocationCounts& o) const {
        return {total - o.total, ours - o.ours, library - o.library};
    }
    AllocationCounts& operator+=(const AllocationCounts& o) {
        total += o.total;
        ours += o.ours;
        library += o.library;
        return *this;
    }
};

// Allocations (any size, any thread) since the process started.
uint64_t allocationCount();
AllocationCounts allocationCounts();
// Bytes asked for by those allocations.
uint64_t allocatedBytes();

// Classifying costs a walk up the stack for the allocations made through the runtimes (a few
// frames, no allocation, no lock): keep it on around measured frames only, not around loads.
void classifyAllocations(bool on);

// Allocations while it lives, for a counter: Scope s; ...; s.count().
class AllocationScope {
public:
    AllocationScope() : start_(allocationCounts()) {}
    uint64_t count() const { return allocationCount() - start_.total; }
    AllocationCounts counts() const { return allocationCounts() - start_; }

private:
    AllocationCounts start_;
};

// The per-frame counters of the frame benchmarks: allocs/frame (all of them), allocs_ours/frame
// and allocs_lib/frame. Counters is Google Benchmark's state.counters.
template <class Counters>
void addAllocationCounters(Counters& counters, const AllocationCounts& a, uint64_t frames) {
    const double n = frames ? static_cast<double>(frames) : 1.0;
    counters["allocs/frame"] = static_cast<double>(a.total) / n;
    counters["allocs_ours/frame"] = static_cast<double>(a.ours) / n;
    counters["allocs_lib/frame"] = static_cast<double>(a.library) / n;
}

// Prints the call stacks of the next `count` allocations to stderr (finding what allocates).
void traceAllocations(int count);

// Peak resident memory of this process in mebibytes (getrusage).
double peakResidentMiB();

} // namespace bench
