#pragma once
// The rage bar: recruits fill it; full, it starts rage mode until it drains.
#include "game/core/EngineTypes.h"

namespace game {

class GunBooster : public eng::Component {
public:
    static eng::Channel<bool> OnRageMode;

    eng::Ref<eng::Image> _barImage;
    float AmountToIncrease = 0.2f;
    float x = 0;
    bool _rageMode = false;
    float _multiplier = 0;
    float _rageModeDecreaseingSpeed = 0.25f;
    float _normalModeDecreaseingSpeed = 0.05f;
    eng::Vec3 _startScale{1, 1, 1};
    bool _isItInNormalSize = false;
    bool _isIncreasing = false;

    void onEnable() override;
    void onFirstFrame() override;
    void onFrame() override;

    void IncreaseBar();
    void ScaleUpDownHeart();
    void ResetScale();
    void CheckRageBar();

private:
    void SetImageFillAmount(float value);
    void CompleteIncresing();
    void DisableBoost();
    eng::GameObject* heart() const;
    // The bar's fill amount, kept within 0 to 1 (the image's, or a stand-in when none is set).
    float barFill() const;
    void writeBarFill(float value);
    float _fillWithoutImage = 0;
    bool _reportedNoImage = false;
};

} // namespace game
