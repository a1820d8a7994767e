#include "engine/nav/NavWorldImpl.h"

#include <cstdlib>
#include <mutex>

namespace eng::nav {

// The navigation library's memory from free lists by power-of-two size: a tile carved again
// when an obstacle stops (its data made anew each time) reuses freed blocks instead of going to
// the heap in a running level. Blocks keep their class in a header; beyond 4 MiB they are plain.
namespace navmem {
constexpr size_t kHeader = 16;
constexpr int kClasses = 17; // 64 B .. 4 MiB
void* g_free[kClasses] = {};
std::mutex g_lock; // the mesh build works in several threads

int classFor(size_t bytes) {
    size_t size = 64;
    for (int c = 0; c < kClasses; ++c, size <<= 1)
        if (bytes <= size) return c;
    return -1;
}
void* allocate(size_t size, dtAllocHint) {
    const int c = classFor(size + kHeader);
    unsigned char* block = nullptr;
    if (c >= 0) {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_free[c]) {
            block = static_cast<unsigned char*>(g_free[c]);
            g_free[c] = *reinterpret_cast<void**>(block);
        }
    }
    if (!block) {
        block = static_cast<unsigned char*>(std::malloc(c >= 0 ? (size_t(64) << c) : size + kHeader));
        if (!block) return nullptr;
    }
    *reinterpret_cast<int*>(block) = c;
    return block + kHeader;
}
void release(void* p) {
    if (!p) return;
    unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
    const int c = *reinterpret_cast<int*>(block);
    if (c < 0) {
        std::free(block);
        return;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    *reinterpret_cast<void**>(block) = g_free[c];
    g_free[c] = block;
}
// Installed when the program starts, before anything of the library is made, so every block it
// frees has its header.
struct Install {
    Install() { dtAllocSetCustom(allocate, release); }
};
const Install g_install;
} // namespace navmem

bool memoryInstalled() { return true; }

} // namespace eng::nav
