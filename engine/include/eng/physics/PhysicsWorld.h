#pragma once
// The physics world: rigid bodies, colliders, contacts and overlap queries at a fixed step.
//
// Colliders are boxes, spheres or capsules (axis Y) with a centre offset in their own frame.
// A collider is static (no body; its pose is written from outside) or attached to a rigid body
// at a pose relative to the body's frame (colliders on child objects of the body's object).
// A body may carry any mix of solid and trigger colliders.
//
// Poses: static colliders and kinematic bodies follow poses written from outside; a kinematic
// body reaches the written pose by the end of the steps due in the frame and pushes what it
// moves into. Dynamic bodies drive their own pose; read it back after the step.
//
// Contacts: after every step, events() lists the step's contact events ordered by the pair of
// colliders (creation order of the colliders). A pair involving a trigger gives Trigger events,
// two solids give Collision events (only when at least one side is a dynamic body). Overlaps are
// tested on the poses at the start of each step, so a pose written from outside counts in the
// next step. Stay comes every step while the pair overlaps, Exit in the first step it does not.
// Disabling, destroying or re-attaching a collider, or switching its trigger flag, ends its
// contacts silently: no Exit is reported for them (the other side may hold a reference that is
// no longer valid), and if it is still overlapping later, Enter comes again.
//
// Colliders of the same body never touch each other, nor colliders on layers set not to meet
// (setLayersCollide). Disabled colliders take part in nothing.
// Invalid ids are reported to the log and ignored.
#include "eng/core/Math.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace eng {

// Layer masks: bit i stands for layer i (0..31).
constexpr int32_t kLayerCount = 32;
constexpr uint32_t kAllLayers = 0xffffffffu;
constexpr uint32_t layerBit(int32_t layer) { return (layer >= 0 && layer < kLayerCount) ? (1u << layer) : 0u; }

using BodyId = int32_t;
using ColliderId = int32_t;
constexpr int32_t kNoBody = -1;

enum class ColliderShape : uint8_t { Box, Sphere, Capsule };

struct ShapeDesc {
    ColliderShape type = ColliderShape::Box;
    Vec3 size{1.0f, 1.0f, 1.0f}; // box: full edge lengths
    float radius = 0.5f; // sphere, capsule
    float height = 2.0f; // capsule: end to end along Y, caps included
    Vec3 center{0.0f}; // offset in the collider's frame
    bool operator==(const ShapeDesc&) const = default;
};

struct Pose {
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool operator==(const Pose&) const = default;
};

struct ColliderDesc {
    ShapeDesc shape;
    bool trigger = false;
    bool enabled = true;
    int32_t layer = 0;
    float friction = 0.6f;
    float restitution = 0.0f;
    void* user = nullptr;
    BodyId body = kNoBody;
    Pose pose; // static: world pose; attached: pose in the body's frame
    // Static colliders of one group (the colliders of one object) never touch each other; -1 is
    // no group.
    int32_t group = -1;
};

struct BodyDesc {
    float mass = 1.0f;
    bool kinematic = false;
    bool useGravity = true;
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;
    Pose pose;
    Vec3 velocity{0.0f};
    void* user = nullptr;
};

enum class ContactType : uint8_t {
    TriggerEnter,
    TriggerStay,
    TriggerExit,
    CollisionEnter,
    CollisionStay,
    CollisionExit
};

const char* contactTypeName(ContactType t);

struct ContactEvent {
    ContactType type = ContactType::TriggerEnter;
    ColliderId a = -1; // the collider created first
    ColliderId b = -1;
    void* userA = nullptr;
    void* userB = nullptr;
    // Collision events other than Exit: the deepest contact point (world), the contact normal
    // pointing from b towards a, and the velocity of a relative to b at that point before the step.
    Vec3 point{0.0f};
    Vec3 normal{0.0f};
    Vec3 relativeVelocity{0.0f};
    bool isTrigger() const { return type <= ContactType::TriggerExit; }
};

class PhysicsWorld {
public:
    struct Settings {
        float fixedStep = 1.0f / 60.0f;
        float maxFrameTime = 0.1f; // simulated time per advance() call is clamped to this
        Vec3 gravity{0.0f, -9.81f, 0.0f};
        // The broadphase: a hashed grid over x and z (pairs looked for only around what moved,
        // among layers that meet: a crowd on a layer that does not meet itself costs nothing
        // among its members, and a crowd switched over at once costs its size), or the sorted
        // sweep and prune over worldMin..worldMax that the grid replaced.
        enum class Broadphase : uint8_t { Grid, SweepAndPrune };
        Broadphase broadphase = Broadphase::Grid;
        float gridCell = 2.0f; // metres
        // The region the sweep and prune sorts (objects outside still work, less efficiently) and
        // the most collision objects the world holds (each static collider, trigger and body is one).
        Vec3 worldMin{-2000.0f, -1000.0f, -2000.0f};
        Vec3 worldMax{2000.0f, 1000.0f, 2000.0f};
        int32_t maxObjects = 32768;
        // Contact manifolds (and their pair algorithms) kept ready in pools made with the world:
        // the game's busiest stage holds about a hundred at once. Past the pool each further one
        // is taken from the heap and given back when its pair ends, so a larger pile-up still
        // works, only with allocations while it lasts. The library's own settings keep its
        // default pools (4,096), which its manifolds for every pair need at a large crowd.
        int32_t contactPool = 1024;
        // A kinematic body written farther than this from where it is jumps there instead of
        // moving (a placement, not a motion that would fling what it touches).
        float kinematicJumpDistance = 5.0f;
        // The library run as it comes, the reference the benchmarks measure the world against:
        // every object awake with its bounds refreshed every step, the library's tree
        // broadphase, contact manifolds for every pair (triggers too) and the full step even
        // with nothing to simulate. Contacts match up to the library's tolerances at shapes that
        // barely touch; the cost is what differs.
        bool libraryDefaults = false;
        // Moving objects other than dynamic bodies (kinematic bodies, triggers on them, static
        // colliders written from outside) keep broadphase bounds this much larger than their
        // shape and refresh them only when the shape leaves them: a crowd running along moves
        // its bounds every few steps instead of every step. Pairs are still tested exactly, so
        // this changes no contact. 0: exact bounds refreshed at every move.
        float boundsSlack = 0.35f;
    };

    PhysicsWorld();
    explicit PhysicsWorld(const Settings& settings);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // ---- bodies
    BodyId createBody(const BodyDesc& desc);
    // The body's colliders stay, as static colliders at their current world pose.
    void destroyBody(BodyId id);
    // The body and every collider on it go together (a scene unload): nothing is put back.
    void destroyBodyWithColliders(BodyId id);
    // The colliders on a body.
    const std::vector<ColliderId>& collidersOf(BodyId id) const;
    bool validBody(BodyId id) const;
    // Kinematic: the pose to reach by the end of the steps due in this frame (the motion in
    // between gives the body its velocity; see Settings::kinematicJumpDistance). Dynamic: a jump
    // to the pose, velocity kept.
    void setBodyPose(BodyId id, const Pose& pose);
    // A jump to the pose with no motion in between, for any body.
    void teleportBody(BodyId id, const Pose& pose);
    // Kinematic: the last pose written; dynamic: the simulated pose.
    Pose bodyPose(BodyId id) const;
    // A kinematic body turned dynamic keeps the velocity of its last kinematic motion.
    void setBodyKinematic(BodyId id, bool kinematic);
    bool bodyKinematic(BodyId id) const;
    void setBodyMass(BodyId id, float mass);
    float bodyMass(BodyId id) const;
    void setBodyUseGravity(BodyId id, bool use);
    bool bodyUseGravity(BodyId id) const;
    void setBodyVelocity(BodyId id, const Vec3& v);
    Vec3 bodyVelocity(BodyId id) const;
    void setBodyAngularVelocity(BodyId id, const Vec3& radPerSecond);
    Vec3 bodyAngularVelocity(BodyId id) const;
    void setBodyUser(BodyId id, void* user);
    void* bodyUser(BodyId id) const;

    // ---- colliders
    ColliderId createCollider(const ColliderDesc& desc);
    void destroyCollider(ColliderId id);
    bool validCollider(ColliderId id) const;
    void setColliderEnabled(ColliderId id, bool enabled);
    bool colliderEnabled(ColliderId id) const;
    void setColliderTrigger(ColliderId id, bool trigger);
    bool colliderTrigger(ColliderId id) const;
    void setColliderLayer(ColliderId id, int32_t layer);
    int32_t colliderLayer(ColliderId id) const;
    void setColliderShape(ColliderId id, const ShapeDesc& shape);
    const ShapeDesc& colliderShape(ColliderId id) const;
    // Static: the world pose. Attached: the pose in the body's frame.
    void setColliderPose(ColliderId id, const Pose& pose);
    Pose colliderPose(ColliderId id) const;
    // Moves the collider onto a body (pose in the body's frame) or off it (kNoBody, world pose).
    void setColliderBody(ColliderId id, BodyId body, const Pose& pose);
    BodyId colliderBody(ColliderId id) const;
    // The world pose of the collider's frame (centre offset not applied).
    Pose colliderWorldPose(ColliderId id) const;
    void setColliderUser(ColliderId id, void* user);
    void* colliderUser(ColliderId id) const;

    // ---- stepping
    // Adds frame time to the accumulator (clamped to maxFrameTime) and returns the number of
    // fixed steps now due. Kinematic bodies move to their written poses over these steps.
    int32_t advance(float dt);
    int32_t stepsDue() const;
    // Runs one due step (or one step when none is due); events() then holds its events.
    void stepOnce();
    // advance(dt), then every due step; events() holds the events of all of them, in order.
    int32_t step(float dt);
    const std::vector<ContactEvent>& events() const;
    float fixedStep() const;
    void setFixedStep(float seconds);
    int64_t stepCount() const;

    void setGravity(const Vec3& g);
    Vec3 gravity() const;

    // ---- which layers meet (all pairs by default; symmetric)
    // Colliders on layers that do not meet never pair: no contacts, no tests (queries are not
    // affected; they take their own masks). A body's solids pair with another collider when
    // any of them meets it, and then only those that do report contacts. A change applies from
    // the next step, pairs already touching then ending silently like a disabled collider's.
    void setLayersCollide(int32_t a, int32_t b, bool collide);
    bool layersCollide(int32_t a, int32_t b) const;

    // ---- queries (enabled colliders only, triggers included)
    // Every collider intersecting the oriented box, each once, in creation order.
    void overlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation, uint32_t layerMask,
                    std::vector<ColliderId>& out);
    std::vector<ColliderId> overlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation,
                                       uint32_t layerMask);
    bool checkSphere(const Vec3& center, float radius, uint32_t layerMask);
    // The closest collider of the layers that the ray origin + t * direction meets for
    // 0 <= t <= maxDistance (direction need not be of unit length; distances are along it once
    // normalised). Triggers count only with includeTriggers. A ray starting inside a collider
    // meets it at distance 0; equal distances go to the collider made first.
    struct RayHit {
        ColliderId collider = -1;
        Vec3 point{0.0f};
        float distance = 0.0f;
    };
    bool raycast(const Vec3& origin, const Vec3& direction, float maxDistance, uint32_t layerMask, bool includeTriggers,
                 RayHit& hit);

    int32_t bodyCount() const;
    int32_t colliderCount() const;

    // Library objects made ahead for colliders and bodies to come (objects that start switched
    // off and are switched on during play), so that making them then takes nothing from the heap.
    struct Spares {
        int32_t boxes = 0, spheres = 0, capsules = 0;
        int32_t objects = 0; // static colliders and triggers
        int32_t bodies = 0;
    };
    // Tops the spare stores up to at least these counts.
    void reserveSpares(const Spares& spares);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace eng
