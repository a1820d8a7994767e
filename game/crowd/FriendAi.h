/*
 * Declares the component that registers friends by their rigid bodies and launches _parent towards
 * _target.
 */
#pragma once
// The crowd registry and the crowd parent's jump onto the finale.
#include "game/core/EngineTypes.h"

namespace game {

class FriendAi : public eng::Component {
public:
    TransformRef _parent;
    std::vector<eng::Ref<eng::RigidBody>> _allOfFriends;
    ObjectRef parabolaRoot;
    // Order matters: start, apex, landing. Jump moves these points each time.
    std::vector<TransformRef> _parabolaPoints;
    ObjectRef _target;

    eng::GameObject* Parent() const { return _parent.get(); }
    // Gives out the list itself, not a copy: a caller's changes alter the registry, and adding or
    // removing friends can invalidate iterators held over it.
    std::vector<eng::Ref<eng::RigidBody>>& AllOfFriends() { return _allOfFriends; }
    eng::GameObject* Target() const { return _target.get(); }

    void onFirstFrame() override;

    void AddToList(eng::GameObject* friendObject);
    void RemoveFromList(eng::GameObject* friendObject);
    void Jump();

private:
    void AdjustParabola(eng::GameObject* spawnpose, const std::vector<TransformRef>& parabolaPoints,
                        eng::GameObject* target);
};

} // namespace game
