/*
 * Forks a child that installs the crash handler and then dies of a real fatal signal, while the
 * parent waits, reads how the child ended and checks the report it left. A table pairs each way of
 * crashing with its signal, so one test body serves them all. A second test checks that
 * uninstalling puts back the handler found before. The crashes, handler changes and lowered limit
 * stay in the child, so the test runner keeps its own settings.
 */
#include "eng/platform/CrashHandler.h"
#include "Scratch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/mman.h>
#include <sys/resource.h>

using test::ScratchDir;

namespace {

int gZero = 0;

[[gnu::noinline]] void crashBySegfault() {
    // A page that may not be touched: a real fault, with no undefined behaviour for the
    // sanitizers to stop first.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}
[[gnu::noinline]] void crashByAbort() { std::abort(); }
// A file that grows past the file size limit (a quota the shell set): the kernel sends SIGXFSZ.
[[gnu::noinline]] void crashByFileSize() {
    // Only the soft limit is lowered. On Linux a write that crosses the limit is cut short there
    // and the next one raises the signal: of the 8192 bytes 4096 fit, and writing the rest is
    // fatal.
    rlimit lim{};
    getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &lim);
    std::FILE* f = std::tmpfile();
    static char block[8192];
    std::fwrite(block, 1, sizeof block, f);
    std::fflush(f);
}
[[gnu::noinline, gnu::no_sanitize("undefined")]] void crashByDivision() {
    // Both operands volatile: the compiler may not fold or rewrite the division.
    volatile int zero = gZero;
    volatile int seven = 7;
    volatile int result = seven / zero;
    (void)result;
}

TEST(CrashHandler, FatalSignalWritesReportAndStillDiesOfIt) {
    struct Case {
        const char* name;
        void (*crash)();
        int signal;
    };
    const Case cases[] = {
        {"segfault", crashBySegfault, SIGSEGV},
        {"abort", crashByAbort, SIGABRT},
        {"division by zero", crashByDivision, SIGFPE},
        {"file size limit", crashByFileSize, SIGXFSZ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::string reports = dir / "state";
        pid_t pid = fork();
        // _exit ends the child without running the test runner's exit handlers. Codes 2 and 3 tell
        // a failed install from a crash that did not happen.
        if (pid == 0) {
            if (!eng::CrashHandler::install(reports)) _exit(2);
            c.crash();
            _exit(3);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A handler that wrote its report and then exited would fail here: the signal itself has
        // to end the process.
        ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.signal);

        std::vector<std::string> files;
        for (auto& e : std::filesystem::directory_iterator(reports)) files.push_back(e.path().filename().string());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].rfind("crash-", 0), 0u) << files[0];
        EXPECT_EQ(files[0].substr(files[0].size() - 4), ".txt");
        std::string report = test::readFile(reports + "/" + files[0]);
        EXPECT_NE(report.find("signal: " + std::to_string(c.signal)), std::string::npos) << report;
        auto begin = report.find("backtrace:\n");
        auto end = report.find("end of backtrace");
        ASSERT_NE(begin, std::string::npos) << report;
        ASSERT_NE(end, std::string::npos) << report;
        // At least a few frames, each with its address.
        std::string frames = report.substr(begin, end - begin);
        // The text starts at the heading, whose own newline counts too, so 3 means the heading and
        // two more lines.
        EXPECT_GE(std::count(frames.begin(), frames.end(), '\n'), 3) << report;
        EXPECT_NE(frames.find("[0x"), std::string::npos) << report;
    }
}

TEST(CrashHandler, UninstallRestoresPreviousHandler) {
    ScratchDir dir;
    pid_t pid = fork();
    if (pid == 0) {
        struct sigaction before {};
        // With a null new action, sigaction only reads the current one.
        sigaction(SIGSEGV, nullptr, &before);
        eng::CrashHandler::install(dir.path());
        bool on = eng::CrashHandler::installed() && eng::CrashHandler::reportDir() == dir.path();
        eng::CrashHandler::uninstall();
        struct sigaction after {};
        sigaction(SIGSEGV, nullptr, &after);
        _exit(on && !eng::CrashHandler::installed() && after.sa_handler == before.sa_handler ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
