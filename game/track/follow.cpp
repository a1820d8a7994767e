#include "game/track/follow.h"

#include "eng/core/Log.h"
#include "eng/nav/NavAgent.h"

namespace game {

namespace {
// The agent sets off this long after its first frame.
constexpr float kMoveDelay = 1.0f;
} // namespace

void follow::onFirstFrame() { invoke("Move", kMoveDelay); }

// Sent once to where the target is now; the agent does not chase a moving target.
void follow::Move() {
    eng::NavAgent* agent = getComponent<eng::NavAgent>();
    eng::GameObject* target = Target.get();
    if (!agent || !target) {
        eng::Log::error("follow on \"" + gameObject().path() +
                        "\": " + (!agent ? "no navigation agent on this object" : "Target is not set") + "; it stays");
        return;
    }
    agent->setDestination(target->transform().position());
}

RS_COMPONENT(follow) {
    t.field("Target", &follow::Target);
    t.method("Move", &follow::Move);
}

} // namespace game
