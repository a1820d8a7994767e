// A counting allocator linked into every benchmark executable (see bench/CMakeLists.txt): the C
// allocation functions are replaced here, so every heap allocation of the process is counted,
// C++ operator new (which calls malloc) and the libraries' own allocators (the physics and
// navigation libraries call malloc directly) alike. Each one adds one relaxed atomic increment
// and then goes to the C library's allocator as it would otherwise.
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <execinfo.h>
#include <sys/resource.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {
std::atomic<uint64_t> g_count{0};
std::atomic<uint64_t> g_bytes{0};
std::atomic<int> g_traces{0};
thread_local bool t_tracing = false;
inline void note(size_t size) {
    g_count.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(size, std::memory_order_relaxed);
    if (g_traces.load(std::memory_order_relaxed) > 0 && !t_tracing) {
        t_tracing = true;
        if (g_traces.fetch_sub(1) > 0) {
            void* frames[24];
            const int n = backtrace(frames, 24);
            const char line[] = "---- allocation\n";
            (void)!write(2, line, sizeof line - 1);
            backtrace_symbols_fd(frames, n, 2);
        }
        t_tracing = false;
    }
}
} // namespace

namespace bench {
uint64_t allocationCount() { return g_count.load(std::memory_order_relaxed); }
uint64_t allocatedBytes() { return g_bytes.load(std::memory_order_relaxed); }
void traceAllocations(int count) { g_traces.store(count); }
double peakResidentMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0; // kilobytes on Linux
}
} // namespace bench

extern "C" {
void* malloc(size_t size) {
    note(size);
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
    note(n * size);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
    note(size);
    return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
void* memalign(size_t alignment, size_t size) {
    note(size);
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    note(size);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    note(size);
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(size_t size) {
    note(size);
    return __libc_memalign(4096, size);
}
}
