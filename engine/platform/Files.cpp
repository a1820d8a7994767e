/*
 * Reads, replaces and appends whole files through POSIX descriptors, and tells callers about
 * failure by return value alone. A replacement goes to a temporary file beside the target, is
 * synced, and only then renamed over it, so another reader finds either the old content or the
 * new, not a half-written mix.
 */
#include "eng/platform/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace eng {

namespace {

// A write may take fewer bytes than asked, so this moves on by what was taken and goes round
// again; a signal that interrupts the call just repeats it.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::optional<std::string> Files::read(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

bool Files::replace(const std::string& path, const std::string& bytes) {
    // The same folder means the same file system, which rename() needs; the process id keeps two
    // processes from sharing one temporary file.
    std::string tmp = path + ".tmp-" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    // close() stands first so that it runs even when the write has already failed.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        const int why = errno; // the failed step's, not the clean-up's
        ::unlink(tmp.c_str());
        errno = why;
    }
    return ok;
}

bool Files::appendSynced(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    bool ok = n == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

bool Files::canWriteIn(const std::string& dir) {
    // A real file is created and written, since a full disk shows up only then.
    std::string probe = dir + "/.probe-" + std::to_string(::getpid());
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool wrote = writeAll(fd, "ok\n", 3);
    ::close(fd);
    ::unlink(probe.c_str());
    return wrote;
}

} // namespace eng
