/*
 * On creation takes over the shared instance from any older component and initialises the
 * analytics service; later instances change nothing there, because the service ignores a repeated
 * initialize.
 */
#include "game/analytics/ProgressionAnalyticsInitializer.h"

#include "eng/core/Engine.h"
#include "eng/core/Reflection.h"
#include "game/analytics/ProgressionAnalyticsService.h"

namespace game {

void ProgressionAnalyticsInitializer::onCreate() {
    if (ProgressionAnalyticsInitializer* older = instance.get()) eng::Engine::get().destroy(older);
    instance = this;
    gameObject().keepAcrossLoads();
    ProgressionAnalyticsService::shared().initialize();
}

RS_COMPONENT(ProgressionAnalyticsInitializer) {}

} // namespace game
