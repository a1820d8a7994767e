/*
 * Makes a friend panic when the player comes close: it runs to the nearer platform edge, dives off
 * and vanishes. onFirstFrame picks the side, onFrame waits for the player and calls
 * ChooseDestination once, and that method looks for a free spot and sends the agent there.
 * IsPoseFounded then lets onFrame watch for arrival, where control passes from the agent to the
 * physics body and a routine hides the object.
 */
#include "game/crowd/FriendDistanceController.h"

#include "eng/anim/Animator.h"
#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/nav/NavAgent.h"
#include "eng/physics/Collider.h"
#include "eng/physics/Physics.h"
#include "eng/physics/RigidBody.h"
#include "game/core/GameFlowService.h"
#include "game/crowd/PlayerFollower.h"
#include "game/player/PlayerStateMachine.h"
#include "game/track/PathController.h"

#include <cmath>
#include <limits>

namespace game {

namespace {
constexpr float kPanicDistance = 1.0f;
constexpr float kEdgeReached = 0.1f;
constexpr float kSpotRadius = 0.5f;
constexpr float kDiveUpSpeed = 2.0f;
constexpr float kVanishSeconds = 1.0f;
} // namespace

void FriendDistanceController::onFirstFrame() {
    _animator = eng::Ref<eng::Animator>(getComponent<eng::Animator>());
    playerFollower = eng::Ref<PlayerFollower>(getComponent<PlayerFollower>());
    agent = eng::Ref<eng::NavAgent>(getComponent<eng::NavAgent>());
    if (_limitOfPlatforms.size() < 2) {
        eng::Log::error("FriendDistanceController on \"" + gameObject().path() +
                        "\": _limitOfPlatforms needs the two edges (+x side, then -x side); the friend never panics");
        setEnabled(false);
        return;
    }
    float x = transform().position().x;
    // With edges at 4 and -4, a friend at x = 1 is 3 from the first and 5 from the second, so it
    // goes right with a positive force. The edge, the force's sign and the facing must all agree
    // on the side.
    if (std::fabs(x - _limitOfPlatforms[0]) < std::fabs(x - _limitOfPlatforms[1])) {
        right = true;
        _choosedx = _limitOfPlatforms[0];
        _currentForce = _forceAmountX;
    } else {
        // Halfway between the edges goes to the -x side.
        left = true;
        _choosedx = _limitOfPlatforms[1];
        _currentForce = -_forceAmountX;
    }
}

void FriendDistanceController::onFrame() {
    if (!_once) {
        auto* flow = GameFlowService::Instance.get();
        auto* player = flow ? flow->PlayerStateMachine.get() : nullptr;
        // A signed difference along z, not a distance: a friend at 10 panics once the player
        // passes 9, and one already behind the player panics too.
        if (player && transform().position().z - player->transform().position().z < kPanicDistance) {
            // Set before the search, so a search that finds no spot is not repeated every frame.
            _once = true;
            ChooseDestination();
        }
    }
    if (!IsPoseFounded) return;
    // Only x is compared, because reaching the edge is what matters; how far along z the friend
    // got is ignored.
    if (std::fabs(transform().position().x - _choosedPath.x) > kEdgeReached) return;

    // The agent is switched off before the body becomes dynamic, so the two do not both move the
    // friend.
    setAgentEnabled(false);
    if (auto* follower = playerFollower.get()) follower->SetFalseAnimator();
    auto* body = getComponent<eng::RigidBody>();
    if (body) body->setKinematic(false);
    if (auto* a = _animator.get()) a->setBool("Dive", true);
    // Needs the body non-kinematic, which is why that is cleared first. The force value is used
    // directly as sideways speed.
    if (body) body->setVelocity(eng::Vec3(_currentForce, kDiveUpSpeed, 0));
    // The push is renewed on every frame at the edge; the friend vanishes one second after the first.
    if (!_diving) {
        // Keeps the later frames at the edge from starting further routines.
        _diving = true;
        startRoutine(IE_Deactive());
    }
}

float FriendDistanceController::searchEndZ() const {
    if (auto* path = eng::Engine::get().findFirst<PathController>())
        if (eng::GameObject* node = path->_node.get()) return node->transform().position().z;
    // No path or no end node means the search has no z limit, only its step limit.
    return std::numeric_limits<float>::infinity();
}

// Tries spots along the chosen edge, one unit further in z each time, and takes the first that is
// free of _selectedLayer.
void FriendDistanceController::ChooseDestination() {
    eng::Vec3 here = transform().position();
    float endZ = searchEndZ();
    for (int step = 0; step <= kMaxSearchSteps; ++step) {
        eng::Vec3 candidate(_choosedx, here.y, here.z + i);
        // The first spot is tested even if it lies past the end. With the friend at z = 20, i = 0
        // and the end at 22.5, the spots 20, 21 and 22 are tested and 23 stops the search.
        if (step > 0 && candidate.z > endZ) break;
        if (!eng::Physics::checkSphere(candidate, kSpotRadius, _selectedLayer)) {
            // The friend's listed colliders go off once it starts to run.
            for (auto& c : _collider)
                if (auto* col = c.get()) col->setEnabled(false);
            if (auto* follower = playerFollower.get()) follower->SetFalseAnimator();
            if (auto* a = _animator.get()) a->setBool("PanicRun", true);
            IsPoseFounded = true;
            _choosedPath = candidate;
            // The agent must be enabled before runAgentTo gives it a destination.
            setAgentEnabled(true);
            transform().setRotation(eng::lookRotation(eng::Vec3(right ? 1.0f : -1.0f, 0, 0)));
            runAgentTo(candidate);
            i = 0;
            return;
        }
        i += 1;
    }
    // The edge is taken all the way: the friend stays where it is.
    i = 0;
    eng::Log::warning("FriendDistanceController on \"" + gameObject().path() +
                      "\": no free spot at the edge ahead; the friend stays idle");
}

eng::Routine FriendDistanceController::IE_Deactive() {
    // Leaves the dive a second to be seen before the whole object is deactivated.
    co_await eng::waitSeconds(kVanishSeconds);
    gameObject().setActive(false);
}

void FriendDistanceController::setAgentEnabled(bool on) {
    if (auto* a = agent.get()) a->setEnabled(on);
}

void FriendDistanceController::runAgentTo(const eng::Vec3& point) {
    if (auto* a = agent.get()) {
        // A larger stopping distance could halt the agent more than 0.1 short of the edge, and
        // onFrame would never start the dive.
        a->stoppingDistance = 0;
        a->setDestination(point);
    }
}

RS_COMPONENT(FriendDistanceController) {
    t.field("agent", &FriendDistanceController::agent);
    t.field("_animator", &FriendDistanceController::_animator);
    t.field("_limitOfPlatforms", &FriendDistanceController::_limitOfPlatforms);
    t.field("i", &FriendDistanceController::i);
    t.field("_once", &FriendDistanceController::_once);
    t.field("_selectedLayer", &FriendDistanceController::_selectedLayer);
    t.field("IsPoseFounded", &FriendDistanceController::IsPoseFounded);
    t.field("_choosedPath", &FriendDistanceController::_choosedPath);
    t.field("playerFollower", &FriendDistanceController::playerFollower);
    t.field("_choosedx", &FriendDistanceController::_choosedx);
    t.field("_forceAmountX", &FriendDistanceController::_forceAmountX);
    t.field("_currentForce", &FriendDistanceController::_currentForce);
    t.field("_collider", &FriendDistanceController::_collider);
    t.field("right", &FriendDistanceController::right);
    t.field("left", &FriendDistanceController::left);
}

} // namespace game
