#pragma once
// On a fatal signal (SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS) writes crash-<unix time>.txt
// with the signal and a backtrace into a folder, says where on stderr, then lets the signal
// take its default action (the process still dies with that signal, so a core dump or a
// parent's wait status sees the real cause).
#include <string>

namespace eng {

class CrashHandler {
public:
    // Creates `dir` if needed and installs the handlers. Returns false (and logs one line)
    // when the folder cannot be written; the handlers are installed anyway and then write the
    // report to stderr only. Calling it again changes the folder.
    static bool install(const std::string& dir);
    // Puts back the handlers that were there before install.
    static void uninstall();
    static bool installed();
    // The folder reports go to (empty when not installed or not writable).
    static std::string reportDir();
    // Whether a crash writes its report file (on by default). While off, the report still goes
    // to stderr. Safe to call from any thread: it only sets one atomic flag.
    static void setFileReports(bool on);
    static bool fileReports();
};

} // namespace eng
