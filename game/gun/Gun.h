#pragma once
// The gun the character carries: aim, crosshair, the run switches and the shots.
#include "game/core/EngineTypes.h"

#include <exception>

namespace game {

class Gun : public eng::Component {
public:
    // Raised for each friend collider in the impact box of a landing shot.
    static eng::Channel<eng::GameObject*> OnFriendTriggered;

    // Aiming.
    float _forwardSense = 1.0f;
    ObjectRef _crosshair;
    eng::Vec3 _rageModeScale{1.5f, 0.1f, 1.5f};
    eng::Vec3 _normalModeScale{1, 0.1f, 1};
    TransformRef Sphere;
    TransformRef Centre;
    float zMove = 0;
    float angleX = -20;
    float angleY = 0;
    eng::Ref<eng::PathFollower> _pathFollower;

    // Shots.
    eng::AssetRef _projectileTemplate;
    TransformRef _spawnpose;
    ObjectRef _parabola;
    std::vector<TransformRef> _parabolaPoints;
    TransformRef _damageArea;
    float _yRatio = 0.3f;
    float IncreaseZOfTargetRatio = 0;
    float _parabolaSpeed = 0;
    TransformRef projectilee;
    // Runs once for a landing that made at least one friend join the crowd (the recruit sound);
    // a landing that recruits nobody new runs nothing.
    eng::ActionList onFriendsJoined;

    // Properties.
    eng::GameObject* Crosshair() const { return _crosshair.get(); }
    void setCrosshair(eng::GameObject* c) { _crosshair = eng::Ref<eng::GameObject>(c); }
    const eng::Vec3& RageModeCrosshairScale() const { return _rageModeScale; }
    const eng::Vec3& NormalModeCrosshairScale() const { return _normalModeScale; }
    void setNormalModeCrosshairScale(const eng::Vec3& v) { _normalModeScale = v; }
    float AngleX() const { return angleX; }
    float AngleY() const { return angleY; }
    eng::PathFollower* PathFollower() const;
    Gun* GUN() { return this; }

    void onEnable() override;
    void onFirstFrame() override;

    void UpdateOnFingerDown(float _swipedAmountY, float _swipedAmountX);
    void SetCrosshairScale();
    void ActivateSpline();
    void ActivateFollow();
    eng::Routine RunOneFrameFollowing();

    void GetObjectFromPool();
    void MarkDamageArea();

    // The swipe amounts are rates at this reference frame time, so that aiming does not depend
    // on the frame rate.
    static constexpr float kSwipeFrameTime = 1.0f / 60.0f;

    // The gun the player carries: the registry's player gun, else the first active gun.
    static Gun* Find();

private:
    void SetCrossHairPosition();
    void DeactiveCrossHair();
    void AdjustParabola();
    void EffectToFreinds(eng::GameObject* projectile);
    // Logs a content fault of this gun once.
    void reportOnce(uint32_t bit, const std::string& text);
    void failOnTemplate(const std::exception& e);
    uint32_t _reported = 0;
    // Colliders of the latest impact box, kept to avoid a fresh list per landing.
    std::vector<eng::Collider*> _hits;
};

} // namespace game
