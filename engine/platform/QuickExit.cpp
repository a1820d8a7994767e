/*
 * Ends the process at once when armed, skipping static destructors and exit handlers.
 */
#include "eng/platform/QuickExit.h"

#include "eng/core/LogFile.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers report at a normal exit, so arm() does nothing in such builds.
#define RS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define RS_SANITIZED 1
#endif
#endif

namespace eng::QuickExit {
namespace {
std::atomic<bool> armed_{false};
}

void arm() {
#ifndef RS_SANITIZED
    armed_ = true;
#endif
}

bool armed() { return armed_; }

int leave(int code) {
    // Unarmed, the code goes back for main() to return.
    if (!armed_) return code;
    LogFile::close();
    // _exit() does not flush stdio buffers.
    std::fflush(nullptr);
    ::_exit(code);
}

} // namespace eng::QuickExit
