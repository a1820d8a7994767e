/*
 * Simulates one particle emitter and turns its live particles into billboards. onCreate corrects
 * the settings and seeds a private random stream; onEnable registers the effect and borrows the
 * shared pool, which must happen before anything can spawn. Each frame step() ages and moves the
 * particles, then advanceEmission() turns elapsed time into a count that emitNow() spawns one by
 * one. Live particles fill indices 0 to count_ - 1 without gaps, mapped through chunks_ onto pool
 * storage, and every removal goes through truncate() so emptied chunks return to the pool.
 */
#include "eng/fx/ParticleEffect.h"

#include "eng/core/Log.h"
#include "eng/core/Random.h"
#include "eng/core/Time.h"
#include "eng/render/Pictures.h"
#include "engine/fx/Effects.h"
#include "engine/fx/ParticlePool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace eng {

RS_ENUM(ParticleShape, {{"point", 0}, {"sphere", 1}, {"cone", 2}, {"box", 3}});
RS_ENUM(ParticleSpace, {{"world", 0}, {"local", 1}});

RS_RECORD(ParticleBurst) {
    r.field("time", &ParticleBurst::time);
    r.field("count", &ParticleBurst::count);
}

// maxParticles and material are exposed as plain fields, so a write can bypass setMaxParticles and
// setMaterial. syncSettings catches such writes by comparing each field with the value last taken
// up.
RS_COMPONENT(ParticleEffect) {
    t.field("duration", &ParticleEffect::duration);
    t.field("looping", &ParticleEffect::looping);
    t.field("lifetime", &ParticleEffect::lifetime);
    t.field("speed", &ParticleEffect::speed);
    t.field("size", &ParticleEffect::size);
    t.field("rotation", &ParticleEffect::rotation);
    t.field("spin", &ParticleEffect::spin);
    t.field("color", &ParticleEffect::color);
    t.field("color2", &ParticleEffect::color2);
    t.field("colorBetween", &ParticleEffect::colorBetween);
    t.field("gravity", &ParticleEffect::gravity);
    t.field("drag", &ParticleEffect::drag);
    t.field("rate", &ParticleEffect::rate);
    t.field("bursts", &ParticleEffect::bursts);
    t.field("shape", &ParticleEffect::shape);
    t.field("radius", &ParticleEffect::radius);
    t.field("angle", &ParticleEffect::angle);
    t.field("box", &ParticleEffect::box);
    t.field("space", &ParticleEffect::space);
    t.field("colorOverLife", &ParticleEffect::colorOverLife);
    t.field("sizeOverLife", &ParticleEffect::sizeOverLife);
    t.field("maxParticles", &ParticleEffect::maxParticles);
    t.field("autoPlay", &ParticleEffect::autoPlay);
    t.field("material", &ParticleEffect::material);
    t.field("seed", &ParticleEffect::seed);
    t.method("play", &ParticleEffect::play);
    t.method("stop", &ParticleEffect::stop);
    t.method("clear", &ParticleEffect::clear);
    t.method("emit", &ParticleEffect::emit);
    t.method("setStartLifetime", &ParticleEffect::setStartLifetime);
    t.method("setMaterial", &ParticleEffect::setMaterial);
}

// --- scene formats -----------------------------------------------------------------------------

void FieldCodec<FloatRange>::decode(FloatRange& v, const JsonView& j, LoadContext&) {
    if (j.isNumber()) {
        v = FloatRange(j.asFloat());
        return;
    }
    // The tests run left to right, so j[0] and j[1] are looked at only once the value is known to
    // be a two-element array.
    if (!j.isArray() || j.size() != 2 || !j[0].isNumber() || !j[1].isNumber()) j.fail("a number or [min, max]");
    float lo = j[0].asFloat(), hi = j[1].asFloat();
    // Equal ends pass, and so do negative ones, which speed, rotation and spin may use;
    // checkSettings later raises negative ends of lifetime and size to 0.
    if (lo > hi) j.fail("[min, max] with min not above max");
    v = FloatRange(lo, hi);
}

namespace {
// A bool only switches the effect on or off and leaves both ends as they were. An object switches
// it on and overwrites just the ends it names, so {"to": 0} keeps the present "from".
template <class T, class DecodeEnd>
void decodeOverLife(T& v, const JsonView& j, DecodeEnd decodeEnd) {
    if (j.isBool()) {
        v.enabled = j.asBool();
        return;
    }
    if (!j.isObject()) j.fail("false, true or {\"from\": ..., \"to\": ...}");
    v.enabled = true;
    for (const std::string& key : j.keys()) {
        if (key == "from") decodeEnd(v.from, j.get(key));
        else if (key == "to") decodeEnd(v.to, j.get(key));
        else j.get(key).fail("\"from\" or \"to\" (there is no field \"" + key + "\")");
    }
}
} // namespace

void FieldCodec<ColorOverLife>::decode(ColorOverLife& v, const JsonView& j, LoadContext&) {
    decodeOverLife(v, j, [](Color& c, const JsonView& e) { decodeColor(c, e); });
}

void FieldCodec<SizeOverLife>::decode(SizeOverLife& v, const JsonView& j, LoadContext&) {
    decodeOverLife(v, j, [](float& f, const JsonView& e) { f = e.asFloat(); });
}

// --- helpers -----------------------------------------------------------------------------------

namespace {

std::string num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

Color lerpColor(const Color& a, const Color& b, float t) {
    return {lerpf(a.r, b.r, t), lerpf(a.g, b.g, t), lerpf(a.b, b.b, t), lerpf(a.a, b.a, t)};
}

Color mul(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Calls fn on every effect of the object and of the objects below it, depth-first in child order.
template <class Fn>
void forEachEffect(GameObject& o, Fn&& fn) {
    for (auto& c : o.components())
        if (c->alive())
            if (auto* e = dynamic_cast<ParticleEffect*>(c.get())) fn(*e);
    // No active check is made on the way down: playSelf does its own, while stop and clear act on
    // whatever is reached.
    for (Transform* t : o.transform().children()) forEachEffect(t->gameObject(), fn);
}

// Each step is invertible, so different inputs always give different outputs; zero maps to zero.
uint64_t mix64(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

std::string ParticleEffect::where() const { return "ParticleEffect on \"" + gameObject().path() + "\""; }

float ParticleEffect::next01() {
    // splitmix64: one 64-bit word of state per effect, the same stream on every platform.
    rng_ += 0x9E3779B97F4A7C15ull;
    // The shift keeps the top 24 bits, which a float holds exactly, and the factor is 1 / 2^24.
    // The result runs from 0 up to 1 - 2^-24 and never reaches 1.
    return static_cast<float>(mix64(rng_) >> 40) * (1.0f / 16777216.0f);
}

// Draws once even when min equals max, so narrowing a range does not shift the values later picks
// receive. A draw of 0.25 on [2, 4] gives 2.5.
float ParticleEffect::pick(const FloatRange& r) {
    float t = next01();
    return r.min + (r.max - r.min) * t;
}

// --- moments -----------------------------------------------------------------------------------

void ParticleEffect::onCreate() {
    checkSettings();
    if (seed != 0) {
        // Going through uint32_t stops sign extension: a seed of -1 starts the state at
        // 4294967295, not at 64 set bits.
        rng_ = static_cast<uint64_t>(static_cast<uint32_t>(seed));
    } else {
        // From the run's seed and the effect's place in the scene, so the effects neither draw
        // from nor disturb the game's own random stream.
        uint64_t index = 0;
        // Counts components of every kind ahead of this one, so two effects on the same object get
        // different streams, and reordering components changes them.
        for (auto& c : gameObject().components()) {
            if (c.get() == this) break;
            ++index;
        }
        rng_ = mix64(Random::currentSeed() ^ mix64(gameObject().creationIndex() * 0x100000001B3ull + index));
    }
    syncSettings();
}

// pool_ has to be set before playSelf, since spawn refuses without it. With autoPlay on, every
// enable starts the cycle again from time 0.
void ParticleEffect::onEnable() {
    Effects& fx = Effects::get();
    fx.add(this);
    pool_ = &fx.pool();
    registered_ = true;
    syncSettings();
    if (autoPlay) playSelf();
}

void ParticleEffect::onFrame() { step(Time::delta()); }

void ParticleEffect::onDisable() {
    if (registered_)
        if (Effects* fx = Effects::tryGet()) fx->remove(this);
    registered_ = false;
    emitting_ = false;
    // Must run while pool_ is still set: truncate gives chunks back only through it, so clearing
    // the pointer first would leave them marked as in use.
    clearParticles();
    pool_ = nullptr;
}

// After onDisable this finds registered_ false and no particles left, so the chunks are not given
// back twice.
void ParticleEffect::onDestroy() {
    if (registered_)
        if (Effects* fx = Effects::tryGet()) fx->remove(this);
    registered_ = false;
    clearParticles();
    pool_ = nullptr;
}

// --- storage -----------------------------------------------------------------------------------

ParticleEffect::Particle& ParticleEffect::at(int32_t i) {
    // With 8 particles to a chunk, index 19 is slot 3 of the chunk listed at chunks_[2]. There is
    // no bounds check; callers keep i within the chunks held and pool_ set.
    return pool_->chunk(chunks_[static_cast<size_t>(i / ParticlePool::kChunk)])[i % ParticlePool::kChunk];
}

const ParticleEffect::Particle& ParticleEffect::at(int32_t i) const {
    return pool_->chunk(chunks_[static_cast<size_t>(i / ParticlePool::kChunk)])[i % ParticlePool::kChunk];
}

bool ParticleEffect::push(const Particle& p) {
    if (!pool_) return false;
    // A count that is a multiple of the chunk size means all held chunks are full, as at 0 or 8.
    // The new chunk is listed before the write because at() looks it up; on refusal count_ is
    // unchanged.
    if (count_ % ParticlePool::kChunk == 0) {
        int32_t c = pool_->take();
        if (c < 0) return false;
        chunks_.push_back(c); // within the capacity reserved for maxParticles
    }
    at(count_++) = p;
    return true;
}

// Fills the hole with the last particle, so removal takes constant time but does not keep order,
// and index i then holds a particle the caller has not yet seen.
void ParticleEffect::removeAt(int32_t i) {
    if (i != count_ - 1) at(i) = at(count_ - 1);
    truncate(count_ - 1);
}

void ParticleEffect::truncate(int32_t n) {
    if (n >= count_) return;
    count_ = std::max(n, 0);
    // Rounds up to the chunks still needed: 9 particles keep 2 chunks, 8 keep 1 and 0 keep none.
    const size_t keep = static_cast<size_t>((count_ + ParticlePool::kChunk - 1) / ParticlePool::kChunk);
    while (chunks_.size() > keep) {
        if (pool_) pool_->give(chunks_.back());
        chunks_.pop_back();
    }
}

// --- settings ----------------------------------------------------------------------------------

void ParticleEffect::checkSettings() {
    auto report = [this](const std::string& what) { Log::error(where() + ": " + what); };
    if (duration < 0) {
        report("duration " + num(duration) + " is negative; using 0");
        duration = 0;
    }
    // Runs after the negative check, so a looping effect with duration -2 is first set to 0 and
    // then to 1, with both steps logged.
    if (looping && duration <= 0) {
        report("a looping effect needs a duration above 0 (got " + num(duration) + "); using 1");
        duration = 1;
    }
    auto checkRange = [&](FloatRange& r, const char* name) {
        if (r.min < 0 || r.max < 0) {
            report(std::string(name) + " [" + num(r.min) + ", " + num(r.max) +
                   "] is negative; using 0 for the negative end");
            r.min = std::max(r.min, 0.0f);
            r.max = std::max(r.max, 0.0f);
        }
    };
    checkRange(lifetime, "lifetime");
    checkRange(size, "size");
    if (rate < 0) {
        report("rate " + num(rate) + " is negative; using 0");
        rate = 0;
    }
    if (drag < 0) {
        report("drag " + num(drag) + " is negative; using 0");
        drag = 0;
    }
    if (radius < 0) {
        report("radius " + num(radius) + " is negative; using 0");
        radius = 0;
    }
    if (angle < 0 || angle > 180) {
        report("angle " + num(angle) + " is outside 0..180 degrees; clamped");
        angle = clampf(angle, 0, 180);
    }
    // Needs the corrected duration. A burst outside the cycle is only reported and stays in the
    // list: with duration 2, a burst at 2 fires in a one-shot effect but not in a looping one.
    for (size_t i = 0; i < bursts.size(); ++i) {
        ParticleBurst& b = bursts[i];
        std::string which = "burst " + std::to_string(i);
        if (b.count < 0) {
            report(which + " has a negative count (" + std::to_string(b.count) + "); using 0");
            b.count = 0;
        }
        if (b.time < 0 || b.time > duration || (looping && b.time >= duration))
            report(which + " at " + num(b.time) + " s never fires: the cycle runs " +
                   (looping ? "from 0 up to, not including, " : "from 0 to ") + num(duration) + " s");
    }
}

void ParticleEffect::syncSettings() {
    syncCapacity();
    syncMaterial();
}

void ParticleEffect::syncCapacity() {
    if (maxParticles == capacitySeen_) return;
    int32_t n = maxParticles;
    if (n < 1) {
        Log::error(where() + ": maxParticles must be at least 1 (got " + std::to_string(n) + "); using 1");
        n = 1;
    } else if (n > kMaxParticlesLimit) {
        Log::error(where() + ": maxParticles " + std::to_string(n) + " is above the limit of " +
                   std::to_string(kMaxParticlesLimit) + "; using the limit");
        n = kMaxParticlesLimit;
    }
    // Writing the corrected value back makes the next comparison equal, so a bad limit is logged
    // once and not on every frame.
    maxParticles = capacitySeen_ = capacity_ = n;
    // Lowering the limit drops the particles at the highest indices at once.
    truncate(n);
    // Only the list of chunks is kept per effect (a few bytes); the particles live in the pool.
    chunks_.reserve(static_cast<size_t>((n + ParticlePool::kChunk - 1) / ParticlePool::kChunk));
}

bool isParticleMaterial(std::string_view material) {
    return Pictures::usableFor(material, PictureUse::Particles) || !particleWordText(material).empty();
}

namespace {
std::string knownMaterials() {
    std::string all;
    for (const std::string& n : Pictures::names(PictureUse::Particles)) all += n + ", ";
    return all + "or text:<word>";
}
} // namespace

void ParticleEffect::syncMaterial() {
    if (material == materialSeen_) return;
    Effects& fx = Effects::get();
    if (isParticleMaterial(material)) {
        materialId_ = fx.materialId(material);
    } else {
        // materialId_ still holds the last accepted material, so its name is put back into the
        // field. Name and id agree again, and the error is not repeated each frame.
        const std::string& kept = fx.materialName(materialId_);
        Log::error(where() + ": unknown material \"" + material + "\" (known: " + knownMaterials() + "); drawing \"" +
                   kept + "\"");
        material = kept;
    }
    materialSeen_ = material;
}

void ParticleEffect::setStartLifetime(float seconds) {
    // Written as a negated comparison so that NaN is refused too. Live particles keep the lifetime
    // they were born with.
    if (!(seconds >= 0)) {
        Log::error(where() + ": setStartLifetime(" + num(seconds) + ") needs a lifetime of 0 s or more; unchanged");
        return;
    }
    lifetime = FloatRange(seconds);
}

void ParticleEffect::setMaterial(const std::string& name) {
    if (!isParticleMaterial(name)) {
        Log::error(where() + ": setMaterial(\"" + name + "\") names no material (known: " + knownMaterials() +
                   "); unchanged");
        return;
    }
    // The name is already checked, so a bad one never reaches the field. Live particles change as
    // well, because appendBillboards gives them all the current materialId_.
    material = name;
    syncMaterial();
}

void ParticleEffect::setMaxParticles(int32_t count) {
    maxParticles = count;
    syncCapacity();
}

// --- control -----------------------------------------------------------------------------------

void ParticleEffect::playSelf() {
    if (!isActiveAndEnabled()) return;
    // Restarts the cycle but keeps live particles and does not rewind the random stream, so a
    // second play differs from the first.
    emitting_ = true;
    time_ = 0;
    rateCarry_ = 0;
}

void ParticleEffect::play() {
    forEachEffect(gameObject(), [](ParticleEffect& e) { e.playSelf(); });
}

void ParticleEffect::stop() {
    // Only emission ends; live particles keep moving until their lifetime runs out. A later play
    // starts at time 0 and does not resume.
    forEachEffect(gameObject(), [](ParticleEffect& e) { e.emitting_ = false; });
}

void ParticleEffect::clear() {
    forEachEffect(gameObject(), [](ParticleEffect& e) { e.clearParticles(); });
}

void ParticleEffect::emit(int32_t count) {
    if (!isActiveAndEnabled() || count <= 0) return;
    // An idle effect skips syncing in step(), so changes made since then are taken up here. Unlike
    // play, this reaches only this effect and does not start its cycle.
    syncSettings();
    emitNow(count);
}

bool ParticleEffect::isAlive(bool withChildren) const {
    if (emitting_ || count_ > 0) return true;
    if (!withChildren) return false;
    bool any = false;
    forEachEffect(gameObject(), [&any](ParticleEffect& e) { any = any || e.emitting_ || e.count_ > 0; });
    return any;
}

// --- simulation --------------------------------------------------------------------------------

void ParticleEffect::step(float dt) {
    // Also rejects NaN, which would otherwise spread into every position.
    if (!(dt > 0)) return;
    // Idle: nothing to move (settings are taken up when it plays or emits again).
    if (!emitting_ && count_ == 0) return;
    syncSettings();
    Vec3 g(0, -kStandardGravity * gravity, 0);
    // Local particles live in the emitter's frame: the world's fall turned into that frame.
    if (space == ParticleSpace::Local) g = glm::conjugate(transform().rotation()) * g;
    const Vec3 dv = g * dt;
    // Clamped at 0 so that a long frame stops a particle and cannot reverse it: drag 2 over 0.1 s
    // keeps 0.8 of the velocity, over 0.6 s none.
    const float keep = drag > 0 ? std::max(0.0f, 1.0f - drag * dt) : 1.0f;
    for (int32_t i = 0; i < count_;) {
        Particle& p = at(i);
        p.age += dt;
        if (p.age >= p.lifetime) {
            // i is not advanced, because removeAt has just moved an unprocessed particle into this
            // slot.
            removeAt(i);
            continue;
        }
        p.velocity = (p.velocity + dv) * keep;
        p.position += p.velocity * dt;
        p.rotation += p.spin * dt;
        ++i;
    }
    // Emission follows the move loop, so expired particles have already made room and new ones
    // begin at age 0, unmoved until the next step.
    if (emitting_) {
        int32_t count = 0;
        advanceEmission(dt, count);
        if (count > 0) emitNow(count);
    }
}

void ParticleEffect::advanceEmission(float dt, int32_t& count) {
    // The floor for looping keeps each pass shortening t1 and keeps fmod below from dividing by
    // zero.
    const float dur = looping ? std::max(duration, 1e-3f) : std::max(duration, 0.0f);
    const int64_t cap = capacity_;
    int64_t n = 0;
    // Emission over the cycle interval [a, b), or [a, b] at the end of a cycle that does not loop.
    auto span = [&](float a, float b, bool closed) {
        // Fractions carry over between frames: at rate 10 and 0.016 s a frame adds 0.16, so the
        // seventh frame reaches 1.12, emits one and keeps 0.12.
        if (rate > 0) rateCarry_ += rate * (b - a);
        // The open end makes a burst on a frame boundary fire once, in the later frame. The 64-bit
        // sum is capped after each burst, so large counts cannot overflow it.
        for (const ParticleBurst& burst : bursts)
            if (burst.count > 0 && burst.time >= a && (burst.time < b || (closed && burst.time <= b)))
                n = std::min(n + burst.count, cap);
    };
    float t0 = time_, t1 = time_ + dt;
    // Splits the frame at cycle ends. With a 1 s loop at 0.9 and dt 0.3, it covers [0.9, 1), then
    // [0, 0.2), and leaves time_ at 0.2.
    for (int cycles = 0;; ++cycles) {
        if (t1 < dur) {
            span(t0, t1, false);
            time_ = t1;
            break;
        }
        if (!looping) {
            // The closed end lets a burst at exactly the duration fire. With duration 0 this is
            // the single interval [0, 0], which fires bursts at 0 and adds nothing from rate.
            span(t0, dur, true);
            time_ = dur;
            emitting_ = false;
            break;
        }
        span(t0, dur, false);
        t0 = 0;
        t1 -= dur;
        if (cycles >= 16) { // a frame many cycles long: the rest is dropped
            time_ = std::fmod(t1, dur);
            break;
        }
    }
    // Capped before the cast, since converting a float too large for int32_t is undefined. It also
    // stops a backlog from building up beyond one full effect.
    rateCarry_ = std::min(rateCarry_, static_cast<float>(cap));
    int32_t whole = static_cast<int32_t>(rateCarry_);
    rateCarry_ -= static_cast<float>(whole);
    count = static_cast<int32_t>(std::min(n + whole, cap));
}

void ParticleEffect::emitNow(int32_t count) {
    // Trims to the room left under the effect's own limit; particles cut here are not added to the
    // pool's dropped count.
    count = std::min(count, capacity_ - particleCount());
    if (count <= 0) return;
    const Vec3 origin = transform().position();
    const Quat rot = transform().rotation();
    for (int32_t i = 0; i < count; ++i)
        if (!spawn(origin, rot)) {
            // The shared pool is full: the rest of this burst is dropped, the live ones kept.
            if (pool_) pool_->countDropped(count - i);
            return;
        }
}

// Gives position and direction in the emitter's frame, with +Y as its axis; spawn turns them into
// world space when needed. The order and number of draws fix what a given seed looks like.
void ParticleEffect::sample(Vec3& pos, Vec3& dir) {
    // Each draw is its own statement: argument order is unspecified in C++, the stream is not.
    auto unit = [this] {
        // A uniform height with a uniform angle spreads directions evenly over the sphere. The max
        // below guards the square root against a slightly negative rounding result.
        float y = next01() * 2.0f - 1.0f;
        float phi = next01() * 2.0f * kPi;
        float r = std::sqrt(std::max(0.0f, 1.0f - y * y));
        return Vec3(r * std::cos(phi), y, r * std::sin(phi));
    };
    switch (shape) {
    case ParticleShape::Point:
        pos = Vec3(0);
        dir = unit();
        break;
    case ParticleShape::Sphere: {
        dir = unit();
        float u = next01();
        // The cube root spreads points evenly through the volume: a draw of 0.125 lands at half
        // the radius, inside which lies an eighth of the ball.
        pos = dir * (radius * std::cbrt(u));
        break;
    }
    case ParticleShape::Cone: {
        // The angle is measured from the axis to the side, so 0 sends everything along +Y and 180
        // covers the whole sphere.
        float cosMax = std::cos(clampf(angle, 0, 180) * kDeg2Rad);
        float c = lerpf(1.0f, cosMax, next01()); // uniform over the cone's solid angle
        float phi = next01() * 2.0f * kPi;
        float s = std::sqrt(std::max(0.0f, 1.0f - c * c));
        dir = Vec3(s * std::cos(phi), c, s * std::sin(phi));
        // The square root spreads starts evenly over the base disc: a draw of 0.25 lands at half
        // the radius.
        float rr = radius * std::sqrt(next01());
        float psi = next01() * 2.0f * kPi;
        pos = Vec3(rr * std::cos(psi), 0, rr * std::sin(psi));
        break;
    }
    case ParticleShape::Box: {
        // box holds full side lengths centred on the emitter, so a side of 2 spans -1 to 1.
        float x = next01() - 0.5f;
        float y = next01() - 0.5f;
        float z = next01() - 0.5f;
        pos = Vec3(x * box.x, y * box.y, z * box.z);
        dir = Vec3(0, 1, 0);
        break;
    }
    }
}

bool ParticleEffect::spawn(const Vec3& origin, const Quat& rot) {
    // Full before drawing from the stream: a refused particle leaves the stream as it was.
    if (!pool_ || (count_ % ParticlePool::kChunk == 0 && pool_->full())) return false;
    Vec3 pos, dir;
    sample(pos, dir);
    Particle p;
    p.age = 0;
    p.lifetime = pick(lifetime);
    p.velocity = dir * pick(speed);
    p.size = pick(size);
    p.rotation = pick(rotation);
    p.spin = pick(spin);
    // Drawn even when colorBetween is off, so switching it does not shift the stream for later
    // particles. One draw serves all four channels, keeping the result on the line between the two
    // colors.
    float c = next01();
    p.color = colorBetween ? lerpColor(color, color2, c) : color;
    // World particles are placed once and left behind by a moving emitter; local ones follow it
    // because the transform is applied on reading. The space is not stored per particle, so
    // switching it reinterprets those already alive.
    if (space == ParticleSpace::World) {
        p.position = origin + rot * pos;
        p.velocity = rot * p.velocity;
    } else {
        p.position = pos;
    }
    return push(p);
}

// Returns world coordinates in either space. An index is good only until the next removal, which
// may move another particle into it.
ParticleEffect::ParticleView ParticleEffect::particle(int32_t index) const {
    if (index < 0 || index >= count_)
        throw std::out_of_range(where() + ": no particle " + std::to_string(index) + " of " + std::to_string(count_));
    const Particle& p = at(index);
    if (space == ParticleSpace::World) return {p.position, p.velocity, p.age, p.lifetime};
    const Quat rot = transform().rotation();
    return {transform().position() + rot * p.position, rot * p.velocity, p.age, p.lifetime};
}

// Adds to out without clearing it, so several effects can share one list.
void ParticleEffect::appendBillboards(std::vector<ParticleBillboard>& out) const {
    const bool local = space == ParticleSpace::Local;
    const Vec3 origin = local ? transform().position() : Vec3(0);
    const Quat rot = local ? transform().rotation() : Quat(1, 0, 0, 0);
    for (int32_t i = 0; i < count_; ++i) {
        const Particle& p = at(i);
        // A zero lifetime counts as fully aged, avoiding a division by zero. At age 0.5 of 2 s, t
        // is 0.25, and a size fading from 1 to 0 is drawn at 0.75 of its own.
        float t = p.lifetime > 0 ? clampf(p.age / p.lifetime, 0, 1) : 1.0f;
        ParticleBillboard b;
        b.position = local ? origin + rot * p.position : p.position;
        b.size = sizeOverLife.enabled ? p.size * lerpf(sizeOverLife.from, sizeOverLife.to, t) : p.size;
        b.color = colorOverLife.enabled ? mul(p.color, lerpColor(colorOverLife.from, colorOverLife.to, t)) : p.color;
        b.rotation = p.rotation;
        b.material = materialId_;
        out.push_back(b);
    }
}

} // namespace eng
