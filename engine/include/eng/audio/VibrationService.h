#pragma once
// Device vibration. A desktop has no motor of its own: a vibration makes every connected gamepad
// rumble briefly (through the rumble function the window installs) and is also a short, subtle
// camera shake: shakeAmount() jumps to 1 and dies
// away linearly over shakeDuration seconds of unscaled time. Camera code reads shakeAmount() or
// shakeOffset() in its late step, or listens with onShake.
#include "eng/core/CallbackList.h"
#include "eng/core/Math.h"

#include <functional>

namespace eng {

class VibrationService {
public:
    static constexpr float kShakeDuration = 0.15f;
    // Largest camera offset a full shake gives, in world units.
    static constexpr float kShakeOffset = 0.04f;

    VibrationService();
    ~VibrationService();
    VibrationService(const VibrationService&) = delete;
    VibrationService& operator=(const VibrationService&) = delete;

    // The running engine's vibration service, started on first use.
    static VibrationService& get();

    // A short vibration. Does nothing while disabled (the player turned vibration off).
    void vibrate();
    void setEnabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }

    // 1 right after a vibration, falling to 0 over kShakeDuration.
    float shakeAmount() const { return amount_; }
    // A small offset for the camera, shakeAmount() x kShakeOffset at most, changing every frame;
    // the same from run to run, and it draws nothing from the game's random numbers.
    Vec3 shakeOffset() const;
    // How a vibration reaches a device: called with the strength (0..1) and the seconds it lasts.
    static constexpr float kRumbleStrength = 0.5f;
    static constexpr float kRumbleSeconds = 0.12f;
    void setRumble(std::function<void(float strength, float seconds)> fn) { rumble_ = std::move(fn); }
    // Called on every vibration, with the shake's duration in seconds.
    std::function<void(float duration)> onShake;
    int32_t vibrationCount() const { return count_; }

    // Lets the shake die away; the engine calls it every frame.
    void update(float unscaledDt);

private:
    float amount_ = 0.0f;
    float elapsed_ = 0.0f;
    bool enabled_ = true;
    int32_t count_ = 0;
    uint32_t tick_ = 0;
    Connection hook_;
    std::function<void(float, float)> rumble_;
};

} // namespace eng
