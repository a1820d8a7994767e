#pragma once
// Tweens: values moved over time with an easing, belonging to a target object.
//   eng::Tweens::moveX(obj, 0.0f, 0.5f).setEase(eng::Ease::OutCubic).onComplete([this] { ... });
// A tween advances in scaled time once per frame (unless set unscaled). The start value is taken
// when it is created; a duration of 0 or less applies the end value at the first update.
// A cancelled tween runs no completion callback. A looping tween never completes.
#include "eng/core/GameObject.h"
#include "eng/core/Math.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace eng {

enum class Ease { Linear, OutQuad, OutCubic, InOutQuad, Punch };
enum class LoopType { Restart, Yoyo };

// Eased progress for t in [0, 1]. Punch starts and ends at 0, first swing towards 1.
float applyEase(Ease e, float t);

class Tween {
public:
    enum class Kind : uint8_t {
        WorldPosition,
        WorldX,
        WorldY,
        WorldZ,
        LocalPosition,
        LocalX,
        LocalY,
        LocalZ,
        LocalScale,
        LocalEuler,
        WorldEuler,
        Value
    };

    Tween& setEase(Ease e) {
        ease_ = e;
        return *this;
    }
    // count strokes in all, -1 for endless.
    Tween& setLoops(int count, LoopType type = LoopType::Yoyo) {
        loops_ = count;
        loopType_ = type;
        return *this;
    }
    Tween& setUnscaled(bool on = true) {
        unscaled_ = on;
        return *this;
    }
    // Runs after each update with the current value (the first component for vector tweens).
    Tween& onUpdate(std::function<void(float)> fn) {
        onUpdate_ = std::move(fn);
        return *this;
    }
    // Runs once, after the end value has been applied.
    Tween& onComplete(std::function<void()> fn) {
        onComplete_ = std::move(fn);
        return *this;
    }
    void cancel() { cancelled_ = true; }

    uint64_t id() const { return id_; }
    bool running() const { return !cancelled_ && !finished_; }
    GameObject* target() const { return target_.get(); }
    Kind kind() const { return kind_; }
    const Vec3& from() const { return from_; }
    const Vec3& to() const { return to_; }

private:
    friend class Tweens;
    void apply(float p);
    bool step(float dt); // false once it should be removed

    Kind kind_ = Kind::Value;
    Ref<GameObject> target_;
    bool hasTarget_ = false;
    Vec3 from_{0}, to_{0};
    float duration_ = 0, elapsed_ = 0;
    Ease ease_ = Ease::Linear;
    int loops_ = 1;
    int stroke_ = 0;
    LoopType loopType_ = LoopType::Yoyo;
    bool unscaled_ = false, cancelled_ = false, finished_ = false, fresh_ = true;
    float value_ = 0;
    std::function<void(float)> onUpdate_;
    std::function<void()> onComplete_;
    uint64_t id_ = 0;
    uint64_t frame_ = 0;
};

// The tween service of the running engine.
class Tweens {
public:
    static Tween& moveTo(GameObject& o, const Vec3& worldTarget, float duration);
    static Tween& moveX(GameObject& o, float worldX, float duration);
    static Tween& moveY(GameObject& o, float worldY, float duration);
    static Tween& moveZ(GameObject& o, float worldZ, float duration);
    static Tween& moveLocal(GameObject& o, const Vec3& localTarget, float duration);
    static Tween& moveLocalX(GameObject& o, float x, float duration);
    static Tween& moveLocalY(GameObject& o, float y, float duration);
    static Tween& moveLocalZ(GameObject& o, float z, float duration);
    static Tween& scaleTo(GameObject& o, const Vec3& localScale, float duration);
    // Rotations take the shorter way round on each axis.
    static Tween& rotateLocal(GameObject& o, const Vec3& localEuler, float duration);
    static Tween& rotateWorld(GameObject& o, const Vec3& worldEuler, float duration);
    // One world axis (0 x, 1 y, 2 z) to an angle; the other two keep their values.
    static Tween& rotateWorldAxis(GameObject& o, int axis, float angle, float duration);
    // A plain value with no target object: no cancel of an object reaches it.
    static Tween& value(float from, float to, float duration, std::function<void(float)> onUpdate);

    // Cancels every tween whose target is the object. Returns how many were cancelled.
    static int cancelAll(GameObject& o);
    static bool isTweening(const GameObject& o);
    static size_t activeCount();

    // Called by the engine once per frame.
    static void update(float scaledDt, float unscaledDt, uint64_t frame);
    static void clearAll();

private:
    static Tween& make(Tween::Kind kind, GameObject* o, const Vec3& from, const Vec3& to, float duration);
};

} // namespace eng
