#include "eng/physics/PhysicsWorld.h"

#include "eng/core/Log.h"
#include "engine/physics/ShapeTests.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <string>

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
// - The broadphase is sweep and prune: a crowd moving together crosses few bounds from step to
//   step, where a tree broadphase re-queries every moved proxy (about four times slower here).
//   Queries walk its sorted bounds.
// - With no dynamic body in the world a step only runs the collision pass.
// - Pairs are decided once in the broadphase filter (trigger vs anything; solid vs solid when one
//   side is dynamic; never within one body). Anything that changes that answer re-inserts the
//   objects concerned.

namespace eng {

const char* contactTypeName(ContactType t) {
    switch (t) {
    case ContactType::TriggerEnter: return "TriggerEnter";
    case ContactType::TriggerStay: return "TriggerStay";
    case ContactType::TriggerExit: return "TriggerExit";
    case ContactType::CollisionEnter: return "CollisionEnter";
    case ContactType::CollisionStay: return "CollisionStay";
    case ContactType::CollisionExit: return "CollisionExit";
    }
    return "?";
}

namespace {

btVector3 toBt(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 toVec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion toBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
Quat toQuat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
btTransform toBt(const Pose& p) { return btTransform(toBt(p.rotation), toBt(p.position)); }
Pose toPose(const btTransform& t) { return {toVec(t.getOrigin()), glm::normalize(toQuat(t.getRotation()))}; }

enum ObjectKind : int { kLooseCollider = 1, kBodyObject = 2 };

constexpr float kBoxMargin = 0.04f;
constexpr float kMinExtent = 1e-4f;
constexpr float kRayReach = 1e5f; // the longest ray a query follows
constexpr float kMinMass = 1e-4f;
// Solids count as touching up to this separation, so resting contacts do not flicker.
constexpr float kSolidContactSlop = 0.01f;
constexpr float kPlaceholderRadius = 0.05f;

float shapeVolume(const ShapeDesc& s) {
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

Mat3 toMat(const btMatrix3x3& m) {
    Mat3 r;
    for (int c = 0; c < 3; ++c) r[c] = toVec(m.getColumn(c));
    return r;
}

phys::ShapeRef shapeRef(const ShapeDesc& s, const btTransform& frame) {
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

// Pairs sleeping objects too: static triggers and pose-written colliders must be tested.
class Dispatcher : public btCollisionDispatcher {
public:
    using btCollisionDispatcher::btCollisionDispatcher;
    bool needsCollision(const btCollisionObject*, const btCollisionObject*) override { return true; }
    void* world = nullptr; // the world's Impl, for the near callback
};

struct ColliderRec {
    bool used = false;
    uint64_t serial = 0;
    uint32_t epoch = 0; // changes whenever the collider's contacts must end silently
    ShapeDesc shape;
    bool trigger = false;
    bool enabled = true;
    int32_t layer = 0;
    float friction = 0.6f;
    float restitution = 0.0f;
    void* user = nullptr;
    BodyId body = kNoBody;
    int32_t group = -1;
    Pose pose;
    btTransform shapeLocal = btTransform::getIdentity(); // pose * centre, in the parent frame
    btTransform inBody = btTransform::getIdentity();     // solids: shape frame in the body's simulation frame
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
    std::vector<ColliderId> solids;    // enabled solids (compound child order)
    std::vector<ColliderId> triggers;  // enabled triggers
    bool shapeDirty = false;
    bool aabbDirty = false;
    Pose target;  // kinematic: the pose written last
    Pose simPose; // kinematic: the pose at the last step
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

} // namespace

std::unique_ptr<btBroadphaseInterface> makeBroadphase(const PhysicsWorld::Settings& s) {
    if (s.libraryDefaults) return std::make_unique<btDbvtBroadphase>();
    return std::make_unique<bt32BitAxisSweep3>(toBt(s.worldMin), toBt(s.worldMax), static_cast<unsigned>(s.maxObjects),
                                               nullptr, true);
}

struct PhysicsWorld::Impl : public btOverlapFilterCallback {
    Settings settings;
    btDefaultCollisionConfiguration config;
    Dispatcher dispatcher{&config};
    std::unique_ptr<btBroadphaseInterface> broadphasePtr{makeBroadphase(settings)};
    btBroadphaseInterface& broadphase = *broadphasePtr;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btSphereShape placeholder{kPlaceholderRadius};

    std::vector<ColliderRec> colliders;
    std::vector<int32_t> freeColliders;
    std::vector<BodyRec> bodies;
    std::vector<int32_t> freeBodies;
    int32_t liveColliders = 0, liveBodies = 0, dynamicBodies = 0;
    int32_t objectsInWorld = 0; // broadphase proxies in use

    bool roomFor(const std::string& what) {
        if (objectsInWorld < settings.maxObjects) return true;
        Log::error("physics: the world holds " + std::to_string(settings.maxObjects) + " collision objects at most; " +
                   what + " is left out");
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
    std::unique_ptr<btCollisionShape> newShape(const ShapeDesc& s) {
        switch (s.type) {
        case ColliderShape::Box: {
            const btVector3 half(std::max(std::fabs(s.size.x) * 0.5f, kMinExtent),
                                 std::max(std::fabs(s.size.y) * 0.5f, kMinExtent),
                                 std::max(std::fabs(s.size.z) * 0.5f, kMinExtent));
            auto box = rebuilt<btBoxShape>(spareShapes[0], half);
            // The box keeps its outer size; the rounding margin must fit inside it.
            box->setMargin(std::min(kBoxMargin, 0.25f * half[half.minAxis()]));
            return box;
        }
        case ColliderShape::Sphere:
            return rebuilt<btSphereShape>(spareShapes[1], std::max(std::fabs(s.radius), kMinExtent));
        case ColliderShape::Capsule: {
            const float r = std::max(std::fabs(s.radius), kMinExtent);
            const float cyl = std::max(0.0f, std::fabs(s.height) - 2.0f * r);
            if (cyl <= 0.0f) return rebuilt<btSphereShape>(spareShapes[1], r);
            return rebuilt<btCapsuleShape>(spareShapes[2], r, cyl);
        }
        }
        return nullptr;
    }

    explicit Impl(const Settings& s) : settings(s) {
        std::fill(std::begin(layerRows), std::end(layerRows), kAllLayers);
        // Room for a busy step from the start: the per-step lists grow past this only in a
        // crowd far larger than the game's.
        constexpr size_t kRoom = 2048;
        pairs.reserve(kRoom);
        nextPairs.reserve(kRoom);
        candidates.reserve(kRoom);
        sortedCandidates.reserve(kRoom);
        sortKeys.reserve(kRoom);
        sortScratch.reserve(kRoom);
        events.reserve(kRoom);
        triggerHits.reserve(kRoom);
        boundsUpdates.reserve(kRoom);
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(this);
        dispatcher.world = this;
        if (!settings.libraryDefaults) dispatcher.setNearCallback(&Impl::nearCallback);
        world.setForceUpdateAllAabbs(settings.libraryDefaults);
        world.setGravity(toBt(settings.gravity));
    }

    ~Impl() override {
        for (auto& c : colliders)
            if (c.object) world.removeCollisionObject(c.object.get());
        for (auto& b : bodies)
            if (b.rb && b.rb->getBroadphaseHandle()) world.removeRigidBody(b.rb.get());
    }

    // ---- lookups
    ColliderRec* collider(ColliderId id, const char* what) {
        if (id >= 0 && id < static_cast<int32_t>(colliders.size()) && colliders[id].used) return &colliders[id];
        Log::error(std::string("physics: ") + what + ": no collider with id " + std::to_string(id));
        return nullptr;
    }
    BodyRec* body(BodyId id, const char* what) {
        if (id >= 0 && id < static_cast<int32_t>(bodies.size()) && bodies[id].used) return &bodies[id];
        Log::error(std::string("physics: ") + what + ": no body with id " + std::to_string(id));
        return nullptr;
    }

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
    Side sideOf(const btCollisionObject* o) const {
        Side s;
        const int id = o->getUserIndex2();
        if (o->getUserIndex() == kLooseCollider) {
            const ColliderRec& c = colliders[id];
            s.owner = c.body;
            s.group = c.group;
            s.trigger = c.trigger;
        } else {
            const BodyRec& b = bodies[id];
            s.owner = id;
            s.dynamic = !b.kinematic;
            s.empty = b.solids.empty();
        }
        return s;
    }
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        // Layers that never meet, from the proxies themselves (their group holds the layers of
        // their colliders, their mask the layers those meet; the table is symmetric).
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask)) return false;
        const Side a = sideOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
        const Side b = sideOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
        if (a.empty || b.empty) return false;
        if (a.owner != kNoBody && a.owner == b.owner) return false;
        if (a.group >= 0 && a.group == b.group && a.owner == kNoBody && b.owner == kNoBody) return false;
        if (a.trigger || b.trigger) return true;
        return a.dynamic || b.dynamic;
    }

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

    void flushAabbs() {
        boundsUpdates.clear();
        for (ColliderId id : dirtyColliderAabbs) {
            ColliderRec& c = colliders[id];
            if (c.used && c.aabbDirty && c.object) queueBounds(c.object.get());
            c.aabbDirty = false;
        }
        dirtyColliderAabbs.clear();
        for (BodyId id : dirtyBodyAabbs) {
            BodyRec& b = bodies[id];
            // A body without solids carries a placeholder that pairs with nothing (the filter
            // says so), so its bounds need no refresh: half the broadphase work of a crowd whose
            // members only carry triggers.
            if (b.used && b.aabbDirty && b.rb && !b.solids.empty()) queueBounds(b.rb.get());
            b.aabbDirty = false;
        }
        dirtyBodyAabbs.clear();
        for (const BoundsUpdate& u : boundsUpdates) broadphase.setAabb(u.object->getBroadphaseHandle(), u.min, u.max, &dispatcher);
    }
    // The library's bounds (with its contact threshold), queued for the broadphase; kept loose
    // by boundsSlack, so that only a shape leaving its bounds moves them.
    void queueBounds(btCollisionObject* o) {
        btBroadphaseProxy* proxy = o->getBroadphaseHandle();
        if (!proxy) return;
        btVector3 mn, mx;
        o->getCollisionShape()->getAabb(o->getWorldTransform(), mn, mx);
        const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
        mn -= threshold;
        mx += threshold;
        const float slack = settings.libraryDefaults ? 0.0f : settings.boundsSlack;
        if (slack > 0.0f) {
            const btVector3& have0 = proxy->m_aabbMin;
            const btVector3& have1 = proxy->m_aabbMax;
            if (mn.x() >= have0.x() && mn.y() >= have0.y() && mn.z() >= have0.z() && mx.x() <= have1.x() &&
                mx.y() <= have1.y() && mx.z() <= have1.z())
                return;
            const btVector3 s(slack, slack, slack);
            mn -= s;
            mx += s;
        }
        boundsUpdates.push_back({o, mn, mx});
    }
    void flushForQuery() {
        rebuildDirtyShapes();
        if (dynamicAabbsStale) {
            for (int32_t i = 0; i < static_cast<int32_t>(bodies.size()); ++i)
                if (bodies[i].used && !bodies[i].kinematic && !bodies[i].solids.empty()) world.updateSingleAabb(bodies[i].rb.get());
            dynamicAabbsStale = false;
        }
        flushAabbs();
    }

    // ---- colliders
    void bumpEpoch(ColliderRec& c) { c.epoch = nextEpoch++; }

    btTransform bodyObjectTransform(const BodyRec& b) const { return b.rb->getWorldTransform() * b.comInv; }

    btTransform looseWorldTransform(const ColliderRec& c) const {
        if (c.body == kNoBody) return c.shapeLocal;
        return bodyObjectTransform(bodies[c.body]) * c.shapeLocal;
    }

    // Puts the collider's own collision object in the world or takes it out, re-inserting it
    // when it stays (so that the broadphase decides its pairs again).
    void refreshLoose(ColliderId id) {
        ColliderRec& c = colliders[id];
        if (c.object) {
            world.removeCollisionObject(c.object.get());
            recycle(std::move(c.object));
            --objectsInWorld;
        }
        c.aabbDirty = false;
        const bool wanted = c.enabled && (c.body == kNoBody || c.trigger);
        if (!wanted || !roomFor("collider " + std::to_string(id))) return;
        ++objectsInWorld;
        c.object = rebuilt<btCollisionObject>(spareObjects);
        c.object->setCollisionShape(c.btShape.get());
        c.object->setUserIndex(kLooseCollider);
        c.object->setUserIndex2(id);
        int flags = c.body == kNoBody ? btCollisionObject::CF_STATIC_OBJECT : btCollisionObject::CF_KINEMATIC_OBJECT;
        if (c.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        c.object->setCollisionFlags(flags);
        c.object->setFriction(c.friction);
        c.object->setRestitution(c.restitution);
        c.object->setWorldTransform(looseWorldTransform(c));
        // The proxy carries its layer and the layers it meets, so the pair filter refuses layers
        // that never meet from the proxies alone, without reading the collider's record.
        world.addCollisionObject(c.object.get(), static_cast<int>(layerBit(c.layer)), static_cast<int>(layerRows[c.layer]));
        c.object->forceActivationState(settings.libraryDefaults ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
        // The sweep-and-prune broadphase keeps a proxy's bounds for queries only from its first update.
        world.updateSingleAabb(c.object.get());
    }

    void updateShapeLocal(ColliderRec& c) {
        c.shapeLocal = toBt(c.pose) * btTransform(btQuaternion::getIdentity(), toBt(c.shape.center));
    }

    void markShapeDirty(BodyId id) {
        BodyRec& b = bodies[id];
        if (!b.shapeDirty) {
            b.shapeDirty = true;
            dirtyShapes.push_back(id);
        }
    }

    // ---- bodies
    void addBodyToWorld(BodyRec& b) {
        uint32_t layers = 0, meets = 0;
        for (ColliderId cid : b.solids) {
            layers |= layerBit(colliders[cid].layer);
            meets |= layerRows[colliders[cid].layer];
        }
        world.addRigidBody(b.rb.get(), static_cast<int>(layers), static_cast<int>(meets));
        world.updateSingleAabb(b.rb.get());
        if (b.kinematic) {
            b.rb->forceActivationState(settings.libraryDefaults ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
        } else {
            b.rb->forceActivationState(DISABLE_DEACTIVATION);
            b.rb->setGravity(b.useGravity ? world.getGravity() : btVector3(0, 0, 0));
        }
    }

    void applyMassAndFlags(BodyRec& b) {
        btRigidBody& rb = *b.rb;
        int flags = rb.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
        if (b.kinematic) {
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
            rb.setCollisionFlags(flags);
            rb.setMassProps(0.0f, btVector3(0, 0, 0));
        } else {
            rb.setCollisionFlags(flags);
            btVector3 inertia(0, 0, 0);
            rb.getCollisionShape()->calculateLocalInertia(b.mass, inertia);
            rb.setMassProps(b.mass, inertia);
        }
        rb.setFlags(b.useGravity ? (rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY) : (rb.getFlags() | BT_DISABLE_WORLD_GRAVITY));
        rb.updateInertiaTensor();
    }

    // Rebuilds the body's shape from its enabled colliders, keeping its object pose.
    void rebuildShape(BodyId id) {
        BodyRec& b = bodies[id];
        b.shapeDirty = false;
        const btTransform objectT = b.kinematic ? toBt(b.simPose) : bodyObjectTransform(b);
        world.removeRigidBody(b.rb.get());

        b.solids.clear();
        b.triggers.clear();
        for (ColliderId cid : b.colliders) {
            const ColliderRec& c = colliders[cid];
            if (!c.enabled) continue;
            (c.trigger ? b.triggers : b.solids).push_back(cid);
        }
        b.compound.reset();
        btCollisionShape* shape = &placeholder;
        if (b.solids.size() == 1) {
            ColliderRec& c = colliders[b.solids[0]];
            b.com = c.shapeLocal;
            c.inBody.setIdentity();
            shape = c.btShape.get();
        } else if (b.solids.size() > 1) {
            btVector3 centroid(0, 0, 0);
            float total = 0.0f;
            for (ColliderId cid : b.solids) {
                const ColliderRec& c = colliders[cid];
                const float w = std::max(shapeVolume(c.shape), 1e-6f);
                centroid += c.shapeLocal.getOrigin() * w;
                total += w;
            }
            b.com = btTransform(btQuaternion::getIdentity(), centroid / total);
            b.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.solids.size()));
            const btTransform inv = b.com.inverse();
            for (ColliderId cid : b.solids) {
                ColliderRec& c = colliders[cid];
                c.inBody = inv * c.shapeLocal;
                b.compound->addChildShape(c.inBody, c.btShape.get());
            }
            shape = b.compound.get();
        } else {
            b.com.setIdentity();
        }
        b.comInv = b.com.inverse();
        b.rb->setCollisionShape(shape);
        if (!b.solids.empty()) {
            const ColliderRec& first = colliders[b.solids[0]];
            b.rb->setFriction(first.friction);
            b.rb->setRestitution(first.restitution);
        }
        applyMassAndFlags(b);
        b.rb->setCenterOfMassTransform(objectT * b.com);
        b.rb->setInterpolationWorldTransform(b.rb->getWorldTransform());
        addBodyToWorld(b);
        for (ColliderId cid : b.triggers) {
            ColliderRec& c = colliders[cid];
            if (c.object) {
                c.object->setWorldTransform(objectT * c.shapeLocal);
                markColliderAabb(cid);
            }
        }
    }

    void rebuildDirtyShapes() {
        if (dirtyShapes.empty()) return;
        // Ids in order so that the rebuild order does not depend on the order of the calls.
        std::sort(dirtyShapes.begin(), dirtyShapes.end());
        for (BodyId id : dirtyShapes)
            if (bodies[id].used && bodies[id].shapeDirty) rebuildShape(id);
        dirtyShapes.clear();
    }

    void moveTriggers(BodyRec& b, const btTransform& objectT) {
        for (ColliderId cid : b.triggers) {
            ColliderRec& c = colliders[cid];
            if (!c.object) continue;
            c.object->setWorldTransform(objectT * c.shapeLocal);
            markColliderAabb(cid);
        }
    }

    void placeBody(BodyId id, const Pose& pose) {
        BodyRec& b = bodies[id];
        const btTransform objectT = toBt(pose);
        b.rb->setCenterOfMassTransform(objectT * b.com);
        b.rb->setInterpolationWorldTransform(b.rb->getWorldTransform());
        if (b.kinematic) {
            b.target = b.simPose = pose;
            b.rb->setLinearVelocity(btVector3(0, 0, 0));
            b.rb->setAngularVelocity(btVector3(0, 0, 0));
        }
        markBodyAabb(id);
        moveTriggers(b, objectT);
    }

    // ---- stepping
    void moveKinematic(BodyId id, BodyRec& b, float h) {
        if (b.simPose == b.target) {
            if (!b.rb->getLinearVelocity().isZero() || !b.rb->getAngularVelocity().isZero()) {
                b.rb->setLinearVelocity(btVector3(0, 0, 0));
                b.rb->setAngularVelocity(btVector3(0, 0, 0));
            }
            return;
        }
        const int32_t remaining = std::max(1, planned - doneInFrame);
        const bool jump = glm::length(b.target.position - b.simPose.position) > settings.kinematicJumpDistance;
        Pose next = b.target;
        if (remaining > 1 && !jump) {
            const float f = 1.0f / static_cast<float>(remaining);
            next.position = glm::mix(b.simPose.position, b.target.position, f);
            next.rotation = glm::slerp(b.simPose.rotation, b.target.rotation, f);
        }
        const btTransform objectT = toBt(next);
        const btTransform to = objectT * b.com;
        const btTransform from = jump ? to : b.rb->getWorldTransform();
        btVector3 lin(0, 0, 0), ang(0, 0, 0);
        if (!jump) btTransformUtil::calculateVelocity(from, to, h, lin, ang);
        b.rb->setWorldTransform(to);
        b.rb->setInterpolationWorldTransform(from);
        b.rb->setLinearVelocity(lin);
        b.rb->setAngularVelocity(ang);
        b.rb->setInterpolationLinearVelocity(lin);
        b.rb->setInterpolationAngularVelocity(ang);
        b.simPose = next;
        markBodyAabb(id);
        moveTriggers(b, objectT);
    }

    int32_t colliderOf(const btCollisionObject* o, int index) const {
        const int id = o->getUserIndex2();
        if (o->getUserIndex() == kLooseCollider) return id;
        const BodyRec& b = bodies[id];
        if (b.solids.size() == 1) return b.solids[0];
        if (index >= 0 && index < static_cast<int>(b.solids.size())) return b.solids[index];
        return -1;
    }

    btVector3 velocityAt(const btCollisionObject* o, const btVector3& p) const {
        if (o->getUserIndex() != kBodyObject) return btVector3(0, 0, 0);
        const BodyRec& b = bodies[o->getUserIndex2()];
        return b.preLinear + b.preAngular.cross(p - b.preOrigin);
    }

    bool pairValid(const PairRec& p) const {
        const ColliderRec& a = colliders[p.a];
        const ColliderRec& b = colliders[p.b];
        return a.used && b.used && a.serial == p.sa && b.serial == p.sb && a.epoch == p.ea && b.epoch == p.eb &&
               a.enabled && b.enabled;
    }

    ContactEvent makeEvent(ContactType type, const PairRec& p) const {
        ContactEvent e;
        e.type = type;
        e.a = p.a;
        e.b = p.b;
        e.userA = colliders[p.a].user;
        e.userB = colliders[p.b].user;
        return e;
    }

    // ---- trigger pairs
    // A pair with a trigger only needs to know whether the two shapes overlap: it is tested here,
    // exactly, instead of building contact manifolds for it.
    static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
        auto* self = static_cast<Impl*>(static_cast<Dispatcher&>(d).world);
        if (!self->testTriggerPair(pair)) btCollisionDispatcher::defaultNearCallback(pair, d, info);
    }

    bool isTriggerObject(const btCollisionObject* o) const {
        return o->getUserIndex() == kLooseCollider && colliders[o->getUserIndex2()].trigger;
    }

    // Each collider of a collision object with its shape in world space, worked out once per
    // step however many pairs the collider is in.
    template <class F>
    void forEachShape(const btCollisionObject* o, F&& f) {
        const int id = o->getUserIndex2();
        if (o->getUserIndex() == kLooseCollider) {
            f(id, stepShape(id, o));
            return;
        }
        for (ColliderId cid : bodies[id].solids) f(cid, stepShape(cid, o));
    }
    // A collider's shape in world space as this step's tests see it (o: its collision object,
    // the collider's own or its body's), worked out once per step.
    const phys::ShapeRef& stepShape(ColliderId id, const btCollisionObject* o) {
        ColliderRec& c = colliders[id];
        if (c.stepShapeAt != steps) {
            const phys::ShapeRef now = o->getUserIndex() == kLooseCollider ? shapeRef(c.shape, o->getWorldTransform())
                                                                            : shapeRef(c.shape, o->getWorldTransform() * c.inBody);
            if (c.stepShapeAt < 0 || !(now == c.stepShape)) c.shapeChangedAt = steps;
            c.stepShape = now;
            c.stepShapeAt = steps;
        }
        return c.stepShape;
    }
    // The one collider a collision object stands for, or -1 (a body with several solids).
    ColliderId singleCollider(const btCollisionObject* o) const {
        const int id = o->getUserIndex2();
        if (o->getUserIndex() == kLooseCollider) return id;
        const BodyRec& b = bodies[id];
        return b.solids.size() == 1 ? b.solids[0] : -1;
    }

    // A pair of two single shapes remembers its last exact test in the library's pair record
    // (the step, and whether they overlapped): while neither shape has moved since, the answer
    // stands. Standing crowds, gates and the ground are tested once instead of every step.
    static constexpr uintptr_t kNoHit = 1, kHit = 2;

    bool testTriggerPair(btBroadphasePair& pair) {
        const auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        const auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        if (!isTriggerObject(o0) && !isTriggerObject(o1)) return false;
        const ColliderId s0 = singleCollider(o0), s1 = singleCollider(o1);
        if (s0 >= 0 && s1 >= 0) {
            const phys::ShapeRef& a = stepShape(s0, o0);
            const phys::ShapeRef& b = stepShape(s1, o1);
            const auto memo = reinterpret_cast<uintptr_t>(pair.m_internalInfo1);
            const auto tested = static_cast<int64_t>(memo >> 2) - 1;
            bool hit;
            if ((memo & 3u) != 0 && colliders[s0].shapeChangedAt <= tested && colliders[s1].shapeChangedAt <= tested) {
                hit = (memo & 3u) == kHit;
            } else {
                hit = layersMeet(colliders[s0].layer, colliders[s1].layer) && phys::shapesPenetrate(a, b);
                pair.m_internalInfo1 = reinterpret_cast<void*>((static_cast<uintptr_t>(steps + 1) << 2) | (hit ? kHit : kNoHit));
            }
            if (hit) triggerHits.emplace_back(s0, s1);
            return true;
        }
        forEachShape(o0, [&](ColliderId c0, const phys::ShapeRef& s0) {
            forEachShape(o1, [&](ColliderId c1, const phys::ShapeRef& s1) {
                if (layersMeet(colliders[c0].layer, colliders[c1].layer) && phys::shapesPenetrate(s0, s1))
                    triggerHits.emplace_back(c0, c1);
            });
        });
        return true;
    }

    void collectContacts() {
        candidates.clear();
        for (const auto& [c0, c1] : triggerHits) {
            const ColliderRec& r0 = colliders[c0];
            const ColliderRec& r1 = colliders[c1];
            const bool first = r0.serial < r1.serial;
            const ColliderRec& ra = first ? r0 : r1;
            const ColliderRec& rb = first ? r1 : r0;
            Candidate cand;
            cand.pair = {ra.serial, rb.serial, first ? c0 : c1, first ? c1 : c0, ra.epoch, rb.epoch, true};
            candidates.push_back(cand);
        }
        triggerHits.clear();
        const int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            const int points = m->getNumContacts();
            if (points == 0) continue;
            const btCollisionObject* o0 = m->getBody0();
            const btCollisionObject* o1 = m->getBody1();
            for (int j = 0; j < points; ++j) {
                const btManifoldPoint& pt = m->getContactPoint(j);
                const int32_t c0 = colliderOf(o0, pt.m_index0);
                const int32_t c1 = colliderOf(o1, pt.m_index1);
                if (c0 < 0 || c1 < 0) continue;
                const ColliderRec& r0 = colliders[c0];
                const ColliderRec& r1 = colliders[c1];
                if (!layersMeet(r0.layer, r1.layer)) continue; // a body's solid on a layer that does not meet
                const bool trigger = r0.trigger || r1.trigger;
                const float d = pt.getDistance();
                if (d > (trigger ? 0.0f : kSolidContactSlop)) continue;
                Candidate cand;
                const bool first = r0.serial < r1.serial;
                cand.aIsBody0 = first;
                const ColliderRec& ra = first ? r0 : r1;
                const ColliderRec& rb = first ? r1 : r0;
                cand.pair = {ra.serial, rb.serial, first ? c0 : c1, first ? c1 : c0, ra.epoch, rb.epoch, trigger};
                cand.distance = d;
                cand.manifold = m;
                cand.point = j;
                candidates.push_back(cand);
            }
        }
        // Sorted through small keys (the candidates themselves are large to move about).
        // Ordered by pair (the two serials as one 64-bit key while they fit in 32 bits each,
        // about four billion colliders made), then by distance: a stable radix sort on the key's
        // bytes that vary, then the few runs of one pair by distance.
        sortKeys.clear();
        bool narrow = true;
        uint64_t used = 0;
        for (uint32_t i = 0; i < static_cast<uint32_t>(candidates.size()); ++i) {
            const Candidate& c = candidates[i];
            narrow = narrow && c.pair.sa < (1ull << 32) && c.pair.sb < (1ull << 32);
            const uint64_t key = (c.pair.sa << 32) | (c.pair.sb & 0xffffffffull);
            used |= key;
            sortKeys.push_back({key, c.distance, i});
        }
        if (narrow) {
            sortScratch.resize(sortKeys.size());
            for (int byte = 0; byte < 8; ++byte) {
                const int shift = byte * 8;
                if (((used >> shift) & 0xff) == 0) continue;
                size_t count[257] = {};
                for (const SortKey& k : sortKeys) ++count[((k.pair >> shift) & 0xff) + 1];
                for (int b = 0; b < 256; ++b) count[b + 1] += count[b];
                for (const SortKey& k : sortKeys) sortScratch[count[(k.pair >> shift) & 0xff]++] = k;
                sortKeys.swap(sortScratch);
            }
            for (size_t i = 0; i < sortKeys.size();) {
                size_t j = i + 1;
                while (j < sortKeys.size() && sortKeys[j].pair == sortKeys[i].pair) ++j;
                if (j - i > 1)
                    std::sort(sortKeys.begin() + static_cast<std::ptrdiff_t>(i), sortKeys.begin() + static_cast<std::ptrdiff_t>(j),
                              [](const SortKey& x, const SortKey& y) {
                                  return x.distance != y.distance ? x.distance < y.distance : x.index < y.index;
                              });
                i = j;
            }
        } else {
            std::sort(sortKeys.begin(), sortKeys.end(), [this](const SortKey& x, const SortKey& y) {
                const PairRec& a = candidates[x.index].pair;
                const PairRec& b = candidates[y.index].pair;
                if (a.sa != b.sa) return a.sa < b.sa;
                if (a.sb != b.sb) return a.sb < b.sb;
                if (x.distance != y.distance) return x.distance < y.distance;
                return x.index < y.index;
            });
        }
        sortedCandidates.clear();
        for (const SortKey& k : sortKeys) sortedCandidates.push_back(candidates[k.index]);
        candidates.swap(sortedCandidates);

        nextPairs.clear();
        size_t prev = 0;
        auto exitOrDrop = [&](const PairRec& p) {
            if (pairValid(p))
                events.push_back(makeEvent(p.trigger ? ContactType::TriggerExit : ContactType::CollisionExit, p));
        };
        for (size_t i = 0; i < candidates.size();) {
            const Candidate& c = candidates[i]; // the deepest point of this pair
            size_t j = i + 1;
            while (j < candidates.size() && candidates[j].pair.sa == c.pair.sa && candidates[j].pair.sb == c.pair.sb) ++j;
            while (prev < pairs.size() && pairs[prev] < c.pair) exitOrDrop(pairs[prev++]);
            bool stay = false;
            if (prev < pairs.size() && !(c.pair < pairs[prev])) {
                stay = pairs[prev].ea == c.pair.ea && pairs[prev].eb == c.pair.eb && pairs[prev].trigger == c.pair.trigger;
                ++prev;
            }
            ContactType type;
            if (c.pair.trigger) type = stay ? ContactType::TriggerStay : ContactType::TriggerEnter;
            else type = stay ? ContactType::CollisionStay : ContactType::CollisionEnter;
            ContactEvent e = makeEvent(type, c.pair);
            if (!c.pair.trigger) {
                const btManifoldPoint& pt = c.manifold->getContactPoint(c.point);
                const btVector3 p = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f;
                const btCollisionObject* oa = c.aIsBody0 ? c.manifold->getBody0() : c.manifold->getBody1();
                const btCollisionObject* ob = c.aIsBody0 ? c.manifold->getBody1() : c.manifold->getBody0();
                e.point = toVec(p);
                e.normal = toVec(c.aIsBody0 ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB);
                e.relativeVelocity = toVec(velocityAt(oa, p) - velocityAt(ob, p));
            }
            events.push_back(e);
            nextPairs.push_back(c.pair);
            i = j;
        }
        while (prev < pairs.size()) exitOrDrop(pairs[prev++]);
        pairs.swap(nextPairs);
    }

    // After a change of which layers meet: every collider's contacts end silently and every
    // object goes into the broadphase again, so its pairs are decided by the new table.
    void applyLayerRows() {
        layerRowsChanged = false;
        for (int32_t i = 0; i < static_cast<int32_t>(colliders.size()); ++i) {
            ColliderRec& c = colliders[i];
            if (!c.used) continue;
            bumpEpoch(c);
            if (c.object) refreshLoose(i);
        }
        for (int32_t i = 0; i < static_cast<int32_t>(bodies.size()); ++i)
            if (bodies[i].used && !bodies[i].solids.empty()) markShapeDirty(i);
    }

    void runStep() {
        const float h = settings.fixedStep;
        if (layerRowsChanged) applyLayerRows();
        rebuildDirtyShapes();
        for (int32_t i = 0; i < static_cast<int32_t>(bodies.size()); ++i) {
            BodyRec& b = bodies[i];
            if (b.used && b.kinematic) moveKinematic(i, b, h);
        }
        flushAabbs();
        for (BodyRec& b : bodies) {
            if (!b.used) continue;
            b.preLinear = b.rb->getLinearVelocity();
            b.preAngular = b.rb->getAngularVelocity();
            b.preOrigin = b.rb->getWorldTransform().getOrigin();
        }
        // With nothing to simulate only the contacts are needed: skip the solver and its loops.
        if (dynamicBodies > 0 || settings.libraryDefaults) world.stepSimulation(h, 0, h);
        else world.performDiscreteCollisionDetection();
        ++steps;
        ++doneInFrame;
        if (due > 0) --due;
        for (BodyRec& b : bodies)
            if (b.used && !b.kinematic && !b.triggers.empty()) moveTriggers(b, bodyObjectTransform(b));
        dynamicAabbsStale = true;
        collectContacts();
    }

    template <class F>
    void forEachCandidate(const btVector3& aabbMin, const btVector3& aabbMax, uint32_t mask, F&& f) {
        struct Callback : btBroadphaseAabbCallback {
            Impl* impl;
            uint32_t mask;
            F* fn;
            bool process(const btBroadphaseProxy* proxy) override {
                const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                const int id = o->getUserIndex2();
                if (o->getUserIndex() == kLooseCollider) {
                    const ColliderRec& c = impl->colliders[id];
                    if (layerBit(c.layer) & mask) (*fn)(id, c, o->getWorldTransform());
                } else {
                    const BodyRec& b = impl->bodies[id];
                    const btTransform& t = o->getWorldTransform();
                    for (ColliderId cid : b.solids) {
                        const ColliderRec& c = impl->colliders[cid];
                        if (layerBit(c.layer) & mask) (*fn)(cid, c, t * c.inBody);
                    }
                }
                return true;
            }
        } cb;
        cb.impl = this;
        cb.mask = mask;
        cb.fn = &f;
        broadphase.aabbTest(aabbMin, aabbMax, cb);
    }
};

// ---------------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : PhysicsWorld(Settings{}) {}

PhysicsWorld::PhysicsWorld(const Settings& settings) : impl_(std::make_unique<Impl>(settings)) {
    if (!(settings.fixedStep > 0.0f)) {
        Log::error("physics: the fixed step must be positive; using 1/60 s");
        impl_->settings.fixedStep = 1.0f / 60.0f;
    }
    if (!(settings.maxFrameTime > 0.0f)) {
        Log::error("physics: the longest frame must be positive; using 0.1 s");
        impl_->settings.maxFrameTime = 0.1f;
    }
}

PhysicsWorld::~PhysicsWorld() = default;

// ---- bodies

BodyId PhysicsWorld::createBody(const BodyDesc& desc) {
    Impl& w = *impl_;
    if (!w.roomFor("a new body")) return kNoBody;
    ++w.objectsInWorld;
    BodyId id;
    if (!w.freeBodies.empty()) {
        id = w.freeBodies.back();
        w.freeBodies.pop_back();
    } else {
        id = static_cast<BodyId>(w.bodies.size());
        w.bodies.emplace_back();
    }
    BodyRec& b = w.bodies[id];
    {
        // A fresh record that keeps the lists' storage.
        std::vector<ColliderId> colliders = std::move(b.colliders), solids = std::move(b.solids), triggers = std::move(b.triggers);
        colliders.clear();
        solids.clear();
        triggers.clear();
        b = BodyRec{};
        b.colliders = std::move(colliders);
        b.solids = std::move(solids);
        b.triggers = std::move(triggers);
    }
    b.used = true;
    b.serial = w.nextSerial++;
    if (!(desc.mass > 0.0f)) Log::error("physics: createBody: the mass must be positive; using 0.0001");
    b.mass = std::max(desc.mass > 0.0f ? desc.mass : kMinMass, kMinMass);
    b.kinematic = desc.kinematic;
    b.useGravity = desc.useGravity;
    b.linearDamping = desc.linearDamping;
    b.angularDamping = desc.angularDamping;
    b.user = desc.user;
    b.target = b.simPose = desc.pose;

    btRigidBody::btRigidBodyConstructionInfo info(b.kinematic ? 0.0f : b.mass, nullptr, &w.placeholder, btVector3(0, 0, 0));
    info.m_startWorldTransform = toBt(desc.pose);
    info.m_linearDamping = desc.linearDamping;
    info.m_angularDamping = desc.angularDamping;
    info.m_friction = 0.6f;
    b.rb = w.rebuilt<btRigidBody>(w.spareBodies, info);
    b.rb->setUserIndex(kBodyObject);
    b.rb->setUserIndex2(id);
    w.applyMassAndFlags(b);
    w.addBodyToWorld(b);
    if (!b.kinematic) {
        b.rb->setLinearVelocity(toBt(desc.velocity));
        ++w.dynamicBodies;
    }
    ++w.liveBodies;
    return id;
}

void PhysicsWorld::destroyBody(BodyId id) {
    Impl& w = *impl_;
    BodyRec* b = w.body(id, "destroyBody");
    if (!b) return;
    const btTransform objectT = b->kinematic ? toBt(b->simPose) : w.bodyObjectTransform(*b);
    w.world.removeRigidBody(b->rb.get());
    std::vector<ColliderId>& attached = w.scratchColliders;
    attached = b->colliders;
    for (ColliderId cid : attached) {
        ColliderRec& c = w.colliders[cid];
        c.pose = toPose(objectT * toBt(c.pose));
        c.body = kNoBody;
        w.updateShapeLocal(c);
        w.bumpEpoch(c);
        w.refreshLoose(cid);
    }
    if (!b->kinematic) --w.dynamicBodies;
    --w.objectsInWorld;
    w.recycle(std::move(b->rb));
    b->compound.reset();
    b->colliders.clear();
    b->solids.clear();
    b->triggers.clear();
    b->used = false;
    b->serial = 0;
    w.freeBodies.push_back(id);
    --w.liveBodies;
}

bool PhysicsWorld::validBody(BodyId id) const {
    return id >= 0 && id < static_cast<int32_t>(impl_->bodies.size()) && impl_->bodies[id].used;
}

void PhysicsWorld::setBodyPose(BodyId id, const Pose& pose) {
    Impl& w = *impl_;
    BodyRec* b = w.body(id, "setBodyPose");
    if (!b) return;
    if (b->kinematic) {
        b->target = pose;
        return;
    }
    w.placeBody(id, pose);
}

void PhysicsWorld::teleportBody(BodyId id, const Pose& pose) {
    Impl& w = *impl_;
    if (w.body(id, "teleportBody")) w.placeBody(id, pose);
}

Pose PhysicsWorld::bodyPose(BodyId id) const {
    Impl& w = *impl_;
    BodyRec* b = w.body(id, "bodyPose");
    if (!b) return {};
    if (b->kinematic) return b->target;
    return toPose(w.bodyObjectTransform(*b));
}

void PhysicsWorld::setBodyKinematic(BodyId id, bool kinematic) {
    Impl& w = *impl_;
    BodyRec* b = w.body(id, "setBodyKinematic");
    if (!b || b->kinematic == kinematic) return;
    w.rebuildDirtyShapes();
    const btTransform objectT = b->kinematic ? toBt(b->simPose) : w.bodyObjectTransform(*b);
    const btVector3 lin = b->rb->getLinearVelocity();
    const btVector3 ang = b->rb->getAngularVelocity();
    w.world.removeRigidBody(b->rb.get());
    b->kinematic = kinematic;
    w.dynamicBodies += kinematic ? -1 : 1;
    w.applyMassAndFlags(*b);
    b->rb->setCenterOfMassTransform(objectT * b->com);
    b->rb->setInterpolationWorldTransform(b->rb->getWorldTransform());
    if (kinematic) {
        b->target = b->simPose = toPose(objectT);
        b->rb->setLinearVelocity(btVector3(0, 0, 0));
        b->rb->setAngularVelocity(btVector3(0, 0, 0));
    } else {
        b->rb->setLinearVelocity(lin);
        b->rb->setAngularVelocity(ang);
    }
    // Re-inserting the body lets the broadphase decide its solid pairs again.
    w.addBodyToWorld(*b);
}

bool PhysicsWorld::bodyKinematic(BodyId id) const {
    BodyRec* b = impl_->body(id, "bodyKinematic");
    return b && b->kinematic;
}

void PhysicsWorld::setBodyMass(BodyId id, float mass) {
    Impl& w = *impl_;
    BodyRec* b = w.body(id, "setBodyMass");
    if (!b) return;
    if (!(mass > 0.0f)) {
        Log::error("physics: setBodyMass: the mass must be positive, got " + std::to_string(mass));
        return;
    }
    b->mass = std::max(mass, kMinMass);
    if (!b->kinematic) w.applyMassAndFlags(*b);
}

float PhysicsWorld::bodyMass(BodyId id) const {
    BodyRec* b = impl_->body(id, "bodyMass");
    return b ? b->mass : 0.0f;
}

void PhysicsWorld::setBodyUseGravity(BodyId id, bool use) {
    Impl& w = *impl_;
    BodyRec* b = w.body(id, "setBodyUseGravity");
    if (!b || b->useGravity == use) return;
    b->useGravity = use;
    w.applyMassAndFlags(*b);
    if (!b->kinematic) b->rb->setGravity(use ? w.world.getGravity() : btVector3(0, 0, 0));
}

bool PhysicsWorld::bodyUseGravity(BodyId id) const {
    BodyRec* b = impl_->body(id, "bodyUseGravity");
    return b && b->useGravity;
}

void PhysicsWorld::setBodyVelocity(BodyId id, const Vec3& v) {
    BodyRec* b = impl_->body(id, "setBodyVelocity");
    if (b) b->rb->setLinearVelocity(toBt(v));
}

Vec3 PhysicsWorld::bodyVelocity(BodyId id) const {
    BodyRec* b = impl_->body(id, "bodyVelocity");
    return b ? toVec(b->rb->getLinearVelocity()) : Vec3(0.0f);
}

void PhysicsWorld::setBodyAngularVelocity(BodyId id, const Vec3& v) {
    BodyRec* b = impl_->body(id, "setBodyAngularVelocity");
    if (b) b->rb->setAngularVelocity(toBt(v));
}

Vec3 PhysicsWorld::bodyAngularVelocity(BodyId id) const {
    BodyRec* b = impl_->body(id, "bodyAngularVelocity");
    return b ? toVec(b->rb->getAngularVelocity()) : Vec3(0.0f);
}

void PhysicsWorld::setBodyUser(BodyId id, void* user) {
    BodyRec* b = impl_->body(id, "setBodyUser");
    if (b) b->user = user;
}

void* PhysicsWorld::bodyUser(BodyId id) const {
    BodyRec* b = impl_->body(id, "bodyUser");
    return b ? b->user : nullptr;
}

// ---- colliders

ColliderId PhysicsWorld::createCollider(const ColliderDesc& desc) {
    Impl& w = *impl_;
    if (desc.body != kNoBody && !w.body(desc.body, "createCollider")) return -1;
    ColliderId id;
    if (!w.freeColliders.empty()) {
        id = w.freeColliders.back();
        w.freeColliders.pop_back();
    } else {
        id = static_cast<ColliderId>(w.colliders.size());
        w.colliders.emplace_back();
    }
    ColliderRec& c = w.colliders[id];
    c = ColliderRec{};
    c.used = true;
    c.serial = w.nextSerial++;
    w.bumpEpoch(c);
    c.shape = desc.shape;
    c.trigger = desc.trigger;
    c.enabled = desc.enabled;
    if (desc.layer < 0 || desc.layer >= kLayerCount)
        Log::error("physics: createCollider: layer " + std::to_string(desc.layer) + " is outside 0..31; using 0");
    c.layer = (desc.layer >= 0 && desc.layer < kLayerCount) ? desc.layer : 0;
    c.friction = desc.friction;
    c.restitution = desc.restitution;
    c.user = desc.user;
    c.body = desc.body;
    c.group = desc.group;
    c.pose = desc.pose;
    c.btShape = w.newShape(c.shape);
    w.updateShapeLocal(c);
    if (c.body != kNoBody) {
        auto& list = w.bodies[c.body].colliders;
        list.insert(std::upper_bound(list.begin(), list.end(), id,
                                     [&](ColliderId x, ColliderId y) { return w.colliders[x].serial < w.colliders[y].serial; }),
                    id);
        if (c.enabled) {
            if (c.trigger) w.bodies[c.body].triggers.push_back(id);
            else w.markShapeDirty(c.body);
        }
    }
    w.refreshLoose(id);
    ++w.liveColliders;
    return id;
}

namespace {
void detachFromBody(PhysicsWorld::Impl& w, ColliderId id) {
    ColliderRec& c = w.colliders[id];
    if (c.body == kNoBody) return;
    BodyRec& b = w.bodies[c.body];
    b.colliders.erase(std::remove(b.colliders.begin(), b.colliders.end(), id), b.colliders.end());
    b.triggers.erase(std::remove(b.triggers.begin(), b.triggers.end(), id), b.triggers.end());
    if (std::find(b.solids.begin(), b.solids.end(), id) != b.solids.end()) {
        // The body's shape still points at this collider's shape: rebuild it now.
        b.solids.erase(std::remove(b.solids.begin(), b.solids.end(), id), b.solids.end());
        w.markShapeDirty(c.body);
        w.rebuildDirtyShapes();
    }
    c.body = kNoBody;
}
} // namespace

void PhysicsWorld::destroyCollider(ColliderId id) {
    Impl& w = *impl_;
    ColliderRec* c = w.collider(id, "destroyCollider");
    if (!c) return;
    detachFromBody(w, id);
    if (c->object) {
        w.world.removeCollisionObject(c->object.get());
        --w.objectsInWorld;
    }
    w.recycle(std::move(c->object));
    w.recycle(std::move(c->btShape));
    c->used = false;
    c->serial = 0;
    c->user = nullptr;
    w.freeColliders.push_back(id);
    --w.liveColliders;
}

void PhysicsWorld::destroyBodyWithColliders(BodyId id) {
    Impl& w = *impl_;
    BodyRec* b = w.body(id, "destroyBodyWithColliders");
    if (!b) return;
    std::vector<ColliderId> attached = std::move(b->colliders);
    b->colliders.clear();
    b->solids.clear();
    b->triggers.clear();
    for (ColliderId cid : attached) {
        w.colliders[cid].body = kNoBody; // no shape rebuild for a body that goes too
        destroyCollider(cid);
    }
    destroyBody(id);
}

const std::vector<ColliderId>& PhysicsWorld::collidersOf(BodyId id) const {
    static const std::vector<ColliderId> none;
    const Impl& w = *impl_;
    if (id < 0 || id >= static_cast<BodyId>(w.bodies.size()) || !w.bodies[id].used) return none;
    return w.bodies[id].colliders;
}

bool PhysicsWorld::validCollider(ColliderId id) const {
    return id >= 0 && id < static_cast<int32_t>(impl_->colliders.size()) && impl_->colliders[id].used;
}

namespace {
// After a change that ends the collider's contacts and may change where it lives.
void restate(PhysicsWorld::Impl& w, ColliderId id, bool shapeChanged) {
    ColliderRec& c = w.colliders[id];
    if (!shapeChanged) w.bumpEpoch(c);
    if (c.body != kNoBody) {
        BodyRec& b = w.bodies[c.body];
        const bool wasSolid = std::find(b.solids.begin(), b.solids.end(), id) != b.solids.end();
        b.triggers.erase(std::remove(b.triggers.begin(), b.triggers.end(), id), b.triggers.end());
        if (c.enabled && c.trigger) b.triggers.push_back(id);
        const bool isSolid = c.enabled && !c.trigger;
        if (wasSolid || isSolid) {
            w.markShapeDirty(c.body);
            // The body's shape may point at the old shape object: rebuild before it is freed.
            if (wasSolid && shapeChanged) w.rebuildDirtyShapes();
        }
    }
    w.refreshLoose(id);
}
} // namespace

void PhysicsWorld::setColliderEnabled(ColliderId id, bool enabled) {
    Impl& w = *impl_;
    ColliderRec* c = w.collider(id, "setColliderEnabled");
    if (!c || c->enabled == enabled) return;
    c->enabled = enabled;
    restate(w, id, false);
}

bool PhysicsWorld::colliderEnabled(ColliderId id) const {
    ColliderRec* c = impl_->collider(id, "colliderEnabled");
    return c && c->enabled;
}

void PhysicsWorld::setColliderTrigger(ColliderId id, bool trigger) {
    Impl& w = *impl_;
    ColliderRec* c = w.collider(id, "setColliderTrigger");
    if (!c || c->trigger == trigger) return;
    c->trigger = trigger;
    restate(w, id, false);
}

bool PhysicsWorld::colliderTrigger(ColliderId id) const {
    ColliderRec* c = impl_->collider(id, "colliderTrigger");
    return c && c->trigger;
}

void PhysicsWorld::setColliderLayer(ColliderId id, int32_t layer) {
    ColliderRec* c = impl_->collider(id, "setColliderLayer");
    if (!c) return;
    if (layer < 0 || layer >= kLayerCount) {
        Log::error("physics: setColliderLayer: layer " + std::to_string(layer) + " is outside 0..31");
        return;
    }
    if (c->layer == layer) return;
    const bool meetsOthers = impl_->layerRows[c->layer] != impl_->layerRows[layer];
    c->layer = layer;
    // Its pairs are decided again only when the new layer meets other layers than the old one.
    if (meetsOthers) restate(*impl_, id, false);
}

void PhysicsWorld::setLayersCollide(int32_t a, int32_t b, bool collide) {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
        Log::error("physics: setLayersCollide: layers " + std::to_string(a) + " and " + std::to_string(b) +
                   " must be in 0..31");
        return;
    }
    Impl& w = *impl_;
    const uint32_t ra = w.layerRows[a], rb = w.layerRows[b];
    if (collide) {
        w.layerRows[a] |= layerBit(b);
        w.layerRows[b] |= layerBit(a);
    } else {
        w.layerRows[a] &= ~layerBit(b);
        w.layerRows[b] &= ~layerBit(a);
    }
    if (w.layerRows[a] != ra || w.layerRows[b] != rb) w.layerRowsChanged = true;
}

bool PhysicsWorld::layersCollide(int32_t a, int32_t b) const {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
    return impl_->layersMeet(a, b);
}

int32_t PhysicsWorld::colliderLayer(ColliderId id) const {
    ColliderRec* c = impl_->collider(id, "colliderLayer");
    return c ? c->layer : 0;
}

void PhysicsWorld::setColliderShape(ColliderId id, const ShapeDesc& shape) {
    Impl& w = *impl_;
    ColliderRec* c = w.collider(id, "setColliderShape");
    if (!c || c->shape == shape) return;
    // Keep the old shape alive until nothing refers to it any more.
    std::unique_ptr<btCollisionShape> old = std::move(c->btShape);
    c->shape = shape;
    c->btShape = w.newShape(shape);
    w.updateShapeLocal(*c);
    restate(w, id, true);
    w.recycle(std::move(old));
}

const ShapeDesc& PhysicsWorld::colliderShape(ColliderId id) const {
    static const ShapeDesc none;
    ColliderRec* c = impl_->collider(id, "colliderShape");
    return c ? c->shape : none;
}

void PhysicsWorld::setColliderPose(ColliderId id, const Pose& pose) {
    Impl& w = *impl_;
    ColliderRec* c = w.collider(id, "setColliderPose");
    if (!c || c->pose == pose) return;
    c->pose = pose;
    w.updateShapeLocal(*c);
    if (c->body != kNoBody && c->enabled && !c->trigger) {
        w.markShapeDirty(c->body);
    } else if (c->object) {
        c->object->setWorldTransform(w.looseWorldTransform(*c));
        w.markColliderAabb(id);
    }
}

Pose PhysicsWorld::colliderPose(ColliderId id) const {
    ColliderRec* c = impl_->collider(id, "colliderPose");
    return c ? c->pose : Pose{};
}

void PhysicsWorld::setColliderBody(ColliderId id, BodyId bodyId, const Pose& pose) {
    Impl& w = *impl_;
    ColliderRec* c = w.collider(id, "setColliderBody");
    if (!c) return;
    if (bodyId != kNoBody && !w.body(bodyId, "setColliderBody")) return;
    if (c->body == bodyId) {
        setColliderPose(id, pose);
        return;
    }
    detachFromBody(w, id);
    c->body = bodyId;
    c->pose = pose;
    w.updateShapeLocal(*c);
    if (bodyId != kNoBody) {
        auto& list = w.bodies[bodyId].colliders;
        list.insert(std::upper_bound(list.begin(), list.end(), id,
                                     [&](ColliderId x, ColliderId y) { return w.colliders[x].serial < w.colliders[y].serial; }),
                    id);
    }
    restate(w, id, false);
}

BodyId PhysicsWorld::colliderBody(ColliderId id) const {
    ColliderRec* c = impl_->collider(id, "colliderBody");
    return c ? c->body : kNoBody;
}

Pose PhysicsWorld::colliderWorldPose(ColliderId id) const {
    Impl& w = *impl_;
    ColliderRec* c = w.collider(id, "colliderWorldPose");
    if (!c) return {};
    if (c->body == kNoBody) return c->pose;
    const BodyRec& b = w.bodies[c->body];
    const btTransform objectT = b.kinematic ? toBt(b.simPose) : w.bodyObjectTransform(b);
    return toPose(objectT * toBt(c->pose));
}

void PhysicsWorld::setColliderUser(ColliderId id, void* user) {
    ColliderRec* c = impl_->collider(id, "setColliderUser");
    if (c) c->user = user;
}

void* PhysicsWorld::colliderUser(ColliderId id) const {
    ColliderRec* c = impl_->collider(id, "colliderUser");
    return c ? c->user : nullptr;
}

// ---- stepping

int32_t PhysicsWorld::advance(float dt) {
    Impl& w = *impl_;
    if (!(dt >= 0.0f)) {
        Log::error("physics: advance: the frame time must be zero or positive, got " + std::to_string(dt));
        dt = 0.0f;
    }
    const double h = w.settings.fixedStep;
    w.accumulator += std::min(dt, w.settings.maxFrameTime);
    const int32_t n = static_cast<int32_t>(std::floor((w.accumulator + 1e-6) / h));
    w.accumulator = std::max(0.0, w.accumulator - n * h);
    const int32_t cap = std::max(1, static_cast<int32_t>(std::ceil(w.settings.maxFrameTime / h - 1e-6)));
    w.due = std::min(w.due + n, cap);
    w.planned = w.due;
    w.doneInFrame = 0;
    return w.due;
}

int32_t PhysicsWorld::stepsDue() const { return impl_->due; }

void PhysicsWorld::stepOnce() {
    impl_->events.clear();
    impl_->runStep();
}

int32_t PhysicsWorld::step(float dt) {
    Impl& w = *impl_;
    const int32_t n = advance(dt);
    w.events.clear();
    for (int32_t i = 0; i < n; ++i) w.runStep();
    return n;
}

const std::vector<ContactEvent>& PhysicsWorld::events() const { return impl_->events; }

float PhysicsWorld::fixedStep() const { return impl_->settings.fixedStep; }

void PhysicsWorld::setFixedStep(float seconds) {
    if (!(seconds > 0.0f)) {
        Log::error("physics: setFixedStep: the step must be positive, got " + std::to_string(seconds));
        return;
    }
    impl_->settings.fixedStep = seconds;
}

int64_t PhysicsWorld::stepCount() const { return impl_->steps; }

void PhysicsWorld::setGravity(const Vec3& g) {
    Impl& w = *impl_;
    w.settings.gravity = g;
    w.world.setGravity(toBt(g));
}

Vec3 PhysicsWorld::gravity() const { return impl_->settings.gravity; }

// ---- queries

void PhysicsWorld::overlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation, uint32_t layerMask,
                              std::vector<ColliderId>& out) {
    Impl& w = *impl_;
    out.clear();
    w.flushForQuery();
    const Mat3 basis = glm::mat3_cast(glm::normalize(rotation));
    const Vec3 he = glm::abs(halfExtents);
    const Vec3 reach = glm::abs(basis[0]) * he.x + glm::abs(basis[1]) * he.y + glm::abs(basis[2]) * he.z;
    w.queryHits.clear();
    w.forEachCandidate(toBt(center - reach), toBt(center + reach), layerMask,
                       [&](ColliderId id, const ColliderRec& c, const btTransform& frame) {
                           if (phys::boxOverlaps(center, basis, he, shapeRef(c.shape, frame))) w.queryHits.emplace_back(c.serial, id);
                       });
    std::sort(w.queryHits.begin(), w.queryHits.end());
    for (const auto& hit : w.queryHits) out.push_back(hit.second);
}

std::vector<ColliderId> PhysicsWorld::overlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation,
                                                 uint32_t layerMask) {
    std::vector<ColliderId> out;
    overlapBox(center, halfExtents, rotation, layerMask, out);
    return out;
}

bool PhysicsWorld::checkSphere(const Vec3& center, float radius, uint32_t layerMask) {
    Impl& w = *impl_;
    w.flushForQuery();
    const float r = std::fabs(radius);
    bool found = false;
    w.forEachCandidate(toBt(center - Vec3(r)), toBt(center + Vec3(r)), layerMask,
                       [&](ColliderId, const ColliderRec& col, const btTransform& frame) {
                           if (!found && phys::sphereOverlaps(center, r, shapeRef(col.shape, frame))) found = true;
                       });
    return found;
}

bool PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction, float maxDistance, uint32_t layerMask,
                           bool includeTriggers, RayHit& hit) {
    Impl& w = *impl_;
    const float len = glm::length(direction);
    if (!(len > 0.0f) || !(maxDistance >= 0.0f)) return false;
    const Vec3 d = direction / len;
    const float reach = std::min(maxDistance, kRayReach);
    w.flushForQuery();
    const Vec3 end = origin + d * reach;
    bool found = false;
    uint64_t bestSerial = 0;
    w.forEachCandidate(toBt(glm::min(origin, end)), toBt(glm::max(origin, end)), layerMask,
                       [&](ColliderId id, const ColliderRec& c, const btTransform& frame) {
                           if (c.trigger && !includeTriggers) return;
                           float t;
                           if (!phys::rayHits(origin, d, reach, shapeRef(c.shape, frame), t)) return;
                           if (found && (t > hit.distance || (t == hit.distance && c.serial > bestSerial))) return;
                           found = true;
                           bestSerial = c.serial;
                           hit.collider = id;
                           hit.distance = t;
                       });
    if (found) hit.point = origin + d * hit.distance;
    return found;
}

int32_t PhysicsWorld::bodyCount() const { return impl_->liveBodies; }
void PhysicsWorld::reserveSpares(const Spares& want) {
    Impl& w = *impl_;
    auto topUp = [](auto& store, int32_t n, auto make) {
        while (static_cast<int32_t>(store.size()) < n) store.push_back(make());
    };
    topUp(w.spareShapes[0], want.boxes, [] { return std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)); });
    topUp(w.spareShapes[1], want.spheres, [] { return std::make_unique<btSphereShape>(0.5f); });
    topUp(w.spareShapes[2], want.capsules, [] { return std::make_unique<btCapsuleShape>(0.5f, 1.0f); });
    topUp(w.spareObjects, want.objects, [] { return std::make_unique<btCollisionObject>(); });
    topUp(w.spareBodies, want.bodies, [&w] {
        return std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, &w.placeholder));
    });
}

int32_t PhysicsWorld::colliderCount() const { return impl_->liveColliders; }

} // namespace eng
