/*
 * Asks the attribution service to initialise when the component is created, then reports an
 * activation at each resume: at once when the service is ready, otherwise from a routine that
 * waits for it. The service does its work in the background, so readiness is tested again at every
 * resume.
 */
#include "game/analytics/AttributionTracker.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/core/Reflection.h"
#include "game/analytics/AttributionService.h"

namespace game {

void AttributionTracker::onCreate() {
    if (!instance) {
        instance = this;
        gameObject().keepAcrossLoads();
    } else {
        eng::Engine::get().destroy(&gameObject());
    }
    AttributionService& service = AttributionService::shared();
    if (!service.isInitialized() && !initCalled) {
        service.initialize();
        initCalled = true;
    }
}

void AttributionTracker::onApplicationPause(bool paused) {
    eng::Log::info(std::string("Application pause: ") + (paused ? "True" : "False"));
    if (paused) return;
    AttributionService& service = AttributionService::shared();
    if (service.isInitialized()) {
        service.reportActivation();
        return;
    }
    if (!initCalled) {
        service.initialize();
        initCalled = true;
    }
    startRoutine(ReportWhenInitialized());
}

eng::Routine AttributionTracker::ReportWhenInitialized() {
    AttributionService* service = &AttributionService::shared();
    // Each resume that comes before the service is ready starts its own routine, so two early
    // resumes give two reports once the wait ends.
    co_await eng::waitUntil([service] { return service->isInitialized(); });
    service->reportActivation();
}

RS_COMPONENT(AttributionTracker) {}

} // namespace game
