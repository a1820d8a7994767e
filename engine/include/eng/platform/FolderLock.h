#pragma once
// One running game per data folder: an exclusive lock (flock) on a lock file inside it, held
// until the lock object goes away or the process ends (the kernel lets go of it even after a
// crash or SIGKILL, so a stale lock file never shuts the player out).
#include <string>

namespace eng {

class FolderLock {
public:
    enum class Outcome {
        Held, // this process holds the folder
        InUse, // another process holds it; `error` says which
        NoLock, // no lock could be taken (the folder cannot be made or written); the caller
        // goes on, since such a folder saves nothing anyway
    };

    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock on `folder`/rallyshot.lock without waiting, creating the folder if needed.
    Outcome acquire(const std::string& folder);
    void release();
    // Why the lock is not held, in one line (empty when it is).
    const std::string& error() const { return error_; }
    static const char* fileName() { return "rallyshot.lock"; }

private:
    int fd_ = -1;
    std::string error_;
};

} // namespace eng
