#pragma once
// An idle friend the character reaches panics: it runs to the nearer edge and dives off.
#include "game/core/EngineTypes.h"

namespace game {

class PlayerFollower;

class FriendDistanceController : public eng::Component {
public:
    eng::Ref<eng::NavAgent> agent;
    eng::Ref<eng::Animator> _animator;
    std::vector<float> _limitOfPlatforms{1.8f, -1.8f};
    float i = 0;
    bool _once = false;
    eng::LayerMask _selectedLayer;
    bool IsPoseFounded = false;
    eng::Vec3 _choosedPath{0, 0, 0};
    eng::Ref<::game::PlayerFollower> playerFollower;
    float _choosedx = 0;
    float _forceAmountX = 4.0f;
    float _currentForce = 0;
    std::vector<eng::Ref<eng::Collider>> _collider;
    bool right = false, left = false;

    // The forward search for a free spot stops after this many steps (the friend then stays idle).
    static constexpr int kMaxSearchSteps = 50;

    void onFirstFrame() override;
    void onFrame() override;

    // The character came near: the search for a spot at the edge has run.
    bool panicStarted() const { return _once; }
    // The panic run to the edge is underway (a free spot was found): the friend is about to dive
    // off and vanish, so nothing recruits it. A friend whose search found no spot stays idle on the
    // track and can still be recruited.
    bool leavingTrack() const { return _once && IsPoseFounded; }
    bool diving() const { return _diving; }

private:
    void ChooseDestination();
    eng::Routine IE_Deactive();
    // Navigation of this friend.
    void setAgentEnabled(bool on);
    void runAgentTo(const eng::Vec3& point);
    // World z past which no spot is searched (the finish), or a huge value without one.
    float searchEndZ() const;
    bool _diving = false;
};

} // namespace game
