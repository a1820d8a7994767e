#pragma once
// The player: fires the gun on a timer, steers sideways by the gun's yaw, and handles the finish,
// the finale's physics and the loss.
#include "game/core/EngineTypes.h"
#include "game/player/PlayerBaseState.h"
#include "game/player/PlayerStateFactory.h"

#include <memory>

namespace game {

class Gun;

class PlayerStateMachine : public eng::Component {
public:
    eng::Ref<eng::Animator> _animator;
    PlayerBaseState* PlayerCurrentState = nullptr;
    float StaticShootTime = 0.6f;
    eng::Ref<eng::RigidBody> _Rb;
    eng::Ref<eng::Collider> collider;
    eng::Ref<::game::Gun> Gun;
    float ShootTime = 0.6f;
    TransformRef _character;
    float _angleToPoseRatio = 10.0f;
    float _leftLimit = -1.5f;
    float _rightLimit = 1.5f;

    // Properties.
    float StaticSHOOTtime() const { return StaticShootTime; }
    void setStaticSHOOTtime(float v) { StaticShootTime = v; }
    PlayerStateMachine* PlayerStateMAchine() const { return _playerStateMachine; }
    eng::GameObject* Character() const { return _character.get(); }
    float AngleToPoseRatio() const { return _angleToPoseRatio; }
    float LeftLimit() const { return _leftLimit; }
    float RightLimit() const { return _rightLimit; }

    void onCreate() override;
    void onFirstFrame() override;
    void onFrame() override;

    void SetShootTime();
    void ChangeShootTimeToRage(bool rageMode);
    void Lost();

    // At the finish, the finale and obstacles.
    void SetParent();
    void PlayJumpAnim();
    void OnBeforeFinish();
    void ActivateRigidBody();
    void MakeKinematik();
    void VictoryDance();

    // The player root (the parent of the player object) remembered at creation; the loss hides it.
    eng::GameObject* playerRoot() const { return _playerRoot.get(); }

private:
    eng::Routine MakeKinematikRoutine(float wait);
    std::unique_ptr<PlayerStateFactory> _playerStateFactory;
    PlayerStateMachine* _playerStateMachine = nullptr;
    ObjectRef _playerRoot;
};

} // namespace game
