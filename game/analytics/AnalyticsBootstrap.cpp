#include "game/analytics/AnalyticsBootstrap.h"

#include "eng/core/Engine.h"
#include "eng/core/Reflection.h"
#include "game/analytics/CrashReportingService.h"

namespace game {

void AnalyticsBootstrap::onCreate() {
    if (AnalyticsBootstrap* older = instance.get()) eng::Engine::get().destroy(older);
    instance = this;
    gameObject().keepAcrossLoads();
}

void AnalyticsBootstrap::onFirstFrame() {
    CrashReportingService* service = &CrashReportingService::shared();
    // The completion runs on the service's worker thread: it touches nothing of the game,
    // only the service's atomic flag. The result is deliberately not looked at.
    service->checkAndFixDependencies(
        [service](CrashReportingService::DependencyStatus) { service->enableCollection(); });
}

RS_COMPONENT(AnalyticsBootstrap) {}

} // namespace game
