#pragma once
// The crash-reporting and analytics service, kept on this machine: crash reports with a
// backtrace go to crash-<unix time>.txt in the state folder.
//
// Its dependency check prepares that folder on a worker thread and calls back from there.
// Until collection is enabled a crash prints its report to stderr only.
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace game {

class CrashReportingService {
public:
    enum class DependencyStatus { Available, Unavailable };

    // Reports go to `reportDir` (the state folder when empty).
    explicit CrashReportingService(std::string reportDir = {});
    ~CrashReportingService();
    CrashReportingService(const CrashReportingService&) = delete;
    CrashReportingService& operator=(const CrashReportingService&) = delete;

    // The engine's instance (one per running engine).
    static CrashReportingService& shared();

    // Installs the crash handlers now, then checks on a worker thread that reports can be
    // written (creating the folder if needed) and calls `done` from that thread.
    void checkAndFixDependencies(std::function<void(DependencyStatus)> done);
    // Safe on any thread: sets one atomic flag.
    void enableCollection();
    bool collectionEnabled() const;

    // Waits for a running dependency check to finish (shutdown and tests).
    void waitForDependencyCheck();
    const std::string& reportDir() const { return reportDir_; }

private:
    std::string reportDir_;
    std::thread worker_;
    std::mutex workerMutex_;
    bool installedHandlers_ = false;
    bool fileReportsBefore_ = true;
};

} // namespace game
