/*
 * Holds one friend's references, idle pose and recruitment state. StartFollowingUs is the way in,
 * and the private handlers are run by events that onFirstFrame subscribes to.
 */
#pragma once
// A friend joining the player, running behind the gun, and riding the crowd at the finish.
#include "game/core/EngineTypes.h"

namespace game {

class FriendAi;

class PlayerFollower : public eng::Component {
public:
    eng::Ref<eng::Animator> _animator;
    // Animator flags for idle poses; one is picked at random on the first frame.
    std::vector<std::string> _parametrName;
    eng::Ref<eng::NavAgent> agent;
    TransformRef target;
    eng::Ref<::game::FriendAi> friendAi;
    ObjectRef _cube;
    eng::Ref<eng::RigidBody> _rb;
    eng::Ref<eng::Collider> _boxcollider;
    ObjectRef _CubeForControlDistanceOFFriends;
    TransformRef charPos;
    // The pose flag now switched on, or empty when none was chosen.
    std::string _choosedString;
    // World x of the catch-up spot, chosen on recruitment.
    float xx = 0;

    bool IsItInStartFollowing() const { return _isItInStartFollowing; }
    bool IsItFollower() const { return _isItfollower; }
    // TrigerFriend passes false here after a knock-out.
    void setIsItFollower(bool v) { _isItfollower = v; }

    void onFirstFrame() override;
    void onFrame() override;

    void StartFollowingUs();
    void SetFalseAnimator();
    void xxx();
    void MakeKinematik();

private:
    void VictoryDance();
    void SetParent();
    void JumpAnimation();
    void RigidbodyControl();
    void RandomStartAnimation();
    eng::Routine IE_MakeKinematic(float wait);
    // Navigation of this friend.
    void setAgentEnabled(bool on);
    void setAgentDestination(const eng::Vec3& point);
    void setAgentSpeed(float speed);
    void setObstacleEnabled(bool on);
    void reportOnce(uint32_t bit, const std::string& text);
    uint32_t _reported = 0;

    // True only between recruitment and reaching the spot behind the gun.
    bool _isItInStartFollowing = false;
    bool _isItfollower = false;
};

} // namespace game
