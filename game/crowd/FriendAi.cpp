/*
 * Keeps a list of the friends' rigid bodies and sends the crowd parent flying when the path
 * announces its finish. Jump lets the finale shift its target, places the three points of the
 * parabola rig from the parent's and target's positions, then hands the rig to the parent's
 * ParabolaFollower and starts it. The shift, the rig and the flight must run in that order, since
 * each uses the result of the one before.
 */
#include "game/crowd/FriendAi.h"

#include "eng/core/Log.h"
#include "eng/motion/ParabolaFollower.h"
#include "eng/physics/RigidBody.h"
#include "game/core/GameFlowService.h"
#include "game/crowd/CheckDistanceFromWood.h"
#include "game/finale/PostLevel.h"
#include "game/track/PathController.h"

#include <algorithm>

namespace game {

namespace {
constexpr float kJumpApexHeight = 4.0f;
}

void FriendAi::onFirstFrame() {
    PathController::OnFinish.subscribe(this, [this] { Jump(); });
}

void FriendAi::AddToList(eng::GameObject* friendObject) {
    if (!friendObject) return;
    auto* body = friendObject->getComponent<eng::RigidBody>();
    if (!body) {
        eng::Log::error("FriendAi on \"" + gameObject().path() + "\": the friend \"" + friendObject->path() +
                        "\" has no RigidBody; it is not registered");
        return;
    }
    // One entry per joining: a friend hit twice is registered twice.
    _allOfFriends.push_back(eng::Ref<eng::RigidBody>(body));
}

void FriendAi::RemoveFromList(eng::GameObject* friendObject) {
    if (!friendObject) return;
    auto* body = friendObject->getComponent<eng::RigidBody>();
    if (!body) return;
    // Removes the first match only: a friend registered twice stays in the list once after one
    // removal.
    auto it = std::find_if(_allOfFriends.begin(), _allOfFriends.end(),
                           [body](const eng::Ref<eng::RigidBody>& r) { return r.get() == body; });
    if (it != _allOfFriends.end()) _allOfFriends.erase(it);
}

void FriendAi::Jump() {
    // The finale moves the jump target by the crowd's size first, so the crowd lands where the
    // shift says.
    PostLevel* post = nullptr;
    // Without a flow service or a PostLevel the crowd still jumps, to the target's unshifted
    // position.
    if (auto* flow = GameFlowService::Instance.get()) post = flow->PostLevel.get();
    if (post) post->TargetPositionController();

    eng::GameObject* parent = _parent.get();
    eng::GameObject* target = _target.get();
    if (!parent || !target) {
        eng::Log::error("FriendAi on \"" + gameObject().path() +
                        "\": the crowd cannot jump without _parent and _target");
        return;
    }
    // The landing, the shift and the arrival check must agree on one point.
    if (post && post->_jumptarget && post->_jumptarget.get() != target)
        eng::Log::warning("FriendAi on \"" + gameObject().path() +
                          "\": _target is not the finale's _jumptarget; the crowd lands off the shifted point");
    // Differing targets only cause warnings; the jump goes ahead towards _target.
    if (auto* arrival = parent->getComponent<CheckDistanceFromWood>())
        if (arrival->_target && arrival->_target.get() != target)
            eng::Log::warning("FriendAi on \"" + gameObject().path() +
                              "\": the crowd parent's arrival check watches another point than _target");

    AdjustParabola(parent, _parabolaPoints, target);
    auto* follower = parent->getComponent<eng::ParabolaFollower>();
    if (!follower) {
        eng::Log::error("FriendAi on \"" + gameObject().path() + "\": the crowd parent \"" + parent->path() +
                        "\" has no ParabolaFollower");
        return;
    }
    // The follower needs its rig before the flight starts, and the rig's points were placed just
    // above.
    follower->rigRoot = parabolaRoot;
    follower->startFlight();
}

// Places the rig's points as start, apex and landing, in that order. The positions are taken at
// this moment, so a target that moves later does not change the curve.
void FriendAi::AdjustParabola(eng::GameObject* spawnpose, const std::vector<TransformRef>& parabolaPoints,
                              eng::GameObject* target) {
    if (parabolaPoints.size() < 3 || !parabolaPoints[0] || !parabolaPoints[1] || !parabolaPoints[2]) {
        eng::Log::error("FriendAi on \"" + gameObject().path() +
                        "\": _parabolaPoints must name the jump rig's three points");
        return;
    }
    eng::Vec3 p0 = spawnpose->transform().position();
    eng::Vec3 p2 = target->transform().position();
    float d = glm::length(p2 - p0);
    // The apex has a fixed world height, and its z lies half the full 3D distance ahead of the
    // start. From (0, 0, 10) to (6, 0, 18) the distance is 10, so the apex is (3, 4, 15). The
    // crowd is taken to jump towards +z.
    eng::Vec3 p1((p2.x + p0.x) * 0.5f, kJumpApexHeight, p0.z + d * 0.5f);
    parabolaPoints[0]->transform().setPosition(p0);
    parabolaPoints[1]->transform().setPosition(p1);
    parabolaPoints[2]->transform().setPosition(p2);
}

RS_COMPONENT(FriendAi) {
    t.field("_parent", &FriendAi::_parent);
    t.field("_allOfFriends", &FriendAi::_allOfFriends);
    t.field("parabolaRoot", &FriendAi::parabolaRoot);
    t.field("_parabolaPoints", &FriendAi::_parabolaPoints);
    t.field("_target", &FriendAi::_target);
    t.method("Jump", &FriendAi::Jump);
}

} // namespace game
