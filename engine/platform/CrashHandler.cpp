#include "eng/platform/CrashHandler.h"

#include "eng/core/Log.h"
#include "eng/platform/Paths.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#ifndef RS_VERSION
#define RS_VERSION "unknown"
#endif

namespace eng {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS, SIGXFSZ};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// Everything the handler needs is prepared beforehand: no allocation happens in the handler.
char gDir[4096];
std::atomic<bool> gInstalled{false};
std::atomic<int> gHandling{0};
std::atomic<bool> gFileReports{true};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads this flag");
struct sigaction gPrevious[kSignalCount];
alignas(16) char gAltStack[64 * 1024];

const char* signalName(int sig) {
    switch (sig) {
    case SIGSEGV: return "SIGSEGV (invalid memory access)";
    case SIGABRT: return "SIGABRT (abort)";
    case SIGFPE: return "SIGFPE (arithmetic fault)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGXFSZ: return "SIGXFSZ (file size limit exceeded)";
    }
    return "fatal signal";
}

// Async-signal-safe text building into a fixed buffer.
struct Buf {
    char data[4608];
    size_t len = 0;
    void put(const char* s) {
        while (*s && len + 1 < sizeof data) data[len++] = *s++;
        data[len] = 0;
    }
    void putDec(unsigned long long v) {
        char tmp[24];
        int n = 0;
        do tmp[n++] = static_cast<char>('0' + v % 10), v /= 10;
        while (v);
        while (n && len + 1 < sizeof data) data[len++] = tmp[--n];
        data[len] = 0;
    }
    void putHex(unsigned long long v) {
        put("0x");
        char tmp[20];
        int n = 0;
        do tmp[n++] = "0123456789abcdef"[v & 15], v >>= 4;
        while (v);
        while (n && len + 1 < sizeof data) data[len++] = tmp[--n];
        data[len] = 0;
    }
};

void writeAll(int fd, const char* s, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, s, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        s += w;
        n -= static_cast<size_t>(w);
    }
}
void writeText(int fd, const char* s) { writeAll(fd, s, std::strlen(s)); }

void onFatalSignal(int sig, siginfo_t* info, void*) {
    // A second thread crashing while the first writes its report just waits: the first one's
    // re-raise ends the process.
    if (gHandling.fetch_add(1) != 0) {
        for (;;) pause();
    }
    int savedErrno = errno;
    if (sig == SIGXFSZ) {
        // The report itself would pass the file size limit that killed the run: lift the soft
        // limit up to the hard one for it (a plain system call, safe here).
        rlimit lim{};
        if (getrlimit(RLIMIT_FSIZE, &lim) == 0) {
            lim.rlim_cur = lim.rlim_max;
            setrlimit(RLIMIT_FSIZE, &lim);
        }
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);

    int fd = -1;
    Buf path;
    if (gDir[0] && gFileReports.load()) {
        path.put(gDir);
        path.put("/crash-");
        path.putDec(static_cast<unsigned long long>(now.tv_sec));
        Buf base = path;
        path.put(".txt");
        fd = open(path.data, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            // Two crashes in the same second (several game processes): keep both.
            path = base;
            path.put("-");
            path.putDec(static_cast<unsigned long long>(getpid()));
            path.put(".txt");
            fd = open(path.data, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        }
    }

    Buf head;
    head.put("Rallyshot crash report\nversion: " RS_VERSION "\nsignal: ");
    head.putDec(static_cast<unsigned long long>(sig));
    head.put(" ");
    head.put(signalName(sig));
    if (info && (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL)) {
        head.put("\naddress: ");
        head.putHex(reinterpret_cast<unsigned long long>(info->si_addr));
    }
    if (info) {
        head.put("\ncode: ");
        head.putDec(static_cast<unsigned long long>(static_cast<unsigned>(info->si_code)));
    }
    head.put("\npid: ");
    head.putDec(static_cast<unsigned long long>(getpid()));
    head.put("\nunix time: ");
    head.putDec(static_cast<unsigned long long>(now.tv_sec));
    head.put("\nbacktrace:\n");

    void* frames[128];
    int depth = backtrace(frames, 128);

    if (fd >= 0) {
        writeAll(fd, head.data, head.len);
        backtrace_symbols_fd(frames, depth, fd);
        writeText(fd, "end of backtrace\n");
        fsync(fd);
        close(fd);
        Buf note;
        note.put("Rallyshot: fatal ");
        note.put(signalName(sig));
        note.put("; crash report written to ");
        note.put(path.data);
        note.put("\n");
        writeAll(STDERR_FILENO, note.data, note.len);
    } else {
        writeAll(STDERR_FILENO, head.data, head.len);
        backtrace_symbols_fd(frames, depth, STDERR_FILENO);
        writeText(STDERR_FILENO, "end of backtrace (no crash report file was written)\n");
    }

    // Default action, now: the handler was installed with SA_RESETHAND and SA_NODEFER, so
    // this raise ends the process with the original signal.
    errno = savedErrno;
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace

bool CrashHandler::install(const std::string& dir) {
    DirCheck check = Paths::ensureDir(dir);
    bool ok = check.writable && dir.size() < sizeof gDir;
    if (ok) {
        std::memcpy(gDir, dir.c_str(), dir.size() + 1);
    } else {
        gDir[0] = 0;
        Log::warning("Crash reports cannot be written: " +
                     (check.writable ? "the folder path " + dir + " is too long" : check.error) +
                     "; a crash will print its report to stderr only");
    }
    if (gInstalled.load()) return ok;

    // backtrace() loads its unwinder on first use, which allocates: do that now, not in the
    // handler.
    void* warm[4];
    backtrace(warm, 4);

    // A stack overflow has no stack left for the handler, so it runs on its own.
    stack_t alt{};
    alt.ss_sp = gAltStack;
    alt.ss_size = sizeof gAltStack;
    sigaltstack(&alt, nullptr);

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &gPrevious[i]);
    gHandling.store(0);
    gInstalled.store(true);
    return ok;
}

void CrashHandler::uninstall() {
    if (!gInstalled.load()) return;
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
    gInstalled.store(false);
    gDir[0] = 0;
}

bool CrashHandler::installed() { return gInstalled.load(); }

void CrashHandler::setFileReports(bool on) { gFileReports.store(on); }
bool CrashHandler::fileReports() { return gFileReports.load(); }

std::string CrashHandler::reportDir() { return gInstalled.load() ? std::string(gDir) : std::string(); }

} // namespace eng
