#include "game/analytics/CrashReportingService.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/platform/CrashHandler.h"
#include "eng/platform/Files.h"
#include "eng/platform/Paths.h"

namespace game {

CrashReportingService::CrashReportingService(std::string reportDir)
    : reportDir_(reportDir.empty() ? eng::Paths::stateDir() : std::move(reportDir)),
      fileReportsBefore_(eng::CrashHandler::fileReports()) {
    // Collection is off until enableCollection.
    eng::CrashHandler::setFileReports(false);
}

CrashReportingService::~CrashReportingService() {
    waitForDependencyCheck();
    if (installedHandlers_) eng::CrashHandler::uninstall();
    eng::CrashHandler::setFileReports(fileReportsBefore_);
}

CrashReportingService& CrashReportingService::shared() {
    return eng::Engine::get().ensureService<CrashReportingService>();
}

void CrashReportingService::checkAndFixDependencies(std::function<void(DependencyStatus)> done) {
    waitForDependencyCheck();
    if (!eng::CrashHandler::installed()) {
        eng::CrashHandler::install(reportDir_);
        installedHandlers_ = true;
    }
    std::lock_guard lock(workerMutex_);
    worker_ = std::thread([dir = reportDir_, done = std::move(done)] {
        // "Fixing" means creating the folder; the check is that a file can really be written
        // there (a full disk or a read-only mount fails here, not at crash time).
        DependencyStatus status = DependencyStatus::Unavailable;
        if (eng::Paths::ensureDir(dir).writable && eng::Files::canWriteIn(dir)) status = DependencyStatus::Available;
        if (done) done(status);
    });
}

void CrashReportingService::enableCollection() { eng::CrashHandler::setFileReports(true); }

bool CrashReportingService::collectionEnabled() const { return eng::CrashHandler::fileReports(); }

void CrashReportingService::waitForDependencyCheck() {
    std::lock_guard lock(workerMutex_);
    if (worker_.joinable()) worker_.join();
}

} // namespace game
