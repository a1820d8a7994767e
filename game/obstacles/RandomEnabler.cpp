/*
 * Starts a single routine on the first frame, which waits a random share of Duration and then
 * invokes the bound actions.
 */
#include "game/obstacles/RandomEnabler.h"

#include "eng/core/Random.h"

namespace game {

void RandomEnabler::onFirstFrame() { startRoutine(WaitRandom()); }

eng::Routine RandomEnabler::WaitRandom() {
    // With Duration 4 and a draw of 0.25 the wait is 1 s.
    co_await eng::waitSeconds(Duration * eng::Random::range(0.0f, 1.0f));
    OnRandomTimeFinished.invoke();
}

RS_COMPONENT(RandomEnabler) {
    t.field("OnRandomTimeFinished", &RandomEnabler::OnRandomTimeFinished);
    t.field("Duration", &RandomEnabler::Duration);
}

} // namespace game
