// A counting allocator linked into every benchmark executable (see bench/CMakeLists.txt): the C
// allocation functions are replaced here, so every heap allocation of the process is counted,
// C++ operator new (which calls malloc) and the libraries' own allocators (the physics and
// navigation libraries call malloc directly) alike. Each one adds one relaxed atomic increment
// and then goes to the C library's allocator as it would otherwise.
//
// Classifying (AllocationCounter.h) looks at the caller of malloc: in the executable, ours; in a
// shared library other than the runtimes, the library's; in a runtime (operator new, strdup,
// std::string's growth), the stack is walked with the unwinder to the first caller outside the
// runtimes. The address ranges are taken once at start-up; nothing here allocates or takes a
// lock that malloc takes (the unwinder finds its tables without the loader's lock), and a
// thread-local flag keeps an allocation made while classifying from classifying again.
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <execinfo.h>
#include <link.h>
#include <sys/resource.h>
#include <unistd.h>
#include <unwind.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {
std::atomic<uint64_t> g_count{0};
std::atomic<uint64_t> g_ours{0};
std::atomic<uint64_t> g_library{0};
std::atomic<uint64_t> g_bytes{0};
std::atomic<int> g_traces{0};
std::atomic<bool> g_classify{false};
thread_local bool t_busy = false;

// Who owns a code address.
enum class Owner { Ours, Runtime, Library };

// Executable segments of the executable and of the runtimes, found once at start-up.
struct Range {
    uintptr_t begin, end;
    Owner owner;
};
constexpr int kMaxRanges = 32;
Range g_ranges[kMaxRanges];
std::atomic<int> g_rangeCount{0};

bool isRuntime(const char* path) {
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    for (const char* prefix : {"libc.so", "libstdc++.so", "libgcc_s.so", "ld-linux", "libm.so", "libpthread.so"})
        if (std::strncmp(base, prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

struct Listing {
    int n = 0;
    bool first = true; // the first object listed is the executable
};

int addRanges(dl_phdr_info* info, size_t, void* data) {
    auto& list = *static_cast<Listing*>(data);
    int& n = list.n;
    Owner owner;
    if (list.first) owner = Owner::Ours;
    else if (info->dlpi_name && isRuntime(info->dlpi_name)) owner = Owner::Runtime;
    else return 0; // every other object is a library: no range needed
    for (int i = 0; i < info->dlpi_phnum && n < kMaxRanges; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
        const uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
        g_ranges[n++] = {begin, begin + ph.p_memsz, owner};
    }
    list.first = false;
    return 0;
}

__attribute__((constructor(101))) void findRanges() {
    Listing list;
    t_busy = true;
    dl_iterate_phdr(addRanges, &list);
    t_busy = false;
    g_rangeCount.store(list.n, std::memory_order_release);
}

Owner ownerOf(uintptr_t returnAddress) {
    const uintptr_t at = returnAddress - 1; // inside the call instruction, not past a function's end
    const int n = g_rangeCount.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (at >= g_ranges[i].begin && at < g_ranges[i].end) return g_ranges[i].owner;
    return Owner::Library;
}

// The stack walk: frames up to the one malloc returns to are the counter's own; from there the
// first frame outside the runtimes decides.
struct Walk {
    uintptr_t mallocCaller;
    bool reached = false;
    int depth = 0;
    Owner owner = Owner::Library; // a stack of runtime frames only: a runtime's own work
};

_Unwind_Reason_Code step(_Unwind_Context* context, void* data) {
    auto& w = *static_cast<Walk*>(data);
    if (++w.depth > 64) return _URC_END_OF_STACK;
    const auto ip = static_cast<uintptr_t>(_Unwind_GetIP(context));
    if (!w.reached) {
        w.reached = ip == w.mallocCaller;
        return _URC_NO_REASON;
    }
    const Owner o = ownerOf(ip);
    if (o == Owner::Runtime) return _URC_NO_REASON;
    w.owner = o;
    return _URC_END_OF_STACK;
}

void classify(uintptr_t mallocCaller) {
    Owner o = ownerOf(mallocCaller);
    if (o == Owner::Runtime) {
        Walk w{mallocCaller};
        _Unwind_Backtrace(step, &w);
        o = w.owner;
    }
    (o == Owner::Ours ? g_ours : g_library).fetch_add(1, std::memory_order_relaxed);
}

inline void note(size_t size, void* caller) {
    g_count.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(size, std::memory_order_relaxed);
    if (t_busy) return;
    if (g_classify.load(std::memory_order_relaxed)) {
        t_busy = true;
        classify(reinterpret_cast<uintptr_t>(caller));
        t_busy = false;
    }
    if (g_traces.load(std::memory_order_relaxed) > 0) {
        t_busy = true;
        if (g_traces.fetch_sub(1) > 0) {
            void* frames[24];
            const int n = backtrace(frames, 24);
            const char line[] = "---- allocation\n";
            (void)!write(2, line, sizeof line - 1);
            backtrace_symbols_fd(frames, n, 2);
        }
        t_busy = false;
    }
}
} // namespace

namespace bench {
uint64_t allocationCount() { return g_count.load(std::memory_order_relaxed); }
AllocationCounts allocationCounts() {
    return {g_count.load(std::memory_order_relaxed), g_ours.load(std::memory_order_relaxed),
            g_library.load(std::memory_order_relaxed)};
}
uint64_t allocatedBytes() { return g_bytes.load(std::memory_order_relaxed); }
void classifyAllocations(bool on) { g_classify.store(on, std::memory_order_relaxed); }
void traceAllocations(int count) { g_traces.store(count); }
double peakResidentMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0; // kilobytes on Linux
}
} // namespace bench

#define RS_CALLER __builtin_return_address(0)

extern "C" {
void* malloc(size_t size) {
    note(size, RS_CALLER);
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
    note(n * size, RS_CALLER);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
    note(size, RS_CALLER);
    return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
void* memalign(size_t alignment, size_t size) {
    note(size, RS_CALLER);
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    note(size, RS_CALLER);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    note(size, RS_CALLER);
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(size_t size) {
    note(size, RS_CALLER);
    return __libc_memalign(4096, size);
}
}
