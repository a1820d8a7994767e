#pragma once
// Sends the level start and level end events for the round (GameEvents). The first instance
// stays; a later one destroys its own object.
#include "eng/core/Component.h"

#include <string>

namespace game {

class ProgressionEventReporter : public eng::Component {
public:
    static inline eng::Ref<ProgressionEventReporter> instance;

    void onCreate() override;

    // Status start, name "Started Level: " + _levelIndex.
    void ReportLevelStart(const std::string& _levelIndex);
    // Status complete (a lost level too), names "Completed Level: " + _levelIndex and
    // "Won" or "Lost".
    void ReportLevelComplete(const std::string& _levelIndex, bool winRound);
};

} // namespace game
