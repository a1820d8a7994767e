#pragma once
// The screen overlay: HUD, store panel, lose panel, win panel with its count-ups and the coin fly-out.
#include "game/core/LoggedComponent.h"

namespace game {

class UiWinMenuArrow;

class UiManager : public LoggedComponent {
public:
    ObjectRef hudPanel;
    ObjectRef startPanel;
    ObjectRef winPanel;
    ObjectRef losePanel;
    eng::Ref<eng::Image> icnCollectibleCoin;
    eng::Ref<eng::Image> icnCollectibleFriend;
    eng::Ref<eng::Text> txtCollectibleFriend;
    eng::Ref<eng::Text> txtCollectibleCoin;
    int32_t l = 0;
    eng::Ref<eng::Text> txtWinCollectible;
    ObjectRef _btnNoThanks;
    float _delay = 1.0f;
    int32_t updateWinDialogDelay = 3;
    int32_t count = 0;
    eng::Ref<eng::Button> startBtn;
    eng::Ref<eng::Text> _loseCollectibleTxt;
    eng::Ref<eng::Text> __winBtnText;
    eng::Ref<::game::UiWinMenuArrow> uiWinMenu;
    int32_t _multiply = 0;
    ObjectRef _pageTutorial;
    ObjectRef _storePanel;
    ObjectRef _HeartRageBar;
    ObjectRef _gageBtnLocker;
    eng::Ref<eng::Button> _gageBtn;
    ObjectRef SkipBtn;
    eng::Ref<eng::Text> _textLvl;
    eng::Vec3 _txtCollectibleFriendStartScale{1, 1, 1};
    eng::Vec3 _icnCollectibleStatrtScale{1, 1, 1};
    eng::Vec3 _txtColelctibleStartCoinScale{1, 1, 1};
    eng::Vec3 _IcnLoseStartScale{1, 1, 1};
    eng::Ref<eng::Image> _icnLose;
    TransformRef _centreOfScreen;
    eng::Ref<eng::ParticleEffect> _particle;
    eng::Ref<eng::ParticleEffect> _particleText;
    std::vector<std::string> _materials;
    std::vector<std::string> _materialsLost;
    std::vector<std::string> _cloudMaterial;
    int32_t oldValue = 0, newValue = 0;
    static int32_t OLDVALUE, NEWVALUE;
    std::vector<ObjectRef> _coin;
    std::vector<TransformRef> _target;
    TransformRef _currentTarget;
    eng::Vec3 _startPose{0, 0, 0};
    int32_t _choosed = 0;
    bool _spreaded = false;

    const eng::Ref<eng::Text>& TxtCollectibleCoin() const { return txtCollectibleCoin; }
    eng::GameObject* BtnNOthanks() const { return _btnNoThanks.get(); }
    eng::GameObject* Pagetutorial() const { return _pageTutorial.get(); }

    void onCreate() override;
    void onFirstFrame() override;
    void onFrame() override;

    // HUD and lose panel.
    void ShowStorePanel();
    void SetLevelText();
    void SetIcnCollectible();
    void DisableHeart();
    void AddCollectible(int32_t x);
    void PlayTextParticle();
    void ShowLostPanel();
    void ShakeScale(eng::GameObject* t, const eng::Vec3& startscale, float scale, float duration);
    void Initialize();
    void DeativeNoThanksBtn();
    void GetCoinStartPosition();

    // Win panel.
    void ShowWinPanel();
    eng::Routine IE_ShowWinPanel();
    void SetButtonText(int32_t multiplier);
    void SetCoin();
    void NoThanks();
    void Skip();

    // Coin fly-out.
    void ResetCoins();
    void SpreasdCoins();
    void TransferToTarget();
    eng::GameObject* GetTarget();
    void DeactiveCoins();

    // Puts a UI element's Transform (and those of its parents) where the UI will draw it, also
    // while it is inactive or before the UI has laid out this frame, so its world position can be read.
    static void PlaceNow(eng::GameObject* element);

    // The tutorial page hides at the first swipe or after this long.
    static constexpr float kTutorialSeconds = 3.0f;

private:
    eng::Routine IE_ShowLostPanel(float duration);
    eng::Routine UpdateLoseCollectibles();
    eng::Routine UpdateWinHudCollectibles(int32_t CalculatedCoin, int32_t winHudCollectibles);
    int32_t PickWithoutRepeat(int32_t listSize, int32_t& previous);
    eng::GameObject* RandomFriend() const;
    bool HasFriend() const;
    // The level manager's restart, at most once per scene; `delayed` goes through Resett.
    void RequestRestart(bool delayed);
    void ReportMissingReferences();
    void HideCoins();
    std::string where() const;
    bool _restartRequested = false;
    double _tutorialShownAt = -1;
    bool _tutorialFingerDown = false;
    bool _claimed = false;
};

} // namespace game
