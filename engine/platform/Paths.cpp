/*
 * Decides where the game keeps its data and state, and creates those folders on request. An
 * override set with setOverride() wins for both; otherwise the XDG variables are used, then the
 * home folder. When no home can be found, an empty string passes through join() and the getters
 * until ensureDir() turns it into an error message, so callers must expect an empty path.
 */
#include "eng/platform/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace eng {
namespace {

const char* kAppFolder = "rallyshot";

// A static inside a function is built on first use, so other static objects may call Paths while
// they start up.
std::string& overrideStorage() {
    static std::string dir;
    return dir;
}

std::string homeDir() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    // The user database serves processes started without a usable HOME.
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
    return {};
}

// An XDG base folder: the variable when it holds an absolute path (relative values are
// ignored, as the base-directory convention asks), else the fallback under home.
std::string baseDir(const char* variable, const char* homeRelative) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return value;
    std::string home = homeDir();
    if (home.empty()) return {};
    return home + "/" + homeRelative;
}

std::string join(const std::string& a, const std::string& b) {
    // An empty base stays empty; adding the slash would turn "no folder" into a path at the root
    // of the file system.
    if (a.empty()) return {};
    if (a.back() == '/') return a + b;
    return a + "/" + b;
}

// Fixes a relative folder to the working directory of this moment, so a later change of directory
// does not move the data.
std::string absolute(const std::string& dir) {
    if (dir.empty() || dir[0] == '/') return dir;
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return dir;
    return join(buf, dir);
}

std::string errnoText(int err) { return std::strerror(err); }

} // namespace

// An empty string removes the override, since the getters test for empty.
void Paths::setOverride(const std::string& dir) { overrideStorage() = absolute(dir); }

const std::string& Paths::overrideDir() { return overrideStorage(); }

std::string Paths::dataDir() {
    // The override is used as it stands, without the application folder, so data and state then
    // share one folder.
    if (!overrideStorage().empty()) return overrideStorage();
    return join(baseDir("XDG_DATA_HOME", ".local/share"), kAppFolder);
}

std::string Paths::stateDir() {
    if (!overrideStorage().empty()) return overrideStorage();
    return join(baseDir("XDG_STATE_HOME", ".local/state"), kAppFolder);
}

std::string Paths::prefsFile() {
    std::string dir = dataDir();
    return dir.empty() ? std::string() : join(dir, "progress.db");
}

std::string Paths::parentOf(const std::string& filePath) {
    // "/x/y.log" gives "/x", "/y.log" gives "/" and a bare "y.log" gives ".".
    auto slash = filePath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return filePath.substr(0, slash);
}

DirCheck Paths::ensureDir(const std::string& path) {
    DirCheck check;
    check.path = path;
    if (path.empty()) {
        check.error = "no folder to save in: neither HOME nor the user database names a home folder";
        return check;
    }
    // Walk the path and create each missing component.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        // For "/a/b" the work is done at position 2 with "/a" and at 4 with "/a/b"; starting at 1
        // skips the root slash.
        if (pos != path.size() && path[pos] != '/') continue;
        std::string part = path.substr(0, pos);
        struct stat st {};
        if (stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                check.error = "cannot use folder " + path + ": " + part + " exists and is not a folder";
                return check;
            }
            continue;
        }
        if (errno != ENOENT) {
            check.error = "cannot use folder " + path + ": " + part + ": " + errnoText(errno);
            return check;
        }
        // EEXIST means that another process made the folder between the stat() and here, which is
        // as good as making it.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            check.error = "cannot create folder " + part + ": " + errnoText(errno);
            return check;
        }
    }
    // Creating a file in a folder takes both write and search permission.
    if (access(path.c_str(), W_OK | X_OK) != 0) {
        check.error = "folder " + path + " is not writable: " + errnoText(errno);
        return check;
    }
    check.writable = true;
    return check;
}

} // namespace eng
