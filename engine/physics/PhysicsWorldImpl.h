#pragma once
// The physics world's insides, shared by its files: PhysicsWorld.cpp (construction, stepping),
// PhysicsBodies.cpp (bodies and their shapes), PhysicsColliders.cpp (colliders, shapes, layers),
// PhysicsContacts.cpp (bounds, the pair filter, trigger tests and the step's contact events) and
// PhysicsQueries.cpp (overlap queries).
//
// How the world maps onto the simulation library:
// - Every rigid body is one simulation body. Its shape is its one enabled solid collider (the body
//   frame then sits at that collider's centre) or a compound of its solids around their centroid.
//   A body without solids carries a small placeholder that pairs with nothing.
// - Static colliders and triggers are plain collision objects (triggers without contact response);
//   a trigger on a body follows the body every step.
// - Only dynamic bodies are left to the library's activation handling. Kinematic bodies, static
//   colliders and triggers are kept asleep, so the library neither refreshes their bounds nor
//   integrates them: this world moves them, gives kinematic bodies their velocity and refreshes
//   their bounds only when they move. The dispatcher below pairs sleeping objects anyway, which
//   is what makes static triggers notice pose writes.
// - The broadphase is a hashed grid over x and z (GridBroadphase.h): pairs are looked for only
//   around what moved and among layers that meet, and making or removing a proxy costs the same
//   however many there are. Queries walk the cells they cover.
// - With no dynamic body in the world a step only runs the collision pass.
// - Pairs are decided once in the broadphase filter (trigger vs anything; solid vs solid when one
//   side is dynamic; never within one body). Anything that changes that answer re-inserts the
//   objects concerned.
#include "eng/physics/PhysicsWorld.h"

#include "eng/core/Log.h"
#include "eng/core/SlotMap.h"
#include "engine/physics/ShapeTests.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace eng::phys {

inline btVector3 toBt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline Vec3 toVec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Quat toQuat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform toBt(const Pose& p) { return btTransform(toBt(p.rotation), toBt(p.position)); }
inline Pose toPose(const btTransform& t) { return {toVec(t.getOrigin()), glm::normalize(toQuat(t.getRotation()))}; }

enum ObjectKind : int { kLooseCollider = 1, kBodyObject = 2 };

constexpr float kBoxMargin = 0.04f;
constexpr float kMinExtent = 1e-4f;
constexpr float kMinMass = 1e-4f;
// Solids count as touching up to this separation, so resting contacts do not flicker.
constexpr float kSolidContactSlop = 0.01f;
constexpr float kPlaceholderRadius = 0.05f;

inline float shapeVolume(const ShapeDesc& s) {
    switch (s.type) {
    case ColliderShape::Box: return std::fabs(s.size.x * s.size.y * s.size.z);
    case ColliderShape::Sphere: return 4.0f / 3.0f * kPi * s.radius * s.radius * s.radius;
    case ColliderShape::Capsule: {
        const float r = std::fabs(s.radius);
        const float cyl = std::max(0.0f, std::fabs(s.height) - 2.0f * r);
        return kPi * r * r * cyl + 4.0f / 3.0f * kPi * r * r * r;
    }
    }
    return 0.0f;
}

inline Mat3 toMat(const btMatrix3x3& m) {
    Mat3 r;
    for (int c = 0; c < 3; ++c) r[c] = toVec(m.getColumn(c));
    return r;
}

inline phys::ShapeRef shapeRef(const ShapeDesc& s, const btTransform& frame) {
    phys::ShapeRef r;
    r.position = toVec(frame.getOrigin());
    r.basis = toMat(frame.getBasis());
    switch (s.type) {
    case ColliderShape::Box:
        r.kind = phys::ShapeRef::Box;
        r.halfExtents = glm::max(glm::abs(s.size) * 0.5f, Vec3(kMinExtent));
        break;
    case ColliderShape::Sphere:
        r.kind = phys::ShapeRef::Sphere;
        r.radius = std::max(std::fabs(s.radius), kMinExtent);
        break;
    case ColliderShape::Capsule:
        r.radius = std::max(std::fabs(s.radius), kMinExtent);
        r.halfSegment = std::max(0.0f, std::fabs(s.height) * 0.5f - r.radius);
        r.kind = r.halfSegment > 0.0f ? phys::ShapeRef::Capsule : phys::ShapeRef::Sphere;
        break;
    }
    return r;
}

// The collision configuration's pools sized to the world's settings (see Settings::contactPool).
inline btDefaultCollisionConstructionInfo collisionPools(const PhysicsWorld::Settings& s) {
    btDefaultCollisionConstructionInfo info;
    if (!s.libraryDefaults) {
        info.m_defaultMaxPersistentManifoldPoolSize = std::max(s.contactPool, 1);
        info.m_defaultMaxCollisionAlgorithmPoolSize = std::max(s.contactPool, 1);
    }
    return info;
}

// Pairs sleeping objects too: static triggers and pose-written colliders must be tested.
class Dispatcher : public btCollisionDispatcher {
public:
    using btCollisionDispatcher::btCollisionDispatcher;
    bool needsCollision(const btCollisionObject*, const btCollisionObject*) override { return true; }
    void* world = nullptr; // the world's Impl, for the near callback
};

// The collider as described (its fields kept up to date by the setters), and the world's own state.
struct ColliderRec : ColliderDesc {
    bool used = false;
    uint64_t serial = 0;
    uint32_t epoch = 0; // changes whenever the collider's contacts must end silently
    btTransform shapeLocal = btTransform::getIdentity(); // pose * centre, in the parent frame
    btTransform inBody = btTransform::getIdentity(); // solids: shape frame in the body's simulation frame
    std::unique_ptr<btCollisionShape> btShape;
    std::unique_ptr<btCollisionObject> object; // static colliders and triggers
    bool aabbDirty = false;
    // The shape in world space as the trigger tests of one step see it (worked out once per step).
    phys::ShapeRef stepShape;
    int64_t stepShapeAt = -1;
    int64_t shapeChangedAt = -1; // the last step at which stepShape differed from the one before
};

struct BodyRec {
    bool used = false;
    uint64_t serial = 0;
    float mass = 1.0f;
    bool kinematic = false;
    bool useGravity = true;
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;
    void* user = nullptr;
    std::unique_ptr<btRigidBody> rb;
    std::unique_ptr<btCompoundShape> compound;
    btTransform com = btTransform::getIdentity(); // simulation frame in the object frame
    btTransform comInv = btTransform::getIdentity();
    std::vector<ColliderId> colliders; // attached, by creation order
    std::vector<ColliderId> solids; // enabled solids (compound child order)
    std::vector<ColliderId> triggers; // enabled triggers
    bool shapeDirty = false;
    bool aabbDirty = false;
    Pose target; // kinematic: the pose written last
    Pose simPose; // kinematic: the pose at the last step
    // kinematic: the move whose velocity is still to be worked out (see moveKinematic)
    bool velocityDue = false;
    float velocityStep = 0.0f;
    btTransform velocityFrom = btTransform::getIdentity();
    btTransform velocityTo = btTransform::getIdentity();
    btVector3 preLinear{0, 0, 0};
    btVector3 preAngular{0, 0, 0};
    btVector3 preOrigin{0, 0, 0};
};

struct PairRec {
    uint64_t sa = 0, sb = 0; // collider serials, sa < sb
    ColliderId a = -1, b = -1;
    uint32_t ea = 0, eb = 0;
    bool trigger = false;
    bool operator<(const PairRec& o) const { return sa != o.sa ? sa < o.sa : sb < o.sb; }
};

struct Candidate {
    PairRec pair;
    float distance = 0;
    const btPersistentManifold* manifold = nullptr;
    int point = 0;
    bool aIsBody0 = true;
};

std::unique_ptr<btBroadphaseInterface> makeBroadphase(const PhysicsWorld::Settings& s);

using Slots = SlotMap<>;

// Records by id: an id's slot is the index (and a slot number is its own index too).
template <class R>
struct ById {
    std::vector<R> records;
    R& operator[](int32_t id) { return records[Slots::slotOf(id)]; }
    const R& operator[](int32_t id) const { return records[Slots::slotOf(id)]; }
    size_t size() const { return records.size(); }
    auto begin() { return records.begin(); }
    auto end() { return records.end(); }
    auto begin() const { return records.begin(); }
    auto end() const { return records.end(); }
};

} // namespace eng::phys

namespace eng {

struct PhysicsWorld::Impl : public btOverlapFilterCallback {
    using ColliderRec = phys::ColliderRec;
    using BodyRec = phys::BodyRec;
    using PairRec = phys::PairRec;
    using Candidate = phys::Candidate;
    using Dispatcher = phys::Dispatcher;

    Settings settings;
    btDefaultCollisionConfiguration config{phys::collisionPools(settings)};
    Dispatcher dispatcher{&config};
    std::unique_ptr<btBroadphaseInterface> broadphasePtr{phys::makeBroadphase(settings)};
    btBroadphaseInterface& broadphase = *broadphasePtr;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btSphereShape placeholder{phys::kPlaceholderRadius};

    // Ids are slot map ids (eng/core/SlotMap.h): a stale id is refused, never taken for the record
    // that reused its slot.
    phys::Slots colliderSlots, bodySlots;
    phys::ById<ColliderRec> colliders;
    phys::ById<BodyRec> bodies;
    int32_t liveColliders = 0, liveBodies = 0, dynamicBodies = 0;
    int32_t objectsInWorld = 0; // broadphase proxies in use

    // Whether one more collision object fits; `what` (and the collider's id, when given) name what
    // is left out. The message is made only when it is needed: this runs whenever a pooled
    // object comes back into play, and an id's text is too long to stay off the heap.
    bool roomFor(const char* what, int64_t id = -1) {
        if (objectsInWorld < settings.maxObjects) [[likely]]
            return true;
        std::string text = "physics: the world holds " + std::to_string(settings.maxObjects) +
                           " collision objects at most; " + what;
        if (id >= 0) text.append(" ").append(std::to_string(id));
        Log::error(text + " is left out");
        return false;
    }
    uint64_t nextSerial = 1;
    uint32_t nextEpoch = 1;

    double accumulator = 0.0;
    int32_t due = 0;
    int32_t planned = 0;
    int32_t doneInFrame = 0;
    int64_t steps = 0;
    bool dynamicAabbsStale = false;

    std::vector<ColliderId> dirtyColliderAabbs;
    std::vector<BodyId> dirtyBodyAabbs;
    std::vector<BodyId> dirtyShapes;

    std::vector<PairRec> pairs; // touching after the last step, sorted
    std::vector<PairRec> nextPairs;
    std::vector<Candidate> candidates, sortedCandidates;
    struct SortKey {
        uint64_t pair; // sa in the high half, sb in the low half
        float distance;
        uint32_t index;
    };
    std::vector<SortKey> sortKeys, sortScratch;
    std::vector<ContactEvent> events;
    std::vector<std::pair<uint64_t, ColliderId>> queryHits;
    std::vector<std::pair<ColliderId, ColliderId>> triggerHits; // overlapping pairs with a trigger, this step

    // Library objects of destroyed colliders and bodies, built again in place for new ones: a
    // pooled object switched off and on (a shot) does not go to the heap each time.
    std::vector<std::unique_ptr<btCollisionObject>> spareObjects;
    std::vector<std::unique_ptr<btRigidBody>> spareBodies;
    std::vector<std::unique_ptr<btCollisionShape>> spareShapes[3]; // box, sphere, capsule
    std::vector<ColliderId> scratchColliders;

    static int spareShapeSlot(int shapeType) {
        switch (shapeType) {
        case BOX_SHAPE_PROXYTYPE: return 0;
        case SPHERE_SHAPE_PROXYTYPE: return 1;
        case CAPSULE_SHAPE_PROXYTYPE: return 2;
        default: return -1;
        }
    }
    void recycle(std::unique_ptr<btCollisionShape> shape) {
        if (!shape) return;
        const int k = spareShapeSlot(shape->getShapeType());
        if (k >= 0) spareShapes[k].push_back(std::move(shape));
    }
    void recycle(std::unique_ptr<btCollisionObject> object) {
        if (object) spareObjects.push_back(std::move(object));
    }
    void recycle(std::unique_ptr<btRigidBody> rb) {
        if (rb) spareBodies.push_back(std::move(rb));
    }
    // A spare of class T destroyed and constructed again where it lies, or a new one.
    template <class T, class Spare, class... Args>
    std::unique_ptr<T> rebuilt(std::vector<std::unique_ptr<Spare>>& spares, Args&&... args) {
        if (spares.empty()) return std::make_unique<T>(std::forward<Args>(args)...);
        T* p = static_cast<T*>(spares.back().release());
        spares.pop_back();
        p->~T();
        new (p) T(std::forward<Args>(args)...);
        return std::unique_ptr<T>(p);
    }
    std::unique_ptr<btCollisionShape> newShape(const ShapeDesc& s);

    explicit Impl(const Settings& s);

    ~Impl() override;

    // ---- lookups
    ColliderRec* collider(ColliderId id, const char* what) {
        if (colliderSlots.find(id) != phys::Slots::kNoSlot) [[likely]]
            return &colliders[id];
        reportBadId("collider", id, colliderSlots, what);
        return nullptr;
    }
    BodyRec* body(BodyId id, const char* what) {
        if (bodySlots.find(id) != phys::Slots::kNoSlot) [[likely]]
            return &bodies[id];
        reportBadId("body", id, bodySlots, what);
        return nullptr;
    }
    [[gnu::cold]] static void reportBadId(const char* kind, int32_t id, const phys::Slots& slots, const char* what);

    // ---- broadphase filter
    // Layer i meets the layers of layerRows[i] (symmetric). Changed: every object is put in the
    // broadphase again before the next step, so that its pairs are decided again.
    uint32_t layerRows[kLayerCount];
    bool layerRowsChanged = false;
    bool layersMeet(int32_t a, int32_t b) const { return (layerRows[a] >> b) & 1u; }

    struct Side {
        BodyId owner = kNoBody;
        int32_t group = -1;
        bool trigger = false;
        bool dynamic = false;
        bool empty = false;
    };
    Side sideOf(const btCollisionObject* o) const;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;

    // ---- bounds
    void markColliderAabb(ColliderId id) {
        ColliderRec& c = colliders[id];
        if (c.object && !c.aabbDirty) {
            c.aabbDirty = true;
            dirtyColliderAabbs.push_back(id);
        }
    }
    void markBodyAabb(BodyId id) {
        BodyRec& b = bodies[id];
        if (!b.aabbDirty) {
            b.aabbDirty = true;
            dirtyBodyAabbs.push_back(id);
        }
    }
    struct BoundsUpdate {
        btCollisionObject* object;
        btVector3 min, max;
    };
    std::vector<BoundsUpdate> boundsUpdates;

    void flushAabbs();
    // The library's bounds (with its contact threshold), queued for the broadphase; kept loose
    // by boundsSlack, so that only a shape leaving its bounds moves them.
    void queueBounds(btCollisionObject* o);
    void flushForQuery();

    // ---- colliders
    void bumpEpoch(ColliderRec& c) { c.epoch = nextEpoch++; }

    btTransform bodyObjectTransform(const BodyRec& b) const { return b.rb->getWorldTransform() * b.comInv; }

    btTransform looseWorldTransform(const ColliderRec& c) const;

    // Puts the collider's own collision object in the world or takes it out, re-inserting it
    // when it stays (so that the broadphase decides its pairs again).
    void refreshLoose(ColliderId id);

    void updateShapeLocal(ColliderRec& c);

    void markShapeDirty(BodyId id) {
        BodyRec& b = bodies[id];
        if (!b.shapeDirty) {
            b.shapeDirty = true;
            dirtyShapes.push_back(id);
        }
    }

    // ---- bodies
    void addBodyToWorld(BodyRec& b);

    void applyMassAndFlags(BodyRec& b);

    // Rebuilds the body's shape from its enabled colliders, keeping its object pose.
    void rebuildShape(BodyId id);

    void rebuildDirtyShapes();

    void moveTriggers(BodyRec& b, const btTransform& objectT);

    void placeBody(BodyId id, const Pose& pose);

    // ---- stepping
    void moveKinematic(BodyId id, BodyRec& b, float h);
    void setKinematicVelocity(BodyRec& b, const btVector3& lin, const btVector3& ang);
    // The velocity of a kinematic body's last move, worked out now if it was put off.
    void resolveVelocity(BodyRec& b);

    int32_t colliderOf(const btCollisionObject* o, int index) const;

    btVector3 velocityAt(const btCollisionObject* o, const btVector3& p) const;

    bool pairValid(const PairRec& p) const;

    ContactEvent makeEvent(ContactType type, const PairRec& p) const;

    // ---- trigger pairs
    // A pair with a trigger only needs to know whether the two shapes overlap: it is tested here,
    // exactly, instead of building contact manifolds for it.
    static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info);

    bool isTriggerObject(const btCollisionObject* o) const;
    // Each collider of a collision object with its shape in world space, worked out once per
    // step however many pairs the collider is in.
    template <class F>
    void forEachShape(const btCollisionObject* o, F&& f);
    // A collider's shape in world space as this step's tests see it (o: its collision object,
    // the collider's own or its body's), worked out once per step.
    const phys::ShapeRef& stepShape(ColliderId id, const btCollisionObject* o);
    // The one collider a collision object stands for, or -1 (a body with several solids).
    ColliderId singleCollider(const btCollisionObject* o) const;

    // A pair of two single shapes remembers its last exact test in the library's pair record
    // (the step, and whether they overlapped): while neither shape has moved since, the answer
    // stands. Standing crowds, gates and the ground are tested once instead of every step.
    static constexpr uintptr_t kNoHit = 1, kHit = 2;

    bool testTriggerPair(btBroadphasePair& pair);

    void collectContacts();

    // After a change of which layers meet: every collider's contacts end silently and every
    // object goes into the broadphase again, so its pairs are decided by the new table.
    void applyLayerRows();

    void runStep();
    template <class F>
    void forEachCandidate(const btVector3& aabbMin, const btVector3& aabbMax, uint32_t mask, F&& f);
};

} // namespace eng
