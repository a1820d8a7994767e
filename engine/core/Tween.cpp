/*
 * Moves values from a start to an end over time and writes them to an object's transform or hands
 * them to a callback. The factory methods read the start value at once and pass it to make, which
 * takes a tween from the pool or allocates one and adds it to the live list. Once per frame,
 * update steps the live tweens; step advances time, eases it, applies the value and runs the
 * callbacks. Ended tweens go back to the pool at the end of an update, so a reference from a
 * factory must not be used after its tween has ended.
 */
#include "eng/core/Tween.h"

#include <cmath>

namespace eng {

// Maps progress to a blend factor, with t clamped first. At t = 0.5 OutQuad gives 0.75 and
// OutCubic 0.875; InOutQuad gives 0.125 at 0.25 and 0.875 at 0.75.
float applyEase(Ease e, float t) {
    t = clampf(t, 0.0f, 1.0f);
    switch (e) {
    case Ease::Linear: return t;
    case Ease::OutQuad: return 1.0f - (1.0f - t) * (1.0f - t);
    case Ease::OutCubic: {
        float u = 1.0f - t;
        return 1.0f - u * u * u;
    }
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1.0f - std::pow(-2 * t + 2, 2.0f) / 2;
    case Ease::Punch: {
        // Five swings dying out: sin(pi * 9 t) * (1 - t). Zero at both ends.
        if (t <= 0.0f || t >= 1.0f) return 0.0f;
        // The nine half waves alternate in sign, so the value also swings to the far side of the
        // start. At t = 1/18 the sine is 1 and the result about 0.94.
        return std::sin(kPi * 9.0f * t) * (1.0f - t);
    }
    }
    return t;
}

namespace {
struct TweenStore {
    std::vector<std::unique_ptr<Tween>> live;
    std::vector<std::unique_ptr<Tween>> pool;
    uint64_t nextId = 1;
    uint64_t frame = 0;
};
TweenStore& store() {
    static TweenStore s;
    return s;
}
} // namespace

void Tween::apply(float p) {
    GameObject* o = target_.get();
    Vec3 v = from_ + (to_ - from_) * p;
    // Stored before the target check, so a tween without a target still has a value to pass to
    // onUpdate_.
    value_ = v.x;
    if (!o) return;
    Transform& t = o->transform();
    switch (kind_) {
    case Kind::WorldPosition: t.setPosition(v); break;
    case Kind::WorldX:
    case Kind::WorldY:
    case Kind::WorldZ: {
        Vec3 w = t.position();
        // Relies on WorldX, WorldY and WorldZ being consecutive in the enum, giving 0, 1 and 2.
        // The other two axes are read afresh at each step, so separate tweens can drive them at
        // the same time.
        w[static_cast<int>(kind_) - static_cast<int>(Kind::WorldX)] = v.x;
        t.setPosition(w);
        break;
    }
    case Kind::LocalPosition: t.setLocalPosition(v); break;
    case Kind::LocalX:
    case Kind::LocalY:
    case Kind::LocalZ: {
        Vec3 l = t.localPosition();
        l[static_cast<int>(kind_) - static_cast<int>(Kind::LocalX)] = v.x;
        t.setLocalPosition(l);
        break;
    }
    case Kind::LocalScale: t.setLocalScale(v); break;
    case Kind::LocalEuler: t.setLocalEulerAngles(v); break;
    case Kind::WorldEuler: t.setEulerAngles(v); break;
    case Kind::Value: break;
    }
}

// Returns true while the tween must go on. A duration of zero or less completes a stroke on every
// step.
bool Tween::step(float dt) {
    if (cancelled_) return false;
    if (hasTarget_ && !target_.get()) return false; // target destroyed: dropped silently
    elapsed_ += dt;
    bool strokeDone = duration_ <= 0.0f || elapsed_ >= duration_;
    float t = duration_ <= 0.0f ? 1.0f : clampf(elapsed_ / duration_, 0.0f, 1.0f);
    // Strokes count from 0, so the odd ones run backwards; a Yoyo of two loops ends where it
    // began.
    bool reverse = loopType_ == LoopType::Yoyo && (stroke_ % 2 == 1);
    float p = applyEase(ease_, reverse ? 1.0f - t : t);
    if (ease_ == Ease::Punch && strokeDone) p = 0.0f;
    apply(p);
    if (onUpdate_) onUpdate_(value_);
    // The update callback may have cancelled this tween, in which case it must neither loop nor
    // complete.
    if (cancelled_) return false;
    if (!strokeDone) return true;
    ++stroke_;
    if (loops_ < 0 || stroke_ < loops_) {
        // The overshoot carries into the next stroke: 1.25 of a duration of 1 continues at 0.25. A
        // remainder longer than a whole stroke is dropped, so one step never finishes two strokes.
        elapsed_ = duration_ > 0 ? elapsed_ - duration_ : 0.0f;
        if (elapsed_ > duration_) elapsed_ = 0;
        return true;
    }
    finished_ = true;
    if (onComplete_) {
        // Moved to a local first, so the running function does not depend on what happens to the
        // member during the call.
        auto fn = std::move(onComplete_);
        onComplete_ = nullptr;
        fn();
    }
    return false;
}

Tween& Tweens::make(Tween::Kind kind, GameObject* o, const Vec3& from, const Vec3& to, float duration) {
    auto& s = store();
    std::unique_ptr<Tween> t;
    if (!s.pool.empty()) {
        t = std::move(s.pool.back());
        s.pool.pop_back();
        *t = Tween();
    } else {
        t = std::make_unique<Tween>();
    }
    t->kind_ = kind;
    t->target_ = Ref<GameObject>(o);
    t->hasTarget_ = o != nullptr;
    t->from_ = from;
    t->to_ = to;
    t->duration_ = duration;
    t->id_ = s.nextId++;
    t->frame_ = s.frame;
    // Refers to the heap object, not to the list's slot, so it stays valid when the list grows.
    Tween& ref = *t;
    s.live.push_back(std::move(t));
    return ref;
}

Tween& Tweens::moveTo(GameObject& o, const Vec3& w, float d) {
    return make(Tween::Kind::WorldPosition, &o, o.transform().position(), w, d);
}
Tween& Tweens::moveX(GameObject& o, float x, float d) {
    // Single-axis tweens carry their coordinate in x whatever the axis; apply picks the real axis
    // from the kind.
    return make(Tween::Kind::WorldX, &o, Vec3(o.transform().position().x, 0, 0), Vec3(x, 0, 0), d);
}
Tween& Tweens::moveY(GameObject& o, float y, float d) {
    return make(Tween::Kind::WorldY, &o, Vec3(o.transform().position().y, 0, 0), Vec3(y, 0, 0), d);
}
Tween& Tweens::moveZ(GameObject& o, float z, float d) {
    return make(Tween::Kind::WorldZ, &o, Vec3(o.transform().position().z, 0, 0), Vec3(z, 0, 0), d);
}
Tween& Tweens::moveLocal(GameObject& o, const Vec3& l, float d) {
    return make(Tween::Kind::LocalPosition, &o, o.transform().localPosition(), l, d);
}
Tween& Tweens::moveLocalX(GameObject& o, float x, float d) {
    return make(Tween::Kind::LocalX, &o, Vec3(o.transform().localPosition().x, 0, 0), Vec3(x, 0, 0), d);
}
Tween& Tweens::moveLocalY(GameObject& o, float y, float d) {
    return make(Tween::Kind::LocalY, &o, Vec3(o.transform().localPosition().y, 0, 0), Vec3(y, 0, 0), d);
}
Tween& Tweens::moveLocalZ(GameObject& o, float z, float d) {
    return make(Tween::Kind::LocalZ, &o, Vec3(o.transform().localPosition().z, 0, 0), Vec3(z, 0, 0), d);
}
Tween& Tweens::scaleTo(GameObject& o, const Vec3& s, float d) {
    return make(Tween::Kind::LocalScale, &o, o.transform().localScale(), s, d);
}

static Vec3 shortestTriple(const Vec3& from, const Vec3& to) {
    return Vec3(shortestAngleTarget(from.x, to.x), shortestAngleTarget(from.y, to.y),
                shortestAngleTarget(from.z, to.z));
}

Tween& Tweens::rotateLocal(GameObject& o, const Vec3& e, float d) {
    Vec3 from = o.transform().localEulerAngles();
    return make(Tween::Kind::LocalEuler, &o, from, shortestTriple(from, e), d);
}
Tween& Tweens::rotateWorld(GameObject& o, const Vec3& e, float d) {
    Vec3 from = o.transform().eulerAngles();
    return make(Tween::Kind::WorldEuler, &o, from, shortestTriple(from, e), d);
}
Tween& Tweens::rotateWorldAxis(GameObject& o, int axis, float angle, float d) {
    Vec3 from = o.transform().eulerAngles();
    Vec3 to = from;
    // The other two axes keep their starting angles as targets, so each step writes them back as
    // well.
    to[axis] = shortestAngleTarget(from[axis], angle);
    return make(Tween::Kind::WorldEuler, &o, from, to, d);
}
Tween& Tweens::value(float from, float to, float d, std::function<void(float)> onUpdate) {
    Tween& t = make(Tween::Kind::Value, nullptr, Vec3(from, 0, 0), Vec3(to, 0, 0), d);
    t.onUpdate(std::move(onUpdate));
    return t;
}

// Only marks the tweens, leaving the list intact, so a callback can call it during update.
// Completion callbacks do not run.
int Tweens::cancelAll(GameObject& o) {
    int n = 0;
    for (auto& t : store().live)
        if (t->hasTarget_ && t->target_.get() == &o && t->running()) {
            t->cancelled_ = true;
            ++n;
        }
    return n;
}

bool Tweens::isTweening(const GameObject& o) {
    for (auto& t : store().live)
        if (t->hasTarget_ && t->target_.get() == &o && t->running()) return true;
    return false;
}

size_t Tweens::activeCount() {
    size_t n = 0;
    for (auto& t : store().live) n += t->running();
    return n;
}

void Tweens::update(float scaledDt, float unscaledDt, uint64_t frame) {
    auto& s = store();
    s.frame = frame;
    size_t n = s.live.size(); // tweens started by callbacks begin next frame
    bool removed = false;
    for (size_t i = 0; i < n; ++i) {
        // Looked up by index each time, because a callback may start a tween and make the list
        // reallocate; the tween itself does not move.
        Tween* t = s.live[i].get();
        if (!t->running()) {
            removed = true;
            continue;
        }
        if (!t->step(t->unscaled_ ? unscaledDt : scaledDt)) {
            t->finished_ = true;
            removed = true;
        }
    }
    if (!removed) return;
    // Closes the gaps in order: with B ended, [A, B, C] becomes [A, C] and B goes to the pool. The
    // loop covers the whole list, not just n, so tweens started by callbacks are kept.
    size_t w = 0;
    for (size_t i = 0; i < s.live.size(); ++i) {
        if (s.live[i]->running()) s.live[w++] = std::move(s.live[i]);
        else s.pool.push_back(std::move(s.live[i]));
    }
    s.live.resize(w);
}

void Tweens::clearAll() {
    auto& s = store();
    for (auto& t : s.live) s.pool.push_back(std::move(t));
    s.live.clear();
}

} // namespace eng
