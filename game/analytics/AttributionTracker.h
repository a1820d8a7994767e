#pragma once
// Starts the attribution service and reports every activation of the application (each
// resume). The first instance stays; a later one destroys its own object.
#include "eng/core/Component.h"

namespace game {

class AttributionTracker : public eng::Component {
public:
    // Set once this component has asked the service to initialise.
    bool initCalled = false;

    void onCreate() override;
    void onApplicationPause(bool paused) override;

    static AttributionTracker* current() { return instance.get(); }

private:
    static inline eng::Ref<AttributionTracker> instance;
    eng::Routine ReportWhenInitialized();
};

} // namespace game
