#pragma once
// Starts the crash-reporting and analytics service. The newest instance stays: a new one
// destroys the older component (not its object).
#include "eng/core/Component.h"

namespace game {

class AnalyticsBootstrap : public eng::Component {
public:
    static inline eng::Ref<AnalyticsBootstrap> instance;

    void onCreate() override;
    // Asks the service to check its dependencies; when that finishes, whatever the result,
    // collection is enabled.
    void onFirstFrame() override;
};

} // namespace game
