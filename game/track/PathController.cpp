/*
 * Gives the player's follower its spline on the first frame, then measures the gap to the finish
 * node along z frame by frame until it is short enough. At that point the follower and this
 * component are switched off and OnFinish is raised. Progress works from the same gap and from the
 * start gap kept at the first step.
 */
#include "game/track/PathController.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/motion/PathFollower.h"
#include "eng/motion/PathNode.h"
#include "eng/motion/SplinePath.h"

#include <algorithm>

namespace game {

namespace {
// The run is over once the player is this close to the finish node along z.
constexpr float kFinishDistance = 2.0f;
} // namespace

void PathController::onFirstFrame() {
    _follower = getComponent<eng::PathFollower>();
    if (!_follower) {
        eng::Log::error("PathController on \"" + gameObject().path() + "\": no PathFollower on this object");
        return;
    }
    eng::GameObject* pathObject = eng::Engine::get().find("Path");
    eng::SplinePath* spline = pathObject ? pathObject->getComponent<eng::SplinePath>() : nullptr;
    if (!spline) {
        eng::Log::error("PathController on \"" + gameObject().path() +
                        "\": no active object named \"Path\" with a spline path; the player has no track");
        return;
    }
    _follower->spline = spline;
}

void PathController::onFrame() {
    eng::PathFollower* follower = _follower.get();
    eng::GameObject* node = _node.get();
    if (!follower || !node) {
        eng::Log::error("PathController on \"" + gameObject().path() +
                        "\": " + (!follower ? "no path follower" : "_node (the finish node) is not set") +
                        "; the finish is never raised");
        setEnabled(false);
        return;
    }
    float d = node->transform().position().z - follower->transform().position().z;
    // A negative value marks a start gap not yet taken, so later steps leave it alone.
    if (_startGap < 0) _startGap = d;
    if (d > kFinishDistance) return;
    // Set before OnFinish is raised, so a listener that asks for Progress() already gets 1.
    _finished = true;
    follower->setEnabled(false);
    setEnabled(false); // the finish is raised once
    OnFinish.raise();
}

float PathController::Progress() const {
    if (_finished) return 1.0f;
    const eng::PathFollower* follower = _follower.get();
    const eng::GameObject* node = _node.get();
    // A start gap of 2 or less would make the divisor below zero or negative.
    if (_startGap <= kFinishDistance || !follower || !node) return 0.0f;
    // Where the runner is now, whichever step of the frame asks.
    float gap = node->transform().position().z - follower->transform().position().z;
    // With a start gap of 102 and a gap of 52 now, this gives 50 / 100 = 0.5.
    return std::clamp((_startGap - gap) / (_startGap - kFinishDistance), 0.0f, 1.0f);
}

RS_COMPONENT(PathController) {
    t.field("_follower", &PathController::_follower);
    t.field("_node", &PathController::_node);
}

} // namespace game
