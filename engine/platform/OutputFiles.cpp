/*
 * Keeps output the player asks for, such as screenshots, from landing on the files that hold the
 * saved progress. openForWrite() asks refusal() first and opens the path only when that returns an
 * empty string. refusal() looks at the data and state folders from Paths, comparing by name and
 * then by file identity, while linkBetween() looks for symbolic links along a folder path.
 */
#include "eng/platform/OutputFiles.h"

#include "eng/platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace eng {

namespace fs = std::filesystem;

namespace {
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
// Links in the part of the path that exists are followed and the rest is tidied as text, so a
// target that is yet to be created can still be compared with a folder.
fs::path resolved(const fs::path& p) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return ec ? p.lexically_normal() : r;
}
} // namespace

bool OutputFiles::keptName(const std::string& name) {
    // Matching by prefix lets one test cover the database and whatever is named after it.
    const std::string progress = fs::path(Paths::prefsFile()).filename().string();
    // The progress file and its journals ("-journal", "-wal", "-shm"), the lock file, the logs.
    if (!progress.empty() && name.rfind(progress, 0) == 0) return true;
    if (endsWith(name, ".lock")) return true;
    return name.rfind("rallyshot.log", 0) == 0;
}

std::string OutputFiles::refusal(const std::string& path) {
    if (path.empty()) return {};
    const fs::path target = resolved(path);
    const std::string name = target.filename().string();
    // stat() follows links, so this identifies the file that would really be written to. A path
    // that does not exist yet can only clash by name.
    struct stat out {};
    const bool exists = stat(path.c_str(), &out) == 0;
    for (const std::string& dir : {Paths::dataDir(), Paths::stateDir()}) {
        if (dir.empty()) continue;
        const fs::path folder = resolved(dir);
        if (target.parent_path() == folder && keptName(name))
            return "'" + path + "' would overwrite " + (target.string() == path ? "" : "'" + target.string() + "', ") +
                   "a file that keeps the saved progress; choose another file";
        if (!exists) continue;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            if (!keptName(entry.path().filename().string())) continue;
            struct stat kept {};
            // Device and inode together identify a file, which finds a hard link in some other
            // folder under a harmless name, where the name test above sees nothing.
            if (stat(entry.path().c_str(), &kept) == 0 && kept.st_dev == out.st_dev && kept.st_ino == out.st_ino)
                return "'" + path + "' is the same file as '" + entry.path().string() +
                       "', which keeps the saved progress; choose another file";
        }
    }
    return {};
}

int OutputFiles::openForWrite(const std::string& path, std::string& error) {
    // This has to come before the open, because O_TRUNC empties the file at once.
    if (std::string why = refusal(path); !why.empty()) {
        error = "cannot write " + why;
        return -1;
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno == ELOOP ? "cannot write '" + path + "': it is a symbolic link, which is not followed"
                               : "cannot write '" + path + "': " + std::strerror(errno);
        return -1;
    }
    return fd;
}

std::string OutputFiles::linkBetween(const std::string& root, const std::string& folder) {
    const fs::path base = fs::path(root).lexically_normal(), full = fs::path(folder).lexically_normal();
    auto rel = full.lexically_relative(base);
    fs::path walk = base;
    for (const auto& part : rel) {
        if (part == "." || part.empty()) continue;
        walk /= part;
        struct stat st {};
        // lstat() looks at the link itself where stat() would look through it. With root "/d" and
        // folder "/d/shots/a", the loop tests "/d/shots" and then "/d/shots/a"; the root itself is
        // not tested.
        if (lstat(walk.c_str(), &st) != 0) return {}; // made later as a real folder
        if (S_ISLNK(st.st_mode))
            return "'" + walk.string() +
                   "' is a symbolic link; screenshots go only into real folders of the data folder";
    }
    return {};
}

} // namespace eng
