#include "eng/audio/VibrationService.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"

#include <algorithm>

namespace eng {

VibrationService::VibrationService() {
    hook_ = Engine::get().addHook(FrameStep::Vibration, [this] { update(Engine::get().unscaledDeltaTime()); });
}

VibrationService::~VibrationService() = default;

VibrationService& VibrationService::get() { return Engine::get().ensureService<VibrationService>(); }

void VibrationService::vibrate() {
    if (!enabled_) return;
    ++count_;
    Log::debug("vibration: a gamepad rumble where one is connected, and a short camera shake");
    if (rumble_) rumble_(kRumbleStrength, kRumbleSeconds);
    amount_ = 1.0f;
    elapsed_ = 0.0f;
    if (onShake) onShake(kShakeDuration);
}

void VibrationService::update(float unscaledDt) {
    ++tick_;
    if (amount_ <= 0.0f) return;
    elapsed_ += std::max(0.0f, unscaledDt);
    // A hair of slack so that frames adding up to the duration end the shake despite rounding.
    amount_ = elapsed_ >= kShakeDuration - 1e-4f ? 0.0f : 1.0f - elapsed_ / kShakeDuration;
}

Vec3 VibrationService::shakeOffset() const {
    if (amount_ <= 0.0f) return Vec3(0.0f);
    // A hash of the frame tick: jittery, repeatable, independent of the game's random numbers.
    auto hash = [](uint32_t x) {
        x ^= x >> 16;
        x *= 0x7feb352du;
        x ^= x >> 15;
        x *= 0x846ca68bu;
        x ^= x >> 16;
        return static_cast<float>(x) / 4294967295.0f * 2.0f - 1.0f;
    };
    const float k = amount_ * kShakeOffset;
    return Vec3(hash(tick_ * 3u + 1u) * k, hash(tick_ * 3u + 2u) * k, 0.0f);
}

} // namespace eng
