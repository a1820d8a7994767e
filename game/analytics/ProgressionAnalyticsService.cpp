/*
 * Turns progression events into JSON lines and appends them to a log. Construction only fixes the
 * folder; initialize opens the file and must come before the first send. The two short overloads
 * of send fill a ProgressionEvent and pass it to the full one, so the checks and the counting sit
 * in one place.
 */
#include "game/analytics/ProgressionAnalyticsService.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/platform/JsonLines.h"
#include "eng/platform/Paths.h"

namespace game {

const char* progressionStatusName(ProgressionStatus status) {
    return status == ProgressionStatus::Start ? "start" : "complete";
}

ProgressionAnalyticsService::ProgressionAnalyticsService(std::string dir)
    : dir_(dir.empty() ? eng::Paths::stateDir() : std::move(dir)), file_(std::make_unique<eng::JsonLinesFile>()) {}

ProgressionAnalyticsService::~ProgressionAnalyticsService() = default;

ProgressionAnalyticsService& ProgressionAnalyticsService::shared() {
    return eng::Engine::get().ensureService<ProgressionAnalyticsService>();
}

std::string ProgressionAnalyticsService::logPath() const { return dir_ + "/progression.jsonl"; }

void ProgressionAnalyticsService::initialize() {
    if (initialized_) return;
    // Set before the open and whatever its outcome, so a failed open is not tried again by a later
    // call.
    initialized_ = true;
    // A log that cannot be opened is reported by the file itself; events are then counted
    // but not written.
    file_->open(logPath());
}

bool ProgressionAnalyticsService::send(const ProgressionEvent& event) {
    if (!initialized_) {
        if (!droppedReported_) {
            droppedReported_ = true;
            eng::Log::warning("Progression analytics: an event was sent before the service was initialised and is "
                              "dropped (\"" +
                              event.name1 + "\")");
        }
        return false;
    }
    // Counts accepted events, not written lines: it rises even when the append below returns
    // false, but not for an event dropped above.
    ++sent_;
    eng::JsonLine line;
    line.add("time", eng::isoUtcTime()).add("status", progressionStatusName(event.status)).add("name1", event.name1);
    // Empty optional texts leave their key out altogether, so a reader of the log must expect
    // lines without name2 or level.
    if (!event.name2.empty()) line.add("name2", event.name2);
    if (!event.level.empty()) line.add("level", event.level);
    return file_->append(line);
}

bool ProgressionAnalyticsService::send(ProgressionStatus status, std::string_view name1) {
    return send(ProgressionEvent{status, std::string(name1), {}, {}});
}

bool ProgressionAnalyticsService::send(ProgressionStatus status, std::string_view name1, std::string_view name2) {
    return send(ProgressionEvent{status, std::string(name1), std::string(name2), {}});
}

} // namespace game
