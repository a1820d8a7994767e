#pragma once
// The crowd sizes (friends on top of the player) the frame and physics benchmarks run at, for
// Google Benchmark's Apply: BENCHMARK(BM_X)->Apply(bench::crowdSizes)->Arg(1000).
#include <benchmark/benchmark.h>

namespace bench {

inline void crowdSizes(benchmark::internal::Benchmark* b) {
    for (int n : {0, 50, 100, 200, 300, 400}) b->Arg(n);
}

} // namespace bench
