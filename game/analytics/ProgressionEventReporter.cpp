/*
 * Builds the start and completion events of a level from its index text and hands them to the
 * analytics service. The result of send is ignored, so an event that is dropped or not written
 * goes unnoticed here.
 */
#include "game/analytics/ProgressionEventReporter.h"

#include "eng/core/Engine.h"
#include "eng/core/Reflection.h"
#include "game/analytics/ProgressionAnalyticsService.h"

namespace game {

void ProgressionEventReporter::onCreate() {
    if (instance) {
        eng::Engine::get().destroy(&gameObject());
        // Leaving here keeps the duplicate from replacing the instance or being kept across loads.
        return;
    }
    instance = this;
    gameObject().keepAcrossLoads();
}

void ProgressionEventReporter::ReportLevelStart(const std::string& _levelIndex) {
    ProgressionAnalyticsService::shared().send(
        {ProgressionStatus::Start, "Started Level: " + _levelIndex, std::string(), _levelIndex});
}

void ProgressionEventReporter::ReportLevelComplete(const std::string& _levelIndex, bool winRound) {
    ProgressionAnalyticsService::shared().send(
        {ProgressionStatus::Complete, "Completed Level: " + _levelIndex, winRound ? "Won" : "Lost", _levelIndex});
}

RS_COMPONENT(ProgressionEventReporter) { t.method("ReportLevelStart", &ProgressionEventReporter::ReportLevelStart); }

} // namespace game
