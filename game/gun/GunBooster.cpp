/*
 * Friends reported on Gun::OnFriendTriggered add to x, the level the bar counts with, while a
 * short tween brings the shown fill up to it. When x reaches 1 the bar enters rage mode, tells
 * OnRageMode and sets the heart pulsing; onFrame then drains x and the fill together, and an empty
 * fill ends rage and stills the heart. _isIncreasing holds the drain back during a fill, and
 * _isItInNormalSize tells ResetScale whether the heart still has to be brought back.
 */
#include "game/gun/GunBooster.h"

#include "eng/core/Log.h"
#include "eng/core/Time.h"
#include "eng/core/Tween.h"
#include "eng/ui/Image.h"
#include "game/gun/Gun.h"
#include "game/track/PathController.h"

namespace game {

namespace {
constexpr float kFillSeconds = 0.1f;
constexpr float kPulseSeconds = 0.1f;
constexpr float kPulseFactor = 1.4f;
} // namespace

eng::GameObject* GunBooster::heart() const {
    eng::Transform* parent = transform().parent();
    return parent ? &parent->gameObject() : &gameObject();
}

float GunBooster::barFill() const {
    if (auto* image = _barImage.get()) return image->fillAmount();
    return _fillWithoutImage;
}

void GunBooster::writeBarFill(float value) {
    if (auto* image = _barImage.get()) {
        image->setFillAmount(value);
        return;
    }
    if (!_reportedNoImage) {
        _reportedNoImage = true;
        eng::Log::error("GunBooster on \"" + gameObject().path() +
                        "\": no _barImage is set; the rage bar works unseen");
    }
    _fillWithoutImage = eng::clampf(value, 0.0f, 1.0f);
}

void GunBooster::onEnable() {
    // Every enabling subscribes once more (a re-enabled bar takes each friend twice).
    Gun::OnFriendTriggered.subscribe(this, [this](eng::GameObject*) { IncreaseBar(); });
}

void GunBooster::onFirstFrame() {
    if (!transform().parent())
        eng::Log::error("GunBooster on \"" + gameObject().path() +
                        "\": it should sit under the heart icon; it pulses itself");
    // Taken at the start, because ResetScale returns the heart to this size.
    _startScale = heart()->transform().localScale();
    PathController::OnFinish.subscribe(this, [this] { DisableBoost(); });
}

void GunBooster::onFrame() {
    // Level lost per second: with the header's defaults a full bar lasts 1 / 0.25 = 4 seconds in
    // rage and 1 / 0.05 = 20 seconds outside it.
    _multiplier = _rageMode ? _rageModeDecreaseingSpeed : _normalModeDecreaseingSpeed;
    // A fill that has just begun has not reached the bar yet: the bar is not empty then. Without
    // this, a landing that fills an empty bar at once would end its own rage in the next frame.
    if (_isIncreasing) return;
    if (barFill() <= 0) {
        ResetScale();
        _rageMode = false;
        OnRageMode.raise(false);
    } else {
        x -= eng::Time::delta() * _multiplier;
        writeBarFill(x);
    }
}

void GunBooster::IncreaseBar() {
    if (_rageMode) return;
    eng::Ref<GunBooster> self(this);
    eng::Tweens::value(x, x + AmountToIncrease, kFillSeconds, [self](float v) {
        if (auto* b = self.get()) b->SetImageFillAmount(v);
    }).onComplete([self] {
        if (auto* b = self.get()) b->CompleteIncresing();
    });
    _isIncreasing = true;
    x += AmountToIncrease;
    if (x >= 1) {
        _isItInNormalSize = false;
        ScaleUpDownHeart();
        x = 1;
        _rageMode = true;
        OnRageMode.raise(true);
    }
}

void GunBooster::ScaleUpDownHeart() {
    eng::GameObject* h = heart();
    eng::Tweens::scaleTo(*h, h->transform().localScale() * kPulseFactor, kPulseSeconds)
        .setLoops(-1, eng::LoopType::Yoyo);
}

void GunBooster::ResetScale() {
    // onFrame calls this on every empty frame; the flag lets only the first one through.
    if (_isItInNormalSize) return;
    eng::GameObject* h = heart();
    // The pulse loops forever, so it is cancelled first; otherwise it would keep driving the scale
    // against the return tween.
    eng::Tweens::cancelAll(*h);
    eng::Tweens::scaleTo(*h, _startScale, kPulseSeconds);
    _isItInNormalSize = true;
}

void GunBooster::CheckRageBar() {
    if (barFill() <= 0) {
        _rageMode = false;
        OnRageMode.raise(false);
        setEnabled(true);
    }
}

void GunBooster::SetImageFillAmount(float value) { writeBarFill(value); }

void GunBooster::CompleteIncresing() { _isIncreasing = false; }

void GunBooster::DisableBoost() { heart()->setActive(false); }

RS_COMPONENT(GunBooster) {
    t.field("_barImage", &GunBooster::_barImage);
    t.field("AmountToIncrease", &GunBooster::AmountToIncrease);
    t.field("x", &GunBooster::x);
    t.field("_rageMode", &GunBooster::_rageMode);
    t.field("_multiplier", &GunBooster::_multiplier);
    t.field("_rageModeDecreaseingSpeed", &GunBooster::_rageModeDecreaseingSpeed);
    t.field("_normalModeDecreaseingSpeed", &GunBooster::_normalModeDecreaseingSpeed);
    t.field("_startScale", &GunBooster::_startScale);
    t.field("_isItInNormalSize", &GunBooster::_isItInNormalSize);
    t.field("_isIncreasing", &GunBooster::_isIncreasing);
    t.method("IncreaseBar", &GunBooster::IncreaseBar);
    t.method("ScaleUpDownHeart", &GunBooster::ScaleUpDownHeart);
    t.method("ResetScale", &GunBooster::ResetScale);
    t.method("CheckRageBar", &GunBooster::CheckRageBar);
}

} // namespace game
