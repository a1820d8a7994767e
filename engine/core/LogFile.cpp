/*
 * Keeps a copy of the log on disk, one file per successful opening, with earlier files kept under
 * numbered names. Opening closes the current file, rotates the old ones, creates a new one and
 * registers writeLine as a Log sink, so that Log::write drives lines into it from then on. An
 * empty string from open means success; after an error text no file is being written.
 */
#include "eng/core/LogFile.h"

#include "eng/core/Log.h"
#include "eng/platform/JsonLines.h"
#include "eng/platform/Paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace eng {

namespace {
struct State {
    std::mutex mutex;
    std::FILE* file = nullptr;
    std::string path;
    int sink = -1;
};
State& state() {
    static State s;
    return s;
}

void writeLine(LogLevel level, std::string_view text) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.file) return;
    std::fprintf(s.file, "%s [%s] ", isoUtcTime().c_str(), logLevelName(level));
    std::fwrite(text.data(), 1, text.size(), s.file);
    std::fputc('\n', s.file);
    // Warnings and errors reach the disk at once: they are what a crash report needs.
    if (level >= LogLevel::Warning) std::fflush(s.file);
}
} // namespace

std::string LogFile::open(const std::string& folder, int keptRuns) {
    close();
    if (folder.empty()) return "no log file: there is no folder for it";
    DirCheck dir = Paths::ensureDir(folder);
    if (!dir.writable) return "no log file: " + dir.error;
    const std::string base = folder + "/rallyshot.log";
    auto nth = [&](int i) { return i == 0 ? base : base + "." + std::to_string(i); };
    // The oldest goes, the others move one along: rallyshot.log becomes rallyshot.log.1.
    std::remove(nth(keptRuns - 1).c_str());
    // Highest number first, so each target name is already free: with keptRuns 3, .2 is removed,
    // .1 becomes .2 and the bare name becomes .1.
    for (int i = keptRuns - 2; i >= 0; --i) std::rename(nth(i).c_str(), nth(i + 1).c_str());
    // Not through a symbolic link, and never shared with another run's open file.
    int fd = ::open(base.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return "no log file: cannot write " + base + ": " + std::strerror(errno);
    std::FILE* f = fdopen(fd, "w");
    if (!f) {
        ::close(fd);
        return "no log file: cannot write " + base + ": " + std::strerror(errno);
    }
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.file = f;
        s.path = base;
    }
    s.sink = Log::addSink(writeLine);
    static bool registered = false;
    if (!registered) {
        registered = true;
        // Registered after State is constructed, so at exit it runs before State is destroyed.
        std::atexit([] { LogFile::close(); });
    }
    return {};
}

void LogFile::close() {
    State& s = state();
    // The sink goes before the lock is taken: Log::write holds Log's mutex while writeLine waits
    // for this one, and taking them here in the reverse order could deadlock.
    if (s.sink >= 0) Log::removeSink(s.sink);
    s.sink = -1;
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    s.path.clear();
}

const std::string& LogFile::path() { return state().path; }

} // namespace eng
