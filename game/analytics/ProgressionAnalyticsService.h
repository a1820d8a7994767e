#pragma once
// The progression-analytics service, kept on this machine: each event becomes one JSON line in
// progression.jsonl in the state folder, with the UTC time, the status, the progression names
// and, when known, the level as text:
//   {"time":"2024-03-05T14:07:09.123Z","status":"complete","name1":"Completed Level: 3","name2":"Won","level":"3"}
#include <memory>
#include <string>
#include <string_view>

namespace eng {
class JsonLinesFile;
}

namespace game {

enum class ProgressionStatus { Start, Complete };

struct ProgressionEvent {
    ProgressionStatus status = ProgressionStatus::Start;
    std::string name1;
    std::string name2; // empty: the event has one name
    std::string level; // empty: not recorded
};

class ProgressionAnalyticsService {
public:
    // Events go to `dir`/progression.jsonl (the state folder when empty).
    explicit ProgressionAnalyticsService(std::string dir = {});
    ~ProgressionAnalyticsService();
    ProgressionAnalyticsService(const ProgressionAnalyticsService&) = delete;
    ProgressionAnalyticsService& operator=(const ProgressionAnalyticsService&) = delete;

    static ProgressionAnalyticsService& shared();

    // Opens the log. Calling it again does nothing.
    void initialize();
    bool initialized() const { return initialized_; }

    // Events before initialize are dropped (said once in the log). Returns whether the line
    // was written.
    bool send(const ProgressionEvent& event);
    bool send(ProgressionStatus status, std::string_view name1);
    bool send(ProgressionStatus status, std::string_view name1, std::string_view name2);

    std::string logPath() const;
    int sentCount() const { return sent_; }

private:
    std::string dir_;
    std::unique_ptr<eng::JsonLinesFile> file_;
    bool initialized_ = false;
    bool droppedReported_ = false;
    int sent_ = 0;
};

const char* progressionStatusName(ProgressionStatus status);

} // namespace game
