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

// The allocations of measured frames, for the frame benchmarks: begin() and end() around each
// frame. Every frame counts towards allocs/frame; one frame in `classifyEvery` on average is
// classified (0: none), and allocs_ours/frame and allocs_lib/frame are per classified frame.
// Classifying one frame in a few keeps the stack walks out of the median frame. The frames are
// drawn at random (a fixed seed, so a run repeats): a fixed stride would miss for ever work that
// comes at a period of its own (a shot every 18 frames is never on a multiple of 4).
class FrameAllocations {
public:
    explicit FrameAllocations(int classifyEvery = 1) : every_(classifyEvery) {}
    void begin() {
        classifying_ = every_ == 1 || (every_ > 1 && next() % static_cast<uint32_t>(every_) == 0);
        classifyAllocations(classifying_);
        start_ = allocationCounts();
    }
    void end() {
        const AllocationCounts n = allocationCounts() - start_;
        classifyAllocations(false);
        total_ += n.total;
        ++frames_;
        if (!classifying_) return;
        split_ += n;
        ++classified_;
    }
    // Counters is Google Benchmark's state.counters.
    template <class Counters>
    void report(Counters& counters) const {
        counters["allocs/frame"] = per(total_, frames_);
        if (every_ <= 0) return;
        counters["allocs_ours/frame"] = per(split_.ours, classified_);
        counters["allocs_lib/frame"] = per(split_.library, classified_);
    }

private:
    uint32_t next() { // xorshift32
        rng_ ^= rng_ << 13;
        rng_ ^= rng_ >> 17;
        rng_ ^= rng_ << 5;
        return rng_;
    }
    static double per(uint64_t n, uint64_t frames) {
        return static_cast<double>(n) / static_cast<double>(frames ? frames : 1);
    }
    int every_;
    bool classifying_ = false;
    AllocationCounts start_, split_;
    uint32_t rng_ = 0x9E3779B9u;
    uint64_t total_ = 0, frames_ = 0, classified_ = 0;
};

// Prints the call stacks of the next `count` allocations to stderr (finding what allocates).
void traceAllocations(int count);

// Peak resident memory of this process in mebibytes (getrusage).
double peakResidentMiB();

} // namespace bench
