/*
 * Creates, changes and destroys colliders and decides where each one lives in the world. An
 * enabled solid on a body is part of that body's shape; enabled triggers and colliders without a
 * body have a collision object of their own, which refreshLoose makes or removes. Setters that
 * affect contacts change the record first and then call restate, which updates the body's lists,
 * marks the body for a rebuild and refreshes the object. A Bullet shape may be recycled only when
 * neither a body nor an object still uses it, and this sets the order of steps in the setters and
 * destroyers.
 */
#include "engine/physics/PhysicsWorldImpl.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace eng {

using namespace phys;

// Sizes may be negative or zero: the absolute value is taken and raised to kMinExtent. Each index
// of spareShapes holds one shape type, box 0, sphere 1 and capsule 2, and reserveSpares fills them
// the same way. An unknown type gives null.
std::unique_ptr<btCollisionShape> PhysicsWorld::Impl::newShape(const ShapeDesc& s) {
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
        // The height includes both round ends, while Bullet's does not. Height 2 with radius 0.5
        // leaves a cylinder of 1; height 1 leaves 0 and the shape becomes a plain sphere.
        const float cyl = std::max(0.0f, std::fabs(s.height) - 2.0f * r);
        if (cyl <= 0.0f) return rebuilt<btSphereShape>(spareShapes[1], r);
        return rebuilt<btCapsuleShape>(spareShapes[2], r, cyl);
    }
    }
    return nullptr;
}

btTransform PhysicsWorld::Impl::looseWorldTransform(const ColliderRec& c) const {
    if (c.body == kNoBody) return c.shapeLocal;
    return bodyObjectTransform(bodies[c.body]) * c.shapeLocal;
}

// Puts the collider's own collision object in the world or takes it out, re-inserting it
// when it stays (so that the broadphase decides its pairs again).
void PhysicsWorld::Impl::refreshLoose(ColliderId id) {
    ColliderRec& c = colliders[id];
    if (c.object) {
        world.removeCollisionObject(c.object.get());
        recycle(std::move(c.object));
        --objectsInWorld;
    }
    // The insertion below sets fresh bounds, so a pending refresh is dropped; flushAabbs skips an
    // id whose flag is clear.
    c.aabbDirty = false;
    // An enabled solid on a body gets no object, since the body's shape holds it. If there is no
    // room, the collider stays valid but is absent from the world.
    const bool wanted = c.enabled && (c.body == kNoBody || c.trigger);
    if (!wanted || !roomFor("collider", id)) return;
    ++objectsInWorld;
    c.object = rebuilt<btCollisionObject>(spareObjects);
    c.object->setCollisionShape(c.btShape.get());
    // The pair filter and the contact code find the record through these two indices, so they are
    // set before the object joins the world. Shape and transform must be there too, since the
    // library computes the first bounds from them.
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
    // Its bounds as the world sees them from the start (the sorted broadphase keeps them for
    // queries only from a proxy's first update).
    world.updateSingleAabb(c.object.get());
}

// The shape's centre is given in the collider's own frame and turns with it: a pose at (1, 0, 0)
// turned 90 degrees about z with centre (1, 0, 0) puts the shape at (1, 1, 0). It must run after a
// change of pose or shape, before a rebuild or refreshLoose.
void PhysicsWorld::Impl::updateShapeLocal(ColliderRec& c) {
    c.shapeLocal = toBt(c.pose) * btTransform(btQuaternion::getIdentity(), toBt(c.shape.center));
}

// ---- colliders

ColliderId PhysicsWorld::createCollider(const ColliderDesc& desc) {
    Impl& w = *impl_;
    if (desc.body != kNoBody && !w.body(desc.body, "createCollider")) return -1;
    const uint32_t slot = w.colliderSlots.acquire();
    if (slot == Slots::kNoSlot) {
        Log::error("physics: createCollider: the world holds " + std::to_string(Slots::kMaxSlots) +
                   " colliders at most");
        return -1;
    }
    if (slot >= w.colliders.size()) w.colliders.records.emplace_back();
    const ColliderId id = w.colliderSlots.idOf(slot);
    ColliderRec& c = w.colliders[id];
    c = ColliderRec{};
    c.used = true;
    c.serial = w.nextSerial++;
    w.bumpEpoch(c);
    static_cast<ColliderDesc&>(c) = desc;
    if (desc.layer < 0 || desc.layer >= kLayerCount) {
        Log::error("physics: createCollider: layer " + std::to_string(desc.layer) + " is outside 0..31; using 0");
        c.layer = 0;
    }
    c.btShape = w.newShape(c.shape);
    w.updateShapeLocal(c);
    if (c.body != kNoBody) {
        auto& list = w.bodies[c.body].colliders;
        list.insert(
            std::upper_bound(list.begin(), list.end(), id,
                             [&](ColliderId x, ColliderId y) { return w.colliders[x].serial < w.colliders[y].serial; }),
            id);
        // A solid only marks the body, so several colliders added in a row can share one rebuild.
        // A trigger does not touch the body's shape and needs none.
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
// Takes the collider out of its body's lists, and out of the body's shape if it is in there, so
// that callers may recycle its Bullet shape afterwards. It leaves c.object to the callers.
void detachFromBody(PhysicsWorld::Impl& w, ColliderId id) {
    ColliderRec& c = w.colliders[id];
    if (c.body == kNoBody) return;
    BodyRec& b = w.bodies[c.body];
    // This list comes first, since rebuildShape fills solids from it and would otherwise put the
    // collider back.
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
    // The body must let go of the shape, and the world of the object, before either is recycled.
    // Clearing used and serial makes pairValid fail, so the contacts end without exit events.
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
    w.colliderSlots.release(Slots::slotOf(id));
    --w.liveColliders;
}

void PhysicsWorld::destroyBodyWithColliders(BodyId id) {
    Impl& w = *impl_;
    BodyRec* b = w.body(id, "destroyBodyWithColliders");
    if (!b) return;
    // With the body's lists emptied, destroyBody finds no colliders to set loose. Clearing each
    // collider's body makes detachFromBody return at once.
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

// Returns the live list, in serial order and with disabled colliders included. Attaching,
// detaching or destroying a collider of this body changes it, so copy it before doing that in a
// loop.
const std::vector<ColliderId>& PhysicsWorld::collidersOf(BodyId id) const {
    static const std::vector<ColliderId> none;
    const Impl& w = *impl_;
    if (w.bodySlots.find(id) == Slots::kNoSlot) return none;
    return w.bodies[id].colliders;
}

bool PhysicsWorld::validCollider(ColliderId id) const { return impl_->colliderSlots.find(id) != Slots::kNoSlot; }

namespace {
// After a change that ends the collider's contacts and may change where it lives.
void restate(PhysicsWorld::Impl& w, ColliderId id, bool shapeChanged) {
    ColliderRec& c = w.colliders[id];
    // A new epoch makes the recorded contacts stale, so touching again counts as an enter. A mere
    // change of shape keeps the epoch, and the contact goes on as a stay.
    if (!shapeChanged) w.bumpEpoch(c);
    if (c.body != kNoBody) {
        BodyRec& b = w.bodies[c.body];
        // b.solids shows what the last rebuild put in the body, not what the flags say now. A
        // solid that leaves needs a rebuild just as one that joins.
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
    // Equal rows mean that the same layers are met. The table is symmetric, so a row that holds
    // the old layer's bit holds the new one's as well, and the old bit in the proxy still gives
    // the same answer.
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
    // Both rows change together, which keeps the table symmetric; the pair filter tests one
    // direction only and depends on it. For layers 1 and 3, row 1 gets bit 3 and row 3 bit 1.
    // Objects already in the world are not updated here: layerRowsChanged records that the rows
    // differ.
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
    // Recycled only now, because a spare can be rebuilt into another shape, which must not happen
    // while a body or collision object still points at it.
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
    // A solid waits for the next rebuild, while a collider's own object moves now. The epoch
    // stays, so contacts that go on remain stays. A disabled collider has neither and only stores
    // the pose.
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
    // The new body is checked before the collider leaves the old one, so an invalid id changes
    // nothing. Staying on the same body is only a change of pose and keeps the contacts.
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
        // Inserted by serial, not at the end: with serials 4 and 9 in the list, serial 6 goes
        // between them. The solid that lends the body its friction thus does not depend on when
        // each was attached.
        auto& list = w.bodies[bodyId].colliders;
        list.insert(
            std::upper_bound(list.begin(), list.end(), id,
                             [&](ColliderId x, ColliderId y) { return w.colliders[x].serial < w.colliders[y].serial; }),
            id);
    }
    restate(w, id, false);
}

BodyId PhysicsWorld::colliderBody(ColliderId id) const {
    ColliderRec* c = impl_->collider(id, "colliderBody");
    return c ? c->body : kNoBody;
}

// Uses the pose the simulation has reached, not the target of a kinematic body, and leaves out the
// shape's centre.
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

void PhysicsWorld::reserveSpares(const Spares& want) {
    Impl& w = *impl_;
    // Fills a store up to n and never shrinks it: 4 spares with n = 10 add 6. The shape sizes
    // below do not matter, since newShape passes the real ones to rebuilt.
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
} // namespace eng
