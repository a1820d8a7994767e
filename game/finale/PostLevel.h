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

    void onCreate() override;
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
    // Moves `_jumptarget` along z by the crowd's size. It runs once per level: the first call
    // shifts, later calls do nothing. FriendAi.Jump calls it first, before it aims the crowd's
    // flight, so the crowd lands on the shifted point whatever order the finish's subscribers
    // have; the finish channel's own call then changes nothing. The jump target, this shift and
    // the arrival check (CheckDistanceFromWood._target) use one and the same object.
    void TargetPositionController();
    eng::Routine ShootBosss();
    void ShootBOSS();
    void AdjustParabola(eng::GameObject* spawn, const std::vector<TransformRef>& points, eng::GameObject* target);

    // If the lever has not fired this long after the crowd's arrival, it fires anyway.
    static constexpr float kLeverFallbackSeconds = 3.0f;
    // How long past its expected end the boss flight may take before the sequence goes on.
    static constexpr float kBossFallbackSeconds = 3.0f;

    // The finale asked the UI for the win panel (it does so at most once, never after a loss).
    bool winPanelShown() const { return _winPanelShown; }
    // The decision has run (the prize is known).
    bool decided() const { return _decided; }
    // The jump-target shift has run in this level.
    bool shiftDone() const { return _shiftDone; }
    // The shift for a friend count at the finish: -1 up to 3, none below 10, +1 below 12, else +1.25.
    static float JumpTargetShift(float friendCount);
    // The prize of a raw (unrounded) amount: rounded half to even, kept within [0, INT32_MAX].
    static int32_t RoundPrize(float raw);
    // a + b, kept within the 32-bit range.
    static int32_t SaturatingAdd(int32_t a, int32_t b);

private:
    void CheckHeightOfModule(float value);
    void SetPositionOfHighStriker();
    void OnCrowdArrived();
    void LeverFallback();
    void RequestWinPanel();
    bool RoundLost() const;
    std::string where() const;
    bool _decided = false;
    bool _shiftDone = false;
    bool _swingStarted = false;
    bool _arrived = false;
    bool _bossStarted = false;
    bool _winPanelShown = false;
    bool _roundLost = false;
    bool _endedAsWon = false;
    bool _labelsWarned = false;
};

} // namespace game
