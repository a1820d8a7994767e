#pragma once
// The log of a run in a file: every line at every level, with the time, in `rallyshot.log` of a
// folder (the state folder). The files of the last few runs are kept (`rallyshot.log.1` is the
// run before, and so on); older ones are removed.
#include <string>

namespace eng {

class LogFile {
public:
    static constexpr int kKeptRuns = 5;
    // Moves the older logs along and starts this run's file. Returns an empty text, or one line
    // saying why there is no log file (the run goes on without it).
    static std::string open(const std::string& folder, int keptRuns = kKeptRuns);
    // Flushes and closes the file (also at exit).
    static void close();
    // The file being written, or empty.
    static const std::string& path();
};

} // namespace eng
