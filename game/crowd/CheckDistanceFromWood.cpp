/*
 * Measures the distance to _target each frame and raises the arrival channel when it is short
 * enough. Arrival and a missing target both disable the component, so neither is reported again on
 * the next frame.
 */
#include "game/crowd/CheckDistanceFromWood.h"

#include "eng/core/Log.h"

namespace game {

namespace {
constexpr float kArrivalDistance = 0.5f;
}

void CheckDistanceFromWood::onFrame() {
    eng::GameObject* target = _target.get();
    if (!target) {
        eng::Log::error("CheckDistanceFromWood on \"" + gameObject().path() +
                        "\": no _target is set; the crowd's arrival is never announced");
        setEnabled(false);
        return;
    }
    // Height counts too, and 0.5 exactly is not yet an arrival.
    if (glm::length(transform().position() - target->transform().position()) < kArrivalDistance) {
        OnCrowdParentReachedTarget.raise();
        // Once per level.
        setEnabled(false);
    }
}

RS_COMPONENT(CheckDistanceFromWood) { t.field("_target", &CheckDistanceFromWood::_target); }

} // namespace game
