#pragma once
// Starts the progression-analytics service. The newest instance stays: a new one destroys the
// older component (not its object).
#include "eng/core/Component.h"

namespace game {

class ProgressionAnalyticsInitializer : public eng::Component {
public:
    static inline eng::Ref<ProgressionAnalyticsInitializer> instance;

    void onCreate() override;
};

} // namespace game
