#pragma once
// Heap allocations counted in the benchmark executables: bench/support/AllocationCounter.cpp is
// linked into every one of them and counts every malloc, calloc, realloc and aligned allocation of
// the process (operator new included, and the libraries' own allocations).
#include <cstdint>

namespace bench {

// Allocations (any size, any thread) since the process started.
uint64_t allocationCount();
// Bytes asked for by those allocations.
uint64_t allocatedBytes();

// Allocations while it lives, for a counter: Scope s; ...; s.count().
class AllocationScope {
public:
    AllocationScope() : start_(allocationCount()) {}
    uint64_t count() const { return allocationCount() - start_; }

private:
    uint64_t start_;
};

// Prints the call stacks of the next `count` allocations to stderr (finding what allocates).
void traceAllocations(int count);

// Peak resident memory of this process in mebibytes (getrusage).
double peakResidentMiB();

} // namespace bench
