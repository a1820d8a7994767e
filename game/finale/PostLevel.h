#pragma once
// The finale: the high striker, the module's rise, the multipliers, the prize and the boss shot,
// and the level's shared state (friend count, prize, lever time).
#include "game/core/EngineTypes.h"

namespace game {

class PostLevel : public eng::Component {
public:
    // Sequence.
    float _timeToGoUp = 1.5f;
    ObjectRef _wood;
    TransformRef MaxYOfINM;
    float _maxFriend = 20;
    float _rate = 0;
    TransformRef FinishNode;
    float highStrikerDistance_FinishNode = 4;
    float _offset = 2;
    eng::Ref<eng::CameraBrain> CameraBrain;

    // Multipliers, prize and boss shot.
    ObjectRef _king;
    ObjectRef parabolaRoot;
    std::vector<TransformRef> _parabolaPoints;
    TransformRef _target;
    eng::Ref<eng::ParabolaFollower> _parabolaFollower;
    float _WaitToShowingWinPanel = 1.0f;
    std::vector<TransformRef> MultipliersTransform;
    float ExChangeRatio = 10;
    float _choosedMultiplier = 0;
    std::vector<float> _multiplier;
    std::vector<ObjectRef> _textMultipliers;
    TransformRef _poseX;
    float _offsetText = 1;
    TransformRef _jumptarget;

    // Shared state.
    float _friendCount = 0;
    ObjectRef _module;
    int32_t _coin = 0;
    float RotateTime = 0.5f;

    float FriendCount() const { return _friendCount; }
    int32_t Coin() const { return _coin; }

    void onFirstFrame() override;
    void onFrame() override;

    void AddFriend();
    void SubtractFriend();
    void PlayConfetti();

    void RotateWood();
    void Save();
    void Wait();
    void SwichCamera();
    void MoveUpInteractable();
    void CheckModuleHeight();

    void SetMultipliers();
    void CalculatePrize();
    void TargetPositionController();
    eng::Routine ShootBosss();
    void ShootBOSS();
    void AdjustParabola(eng::GameObject* spawn, const std::vector<TransformRef>& points, eng::GameObject* target);

    // If the lever has not fired this long after the crowd's arrival, it fires anyway.
    static constexpr float kLeverFallbackSeconds = 3.0f;
    // How long past its expected end the boss flight may take before the sequence goes on.
    static constexpr float kBossFallbackSeconds = 3.0f;

private:
    void CheckHeightOfModule(float value);
    void SetPositionOfHighStriker();
    void OnCrowdArrived();
    bool _decided = false;
    bool _shiftDone = false;
};

} // namespace game
