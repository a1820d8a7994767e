#pragma once
// Heap allocations counted in the benchmark executables: bench/support/AllocationCounter.cpp is
// linked into every one of them and replaces the global operator new and delete by versions that
// count and then use malloc and free.
#include <cstdint>

namespace bench {

// Allocations (every operator new, any size) since the process started.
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

// Peak resident memory of this process in mebibytes (getrusage).
double peakResidentMiB();

} // namespace bench
