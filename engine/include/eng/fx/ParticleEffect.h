#pragma once
// A particle effect: an emitter on a scene object that spawns small pictures (blood drops,
// hearts, stars, confetti, dust, a word such as "Oops!") and moves them each frame in scaled
// time. The renderer draws them from Effects::drawList() as camera-facing quads.
//
// Scene fields (all optional):
//   {"type": "ParticleEffect",
//    "duration": 1,          seconds of one emission cycle
//    "looping": false,       start the cycle again at its end
//    "lifetime": [0.5, 1],   seconds each particle lives: a number or [min, max]
//    "speed": [2, 4],        start speed along the shape's direction, units per second
//    "size": 0.25,           start height of the quad in world units
//    "rotation": [0, 360],   start rotation of the picture, degrees
//    "spin": [-90, 90],      turning speed of the picture, degrees per second
//    "color": "#ff0000ff",   start colour
//    "color2": "#ffff00ff", "colorBetween": true,   each particle starts at a random point between the two
//    "gravity": 1,           multiple of the standard fall (9.81 units/s² down the world Y axis)
//    "drag": 0,              share of the velocity lost per second
//    "rate": 10,             particles per second while emitting
//    "bursts": [{"time": 0, "count": 30}],   counts emitted when the cycle passes the time
//    "shape": "cone",        point | sphere | cone | box
//    "radius": 0.5,          sphere radius, cone base radius
//    "angle": 25,            cone half-angle in degrees around the object's +Y
//    "box": [1, 1, 1],       box size, centred on the object; particles go along its +Y
//    "space": "world",       world: spawned particles stay where they are when the object moves;
//                            local: they move, turn and are re-parented with the object
//    "colorOverLife": {"from": "#ffffffff", "to": "#ffffff00"},   multiplies the start colour
//    "sizeOverLife": {"from": 1, "to": 0},    multiplies the start size, linear over the life
//    "maxParticles": 256,    live particles at most; their storage comes from the shared pool
//                            of every effect while they live (see Effects)
//    "autoPlay": false,      play each time the component is enabled
//    "material": "circle",   circle | heart | star | confetti | splat | "text:<word>"
//    "seed": 0}              0 derives the stream from the run's seed; otherwise this seed
//
// The point shape throws particles in every direction; the sphere spawns inside its radius and
// throws them outwards; the cone spawns on its base disc and throws them inside the angle around
// +Y; the box spawns inside the box and throws them along +Y. Shape and directions follow the
// object's world position and rotation; the object's scale is not applied.
#include "eng/core/Component.h"
#include "eng/core/Math.h"
#include "eng/core/Reflection.h"
#include "eng/fx/ParticleDrawList.h"

#include <cstdint>
#include <string>
#include <vector>

namespace eng {

class ParticlePool;

// A value picked uniformly between min and max for each particle.
struct FloatRange {
    float min = 0;
    float max = 0;
    FloatRange() = default;
    FloatRange(float v) : min(v), max(v) {}
    FloatRange(float lo, float hi) : min(lo), max(hi) {}
    bool operator==(const FloatRange&) const = default;
};

// Colour multiplier over a particle's life, from its birth to its death.
struct ColorOverLife {
    bool enabled = false;
    Color from{1, 1, 1, 1};
    Color to{1, 1, 1, 0};
};

// Size multiplier over a particle's life, linear from birth to death.
struct SizeOverLife {
    bool enabled = false;
    float from = 1;
    float to = 0;
};

struct ParticleBurst : Record {
    float time = 0;
    int32_t count = 0;
};

enum class ParticleShape { Point, Sphere, Cone, Box };
enum class ParticleSpace { World, Local };

class ParticleEffect : public Component {
public:
    // --- settings (the scene fields of the same names; see the top of this file) -------------
    float duration = 1;
    bool looping = false;
    FloatRange lifetime{1};
    FloatRange speed{1};
    FloatRange size{0.25f};
    FloatRange rotation{0};
    FloatRange spin{0};
    Color color;
    Color color2;
    bool colorBetween = false;
    float gravity = 0;
    float drag = 0;
    float rate = 0;
    std::vector<ParticleBurst> bursts;
    ParticleShape shape = ParticleShape::Point;
    float radius = 0;
    float angle = 25;
    Vec3 box{1, 1, 1};
    ParticleSpace space = ParticleSpace::World;
    ColorOverLife colorOverLife;
    SizeOverLife sizeOverLife;
    int32_t maxParticles = 256;
    bool autoPlay = false;
    std::string material = "circle";
    int32_t seed = 0;

    // The most particles one effect may hold.
    static constexpr int32_t kMaxParticlesLimit = 100000;
    // Standard fall in units per second squared, scaled by `gravity`.
    static constexpr float kStandardGravity = 9.81f;

    // --- control ---------------------------------------------------------------------------
    // Starts the emission cycle from its beginning on this effect and on every effect of the
    // objects below it. Particles already alive are kept. Effects on inactive objects are skipped.
    void play();
    // Ends emission on this effect and those below it; live particles finish their lives.
    void stop();
    // Removes every live particle of this effect and of those below it (emission is unchanged).
    void clear();
    // Spawns count particles now, whether or not the effect is playing.
    void emit(int32_t count);
    // Still emitting, or with live particles (here or, withChildren, in an effect below).
    bool isAlive(bool withChildren = true) const;
    bool isEmitting() const { return emitting_; }
    // Seconds into the current emission cycle.
    float cycleTime() const { return time_; }

    // Lifetime in seconds of the particles spawned from now on.
    void setStartLifetime(float seconds);
    // Picture of the particles from now on (also the ones alive): a particle picture of Pictures
    // or "text:<word>". An unknown name is reported and the current picture kept.
    void setMaterial(const std::string& name);
    void setMaxParticles(int32_t count);
    int32_t materialId() const { return materialId_; }

    // --- state -----------------------------------------------------------------------------
    int32_t particleCount() const { return count_; }
    struct ParticleView {
        Vec3 position; // world
        Vec3 velocity; // world, units per second
        float age;
        float lifetime;
    };
    ParticleView particle(int32_t index) const;
    // Appends this effect's billboards in world space (used by Effects::drawList).
    void appendBillboards(std::vector<ParticleBillboard>& out) const;

    // Advances the simulation by dt scaled seconds (the per-frame step calls it with the frame time).
    void step(float dt);

    void onCreate() override;
    void onEnable() override;
    void onFrame() override;
    void onDisable() override;
    void onDestroy() override;

    // One live particle as the shared pool stores it.
    struct Particle {
        Vec3 position; // world, or relative to the emitter in local space
        Vec3 velocity;
        float age;
        float lifetime;
        float size;
        float rotation;
        float spin;
        Color color;
    };

private:
    friend class Effects;
    ParticlePool* pool_ = nullptr; // the running engine's, while enabled

    Particle& at(int32_t i);
    const Particle& at(int32_t i) const;
    // Adds a particle, taking a chunk of the pool when the last one is full; false when the pool
    // has none left (the particle is not added).
    bool push(const Particle& p);
    // Removes particle i, moving the last one into its place.
    void removeAt(int32_t i);
    // Keeps the first n particles and gives the chunks left empty back to the pool.
    void truncate(int32_t n);
    void clearParticles() { truncate(0); }

    void playSelf();
    void emitNow(int32_t count);
    void advanceEmission(float dt, int32_t& count);
    bool spawn(const Vec3& origin, const Quat& rot);
    void sample(Vec3& pos, Vec3& dir);
    // Picks up settings written directly since the last frame (material, capacity).
    void syncSettings();
    void syncCapacity();
    void syncMaterial();
    void checkSettings();
    std::string where() const;
    float next01();
    float pick(const FloatRange& r);

    std::vector<int32_t> chunks_; // pool chunks holding the live particles, in order
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    int32_t capacitySeen_ = -1;
    std::string materialSeen_;
    int32_t materialId_ = 0;
    bool emitting_ = false;
    bool registered_ = false;
    float time_ = 0;
    float rateCarry_ = 0;
    uint64_t rng_ = 0;
};

// Scene formats: a number or [min, max]; false or {"from": ..., "to": ...}.
template <>
struct FieldCodec<FloatRange> {
    static void decode(FloatRange& v, const JsonView& j, LoadContext& ctx);
};
template <>
struct FieldCodec<ColorOverLife> {
    static void decode(ColorOverLife& v, const JsonView& j, LoadContext& ctx);
};
template <>
struct FieldCodec<SizeOverLife> {
    static void decode(SizeOverLife& v, const JsonView& j, LoadContext& ctx);
};

} // namespace eng
