/*
 * Creates, moves and destroys rigid bodies and keeps each Bullet body in step with its record.
 * Callers work in object poses while Bullet holds the centre of mass frame, so poses are
 * multiplied by com on the way in. A shape change only marks a body; rebuildDirtyShapes later
 * takes it out of the world, derives shape, com and mass, and inserts it again. Kinematic bodies
 * keep a target, set by callers, and a simPose, which moveKinematic brings towards it step by
 * step. Their velocity may stay pending, so the velocity accessors and setBodyKinematic call
 * resolveVelocity first.
 */
#include "engine/physics/PhysicsWorldImpl.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace eng {

using namespace phys;

// ---- bodies
void PhysicsWorld::Impl::addBodyToWorld(BodyRec& b) {
    // The proxy's group gathers the layers of the solids and its mask the layers those meet. A
    // body without solids gets 0 for both, so needBroadphaseCollision refuses it at its first
    // test.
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

// Inertia comes from the body's current collision shape, so this must run after the shape is set.
// A kinematic body gets mass 0, which the solver treats as immovable, while b.mass keeps the real
// value for a later switch to dynamic.
void PhysicsWorld::Impl::applyMassAndFlags(BodyRec& b) {
    btRigidBody& rb = *b.rb;
    int flags =
        rb.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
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
    rb.setFlags(b.useGravity ? (rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY)
                             : (rb.getFlags() | BT_DISABLE_WORLD_GRAVITY));
    rb.updateInertiaTensor();
}

// Rebuilds the body's shape from its enabled colliders, keeping its object pose.
void PhysicsWorld::Impl::rebuildShape(BodyId id) {
    BodyRec& b = bodies[id];
    b.shapeDirty = false;
    // Taken before com is replaced below: a dynamic body's object pose is derived from Bullet's
    // frame, which has meaning only together with the com it was set with.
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
    // A single solid serves as the body's shape directly. Taking its shapeLocal as com puts
    // Bullet's frame on the shape's own, so no compound is needed.
    if (b.solids.size() == 1) {
        ColliderRec& c = colliders[b.solids[0]];
        b.com = c.shapeLocal;
        c.inBody.setIdentity();
        shape = c.btShape.get();
    } else if (b.solids.size() > 1) {
        // The com is the average of the shape positions weighted by volume. Volumes 1 and 3 at x =
        // 0 and x = 4 give (0 * 1 + 4 * 3) / 4 = 3, so the children sit at -3 and 1 in the body.
        // The floor of 1e-6 keeps total above zero.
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
        // Children are added in the order of b.solids, and colliderOf relies on this: it uses a
        // contact's child index as an index into that list.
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
    // A body has one friction and one restitution, taken from its first solid. The list follows
    // collider serials, so that is the oldest enabled one. With no solids the former values stay.
    if (!b.solids.empty()) {
        const ColliderRec& first = colliders[b.solids[0]];
        b.rb->setFriction(first.friction);
        b.rb->setRestitution(first.restitution);
    }
    applyMassAndFlags(b);
    // The object stays where it was although com may have moved. Setting the interpolation
    // transform to the same pose keeps Bullet from seeing the change of frame as motion.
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

void PhysicsWorld::Impl::rebuildDirtyShapes() {
    if (dirtyShapes.empty()) return;
    // Slots in order so that the rebuild order does not depend on the order of the calls.
    std::sort(dirtyShapes.begin(), dirtyShapes.end(),
              [](BodyId a, BodyId b) { return Slots::slotOf(a) < Slots::slotOf(b); });
    // rebuildShape clears shapeDirty first, so a body listed twice is rebuilt once, and a body no
    // longer in use is passed over.
    for (BodyId id : dirtyShapes)
        if (bodies[id].used && bodies[id].shapeDirty) rebuildShape(id);
    dirtyShapes.clear();
}

void PhysicsWorld::Impl::moveTriggers(BodyRec& b, const btTransform& objectT) {
    for (ColliderId cid : b.triggers) {
        ColliderRec& c = colliders[cid];
        // A trigger has no object when refreshLoose found no room for it.
        if (!c.object) continue;
        c.object->setWorldTransform(objectT * c.shapeLocal);
        markColliderAabb(cid);
    }
}

// Puts the body at the pose with no motion in between. A dynamic body keeps its velocity; a
// kinematic one is stopped, and target and simPose are made equal so that the next step finds
// nothing to move. Clearing velocityDue matters too: a pending velocity worked out later would
// overwrite the zeros.
void PhysicsWorld::Impl::placeBody(BodyId id, const Pose& pose) {
    BodyRec& b = bodies[id];
    const btTransform objectT = toBt(pose);
    b.rb->setCenterOfMassTransform(objectT * b.com);
    b.rb->setInterpolationWorldTransform(b.rb->getWorldTransform());
    if (b.kinematic) {
        b.target = b.simPose = pose;
        b.velocityDue = false;
        b.rb->setLinearVelocity(btVector3(0, 0, 0));
        b.rb->setAngularVelocity(btVector3(0, 0, 0));
    }
    markBodyAabb(id);
    moveTriggers(b, objectT);
}

// ---- stepping
void PhysicsWorld::Impl::setKinematicVelocity(BodyRec& b, const btVector3& lin, const btVector3& ang) {
    b.velocityDue = false;
    b.rb->setLinearVelocity(lin);
    b.rb->setAngularVelocity(ang);
    b.rb->setInterpolationLinearVelocity(lin);
    b.rb->setInterpolationAngularVelocity(ang);
}

// Works out the velocity that moveKinematic put off, from the two poses and the step length stored
// there. A move of 0.1 in a step of 0.02 gives a linear velocity of 5.
void PhysicsWorld::Impl::resolveVelocity(BodyRec& b) {
    if (!b.velocityDue) return;
    btVector3 lin, ang;
    btTransformUtil::calculateVelocity(b.velocityFrom, b.velocityTo, b.velocityStep, lin, ang);
    setKinematicVelocity(b, lin, ang);
}

void PhysicsWorld::Impl::moveKinematic(BodyId id, BodyRec& b, float h) {
    if (b.simPose == b.target) {
        if (b.velocityDue || !b.rb->getLinearVelocity().isZero() || !b.rb->getAngularVelocity().isZero()) {
            b.velocityDue = false;
            b.rb->setLinearVelocity(btVector3(0, 0, 0));
            b.rb->setAngularVelocity(btVector3(0, 0, 0));
        }
        return;
    }
    // Splits the way to the target evenly over the steps left in the frame. With 3 left the body
    // covers 1/3 of the way, then 1/2 of the rest, then all of it. The last step takes the target
    // itself and not a mix, so the comparison with simPose above holds exactly.
    const int32_t remaining = std::max(1, planned - doneInFrame);
    // A move longer than kinematicJumpDistance is done whole in one step and with zero velocity,
    // so it does not fling what it meets. Only the distance counts; a large turn alone is no jump.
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
    b.rb->setWorldTransform(to);
    b.rb->setInterpolationWorldTransform(from);
    if (!jump && b.solids.empty() && !settings.libraryDefaults) {
        // Nothing reads the velocity of a body without solids during a step (its placeholder
        // meets nothing, the library leaves kinematic bodies asleep): it is worked out when
        // asked for (a turn is a matrix inverse, a quaternion and an arc cosine per body and
        // step, for every follower of a running crowd), from the same two poses.
        b.velocityFrom = from;
        b.velocityTo = to;
        b.velocityStep = h;
        b.velocityDue = true;
    } else {
        btVector3 lin(0, 0, 0), ang(0, 0, 0);
        if (!jump) btTransformUtil::calculateVelocity(from, to, h, lin, ang);
        setKinematicVelocity(b, lin, ang);
    }
    b.simPose = next;
    // The step's shapes were rebuilt before the moves: a body without solids has no bounds to
    // refresh (its placeholder pairs with nothing), and its triggers' bounds are queued now.
    if (!b.solids.empty()) markBodyAabb(id);
    for (ColliderId cid : b.triggers) {
        ColliderRec& c = colliders[cid];
        if (!c.object) continue;
        c.object->setWorldTransform(objectT * c.shapeLocal);
        if (!c.aabbDirty) queueBounds(c.object.get()); // a marked one is queued by flushAabbs
    }
}

// ---- bodies

BodyId PhysicsWorld::createBody(const BodyDesc& desc) {
    Impl& w = *impl_;
    if (!w.roomFor("a new body")) return kNoBody;
    const uint32_t slot = w.bodySlots.acquire();
    if (slot == Slots::kNoSlot) {
        Log::error("physics: createBody: the world holds " + std::to_string(Slots::kMaxSlots) + " bodies at most");
        return kNoBody;
    }
    ++w.objectsInWorld;
    if (slot >= w.bodies.size()) w.bodies.records.emplace_back();
    const BodyId id = w.bodySlots.idOf(slot);
    BodyRec& b = w.bodies[id];
    {
        // A fresh record that keeps the lists' storage.
        std::vector<ColliderId> colliders = std::move(b.colliders), solids = std::move(b.solids),
                                triggers = std::move(b.triggers);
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
    // The negated comparison also catches NaN. A positive mass below kMinMass is raised to it
    // without a message.
    if (!(desc.mass > 0.0f)) Log::error("physics: createBody: the mass must be positive; using 0.0001");
    b.mass = std::max(desc.mass > 0.0f ? desc.mass : kMinMass, kMinMass);
    b.kinematic = desc.kinematic;
    b.useGravity = desc.useGravity;
    b.linearDamping = desc.linearDamping;
    b.angularDamping = desc.angularDamping;
    b.user = desc.user;
    b.target = b.simPose = desc.pose;

    btRigidBody::btRigidBodyConstructionInfo info(b.kinematic ? 0.0f : b.mass, nullptr, &w.placeholder,
                                                  btVector3(0, 0, 0));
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
    // The colliders outlive the body. Each keeps its place by turning its pose from body space
    // into world space, and refreshLoose then gives an enabled one a static object if there is
    // room. The new epoch ends its recorded contacts without exit events.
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
    w.bodySlots.release(Slots::slotOf(id));
    --w.liveBodies;
}

bool PhysicsWorld::validBody(BodyId id) const { return impl_->bodySlots.find(id) != Slots::kNoSlot; }

// A kinematic body only gets a new target and travels there during the coming steps; a dynamic one
// is placed at once. teleportBody moves either kind without the travel.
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
    // The target and not simPose, so a caller reads back the pose it has set even before a step
    // has run. colliderWorldPose uses simPose, so the two can differ in the meantime.
    if (b->kinematic) return b->target;
    return toPose(w.bodyObjectTransform(*b));
}

void PhysicsWorld::setBodyKinematic(BodyId id, bool kinematic) {
    Impl& w = *impl_;
    BodyRec* b = w.body(id, "setBodyKinematic");
    if (!b || b->kinematic == kinematic) return;
    // Pending shapes come first because mass, inertia and com below depend on the current shape.
    // resolveVelocity then lets a kinematic body that turns dynamic carry on at the speed of its
    // last move. It starts from simPose, so a target not yet reached is dropped.
    w.rebuildDirtyShapes();
    w.resolveVelocity(*b);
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
    // applyMassAndFlags sets only the flag, so the gravity stored in the body is replaced here. A
    // kinematic body gets its gravity from addBodyToWorld when it turns dynamic.
    if (!b->kinematic) b->rb->setGravity(use ? w.world.getGravity() : btVector3(0, 0, 0));
}

bool PhysicsWorld::bodyUseGravity(BodyId id) const {
    BodyRec* b = impl_->body(id, "bodyUseGravity");
    return b && b->useGravity;
}

void PhysicsWorld::setBodyVelocity(BodyId id, const Vec3& v) {
    BodyRec* b = impl_->body(id, "setBodyVelocity");
    if (!b) return;
    // A pending velocity must be settled first; left pending, it would overwrite v at the next
    // read. This also fills in the angular part, which the call leaves as it is.
    impl_->resolveVelocity(*b);
    b->rb->setLinearVelocity(toBt(v));
}

Vec3 PhysicsWorld::bodyVelocity(BodyId id) const {
    BodyRec* b = impl_->body(id, "bodyVelocity");
    if (!b) return Vec3(0.0f);
    // The read may write: a pending velocity is worked out and stored here in spite of the const,
    // so two threads must not read the same body's velocity at once.
    impl_->resolveVelocity(*b);
    return toVec(b->rb->getLinearVelocity());
}

void PhysicsWorld::setBodyAngularVelocity(BodyId id, const Vec3& v) {
    BodyRec* b = impl_->body(id, "setBodyAngularVelocity");
    if (!b) return;
    impl_->resolveVelocity(*b);
    b->rb->setAngularVelocity(toBt(v));
}

Vec3 PhysicsWorld::bodyAngularVelocity(BodyId id) const {
    BodyRec* b = impl_->body(id, "bodyAngularVelocity");
    if (!b) return Vec3(0.0f);
    impl_->resolveVelocity(*b);
    return toVec(b->rb->getAngularVelocity());
}

void PhysicsWorld::setBodyUser(BodyId id, void* user) {
    BodyRec* b = impl_->body(id, "setBodyUser");
    if (b) b->user = user;
}

void* PhysicsWorld::bodyUser(BodyId id) const {
    BodyRec* b = impl_->body(id, "bodyUser");
    return b ? b->user : nullptr;
}
} // namespace eng
