#include "eng/platform/FolderLock.h"

#include "eng/platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace eng {

FolderLock::~FolderLock() { release(); }

void FolderLock::release() {
    if (fd_ >= 0) ::close(fd_); // closing the last descriptor lets go of the lock
    fd_ = -1;
}

FolderLock::Outcome FolderLock::acquire(const std::string& folder) {
    release();
    error_.clear();
    DirCheck dir = Paths::ensureDir(folder);
    std::string file = folder + "/" + fileName();
    // A read-only folder may still hold a lock file from earlier runs; a read-only descriptor
    // can carry the lock as well.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error_ = "cannot open the lock file " + file + ": " + std::strerror(errno) +
                 (dir.writable ? std::string() : " (" + dir.error + ")");
        return Outcome::NoLock;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        std::string holder;
        char buf[32] = {};
        ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
        if (n > 0) holder = std::string(buf, static_cast<size_t>(n));
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
        ::close(fd);
        if (err != EWOULDBLOCK) {
            error_ = "cannot lock " + file + ": " + std::strerror(err);
            return Outcome::NoLock;
        }
        error_ = "the data folder " + folder + " is in use by another copy of the game" +
                 (holder.empty() ? std::string() : " (process " + holder + ")") +
                 "; close it, or give this one another folder with --data-dir";
        return Outcome::InUse;
    }
    // Who holds it, for the message a second copy prints.
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
    fd_ = fd;
    return Outcome::Held;
}

} // namespace eng
