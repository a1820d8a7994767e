// The physics service, the facade, and the registration of the physics components (kept in this
// one file so that any use of a physics component links their registration in).
#include "eng/physics/Physics.h"

#include "eng/core/Engine.h"
#include "eng/core/Layers.h"
#include "eng/core/Log.h"
#include "eng/core/Reflection.h"
#include "eng/physics/Collider.h"
#include "eng/physics/PhysicsSystem.h"
#include "eng/physics/RigidBody.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

Pose worldPose(const Transform& t) { return {t.position(), t.rotation()}; }

// The pose of t in the frame of the body's object (scale left out: poses are rigid).
Pose poseIn(const Transform& body, const Transform& t) {
    // The conjugate is the inverse only for a unit quaternion, so the body's rotation must be
    // normalized. With an unturned body at (10, 0, 0), an object at (12, 0, 0) gets the place (2,
    // 0, 0).
    const Quat inv = glm::conjugate(body.rotation());
    return {inv * (t.position() - body.position()), glm::normalize(inv * t.rotation())};
}

// Sizes use the absolute scale, so a mirrored object keeps positive extents, while the center
// keeps the sign and moves to the mirrored side. With scale (-2, 1, 3), a center of (1, 0, 0)
// becomes (-2, 0, 0) and a sphere of radius 0.5 gets radius 1.5, from the largest axis. A capsule
// stands along y: its radius follows the larger of x and z, its height follows y.
ShapeDesc scaledShape(const ShapeDesc& s, const Vec3& scale) {
    const Vec3 a = glm::abs(scale);
    ShapeDesc out = s;
    out.center = s.center * scale;
    switch (s.type) {
    case ColliderShape::Box: out.size = s.size * a; break;
    case ColliderShape::Sphere: out.radius = s.radius * std::max({a.x, a.y, a.z}); break;
    case ColliderShape::Capsule:
        out.radius = s.radius * std::max(a.x, a.z);
        out.height = s.height * a.y;
        break;
    }
    return out;
}

// A child collider's place on its body that moved less than this (0.1 mm, about 0.05 degrees
// of turn as 1 - |cos(angle / 2)|) is the same place.
constexpr float kSamePlace = 1e-4f;
// Floats just under 1 lie about 6e-8 apart, so one rounding step in the dot product still counts
// as the same turn and two do not.
constexpr float kSameTurn = 1e-7f;

// Dropping the top bit keeps the group at zero or above as a signed number. Colliders on one
// object share its slot and so its group.
int32_t groupOf(const GameObject& o) { return static_cast<int32_t>(o.slot() & 0x7fffffffu); }

// One buffer serves every query and keeps its capacity between them, so the ids must be copied out
// before the next query.
std::vector<ColliderId>& queryIds() {
    static std::vector<ColliderId> ids;
    return ids;
}

} // namespace

// ---- the service ------------------------------------------------------------------------------

PhysicsSystem::PhysicsSystem() : PhysicsSystem(PhysicsWorld::Settings{}) {}

// Ties the service to the engine: frame() runs at the Physics point of the frame, and spares are
// set aside after a scene load or a deferred build.
PhysicsSystem::PhysicsSystem(const PhysicsWorld::Settings& settings) : world_(settings) {
    hook_ = Engine::get().addHook(FrameStep::Physics, [this] { frame(Engine::get().deltaTime()); });
    pending_.reserve(1024); // room for a busy step's contacts from the start
    targets_.reserve(32);
    sceneListener_ = Engine::get().addSceneListener([this](SceneEvent e) {
        if (e == SceneEvent::AfterLoad || e == SceneEvent::DeferredBuild) reserveForInactive();
    });
}

// Counts the colliders and bodies not registered yet and makes room for them ahead of time, so
// that switching on many objects at once does not have to grow these lists in the middle of play.
void PhysicsSystem::reserveForInactive() {
    std::vector<Collider*> all;
    Engine::get().findAll(all, true);
    PhysicsWorld::Spares s;
    for (Collider* c : all) {
        if (c->id_ >= 0) continue;
        ++s.objects;
        switch (c->localShape().type) {
        case ColliderShape::Box: ++s.boxes; break;
        case ColliderShape::Sphere: ++s.spheres; break;
        case ColliderShape::Capsule: // a capsule no longer than it is wide is made as a sphere
            ++s.capsules;
            ++s.spheres;
            break;
        }
    }
    std::vector<RigidBody*> bodies;
    Engine::get().findAll(bodies, true);
    for (RigidBody* b : bodies)
        if (b->id_ == kNoBody) ++s.bodies;
    world_.reserveSpares(s);
    colliders_.reserve(colliders_.size() + static_cast<size_t>(s.objects));
    bodies_.reserve(bodies_.size() + static_cast<size_t>(s.bodies));
    bodyByObject_.reserve(bodyByObject_.size() + static_cast<size_t>(s.bodies));
}

// The hook and the listener go first, since both call into this object. Resetting the ids then
// makes a later unregister or apply call for the component return at once.
PhysicsSystem::~PhysicsSystem() {
    hook_.disconnect();
    sceneListener_.disconnect();
    // Components that outlive the service (none should) must not call back into it.
    for (Collider* c : colliders_) {
        c->system_ = nullptr;
        c->id_ = -1;
        c->body_ = nullptr;
    }
    for (RigidBody* b : bodies_) {
        b->system_ = nullptr;
        b->id_ = kNoBody;
    }
}

PhysicsSystem& PhysicsSystem::get() { return Engine::get().ensureService<PhysicsSystem>(); }

// Binary search in bodyByObject_, which is sorted by object address. registerBody inserts at the
// lower bound to keep that order; appending instead would break the search.
RigidBody* PhysicsSystem::bodyOf(const GameObject* o) const {
    const auto at = std::lower_bound(bodyByObject_.begin(), bodyByObject_.end(), o,
                                     [](const auto& e, const GameObject* k) { return e.first < k; });
    return at != bodyByObject_.end() && at->first == o ? at->second : nullptr;
}

// Climbs from the collider's own object to the nearest body and notes each ancestor visited on the
// way. For a collider on C, under B, under A with the body on A, the chain is B, A. With the body
// on C itself it is empty, and with no body it runs up to the root.
RigidBody* PhysicsSystem::findOwner(const Collider& c, TransformChain& chain) const {
    chain.clear();
    const Transform* t = &c.transform();
    while (true) {
        if (RigidBody* b = bodyOf(&t->gameObject())) return b;
        t = t->parent();
        if (!t) return nullptr;
        chain.push_back(t);
    }
}

// Tells whether the climb made by findOwner would still pass the same parents, without searching
// for bodies again. Bodies that come or go are handled by registerBody and unregisterBody instead.
bool PhysicsSystem::chainHolds(const Collider& c) const {
    const Transform* t = &c.transform();
    for (size_t i = 0, n = c.chain_.size(); i < n; ++i) {
        const Transform* p = c.chain_[i];
        if (t->parent() != p) return false;
        t = p;
    }
    // With a body, changes above it do not matter. Without one the chain must still end at a root,
    // because a new parent on top could bring a body with it.
    return c.body_ ? true : t->parent() == nullptr;
}

void PhysicsSystem::registerCollider(Collider& c) {
    if (c.id_ >= 0) return;
    GameObject& o = c.gameObject();
    const Transform& t = o.transform();
    RigidBody* owner = findOwner(c, c.chain_);
    // The applied values record what the world was told. syncCollider compares the component with
    // them to find edits, so whatever is sent to the world must be noted here too.
    c.appliedLocal_ = c.localShape();
    c.appliedScale_ = t.lossyScale();
    c.appliedTrigger_ = c.isTrigger;
    c.appliedLayer_ = o.layer;
    ColliderDesc d;
    d.shape = scaledShape(c.appliedLocal_, c.appliedScale_);
    d.trigger = c.isTrigger;
    d.layer = o.layer;
    d.user = &c;
    d.group = groupOf(o);
    // With a body the pose is relative to it, without one it is in world space. Body and pose must
    // therefore be chosen together.
    d.body = owner ? owner->id_ : kNoBody;
    d.pose = owner ? poseIn(owner->transform(), t) : worldPose(t);
    c.id_ = world_.createCollider(d);
    if (c.id_ < 0) return;
    c.system_ = this;
    c.body_ = owner;
    // A fresh number for each registration lets current() tell this one from an earlier one of the
    // same component.
    c.registration_ = nextRegistration_++;
    c.seenVersion_ = t.version();
    c.listIndex_ = static_cast<int32_t>(colliders_.size());
    colliders_.push_back(&c);
}

void PhysicsSystem::unregisterCollider(Collider& c) {
    if (c.id_ < 0) return;
    world_.destroyCollider(c.id_);
    // Removal moves the last collider into the gap, so it costs the same at any list length but
    // changes the order. When c is itself the last, its index is written back unchanged here and
    // set to -1 below.
    Collider* last = colliders_.back();
    colliders_[c.listIndex_] = last;
    last->listIndex_ = c.listIndex_;
    colliders_.pop_back();
    c.id_ = -1;
    c.body_ = nullptr;
    c.listIndex_ = -1;
    c.chain_.clear();
}

// Finds the collider's body again after a body came or went or a parent changed.
void PhysicsSystem::reattach(Collider& c) {
    // A collider moved under an inactive parent leaves the world altogether, so callers must check
    // id_ again after this call.
    if (!c.gameObject().activeInHierarchy()) {
        unregisterCollider(c);
        return;
    }
    RigidBody* owner = findOwner(c, c.chain_);
    const Transform& t = c.transform();
    const Pose pose = owner ? poseIn(owner->transform(), t) : worldPose(t);
    // Only a change of owner needs the collider moved between bodies; under the same owner a new
    // place is enough.
    if (owner != c.body_) world_.setColliderBody(c.id_, owner ? owner->id_ : kNoBody, pose);
    else world_.setColliderPose(c.id_, pose);
    c.body_ = owner;
    c.seenVersion_ = t.version();
}

void PhysicsSystem::registerBody(RigidBody& b) {
    if (b.id_ != kNoBody) return;
    GameObject& o = b.gameObject();
    // One body per object. The second keeps kNoBody as its id, so the other methods here pass over
    // it.
    if (bodyOf(&o)) {
        Log::error("physics: " + o.path() + " has a second rigid body; only the first takes part");
        return;
    }
    const Transform& t = o.transform();
    BodyDesc d;
    d.mass = b.mass;
    d.kinematic = b.isKinematic;
    d.useGravity = b.useGravity;
    d.linearDamping = b.drag;
    d.angularDamping = b.angularDrag;
    d.pose = worldPose(t);
    d.velocity = b.startVelocity;
    d.user = &b;
    b.id_ = world_.createBody(d);
    if (b.id_ == kNoBody) return;
    b.system_ = this;
    b.appliedKinematic_ = b.isKinematic;
    b.appliedGravity_ = b.useGravity;
    b.appliedMass_ = b.mass;
    b.seenVersion_ = t.version();
    b.listIndex_ = static_cast<int32_t>(bodies_.size());
    bodies_.push_back(&b);
    // This entry must be in place before the colliders are reattached below, because findOwner
    // finds bodies through it.
    const auto at = std::lower_bound(bodyByObject_.begin(), bodyByObject_.end(), &o,
                                     [](const auto& e, const GameObject* k) { return e.first < k; });
    bodyByObject_.insert(at, {&o, &b});
    // Colliders below it that were static or belonged to a body higher up are its own now.
    scratch_.clear();
    // The search also reaches colliders under a nearer body of their own. They keep it, since
    // findOwner stops at the first body on the way up.
    o.getComponentsInChildren<Collider>(scratch_, true);
    for (Collider* c : scratch_)
        if (c->id_ >= 0 && c->system_ == this) reattach(*c);
}

void PhysicsSystem::unregisterBody(RigidBody& b) {
    if (b.id_ == kNoBody) return;
    {
        // The lookup entry goes first, so that the reattach calls below can no longer find this
        // body as an owner.
        const GameObject* o = &b.gameObject();
        const auto at = std::lower_bound(bodyByObject_.begin(), bodyByObject_.end(), o,
                                         [](const auto& e, const GameObject* k) { return e.first < k; });
        if (at != bodyByObject_.end() && at->first == o) bodyByObject_.erase(at);
    }
    RigidBody* last = bodies_.back();
    bodies_[b.listIndex_] = last;
    last->listIndex_ = b.listIndex_;
    bodies_.pop_back();
    if (Engine::get().tearingDown()) {
        // A scene unload: the body's colliders go in the same pass (a kept object is a whole
        // hierarchy, so none of them is kept), and they go with it instead of turning static
        // first (each would be put into the broadphase only to be taken out again).
        world_.destroyBodyWithColliders(b.id_);
        b.id_ = kNoBody;
        b.listIndex_ = -1;
        for (size_t i = 0; i < colliders_.size();) {
            Collider* c = colliders_[i];
            if (c->body_ != &b) {
                ++i;
                continue;
            }
            // The last collider fills slot i and has not been looked at yet, so i stays where it
            // is for the next round.
            colliders_[i] = colliders_.back();
            colliders_[i]->listIndex_ = static_cast<int>(i);
            colliders_.pop_back();
            // With its id cleared, the collider's own unregistering returns early and does not
            // destroy it in the world a second time.
            c->id_ = -1;
            c->body_ = nullptr;
            c->listIndex_ = -1;
            c->chain_.clear();
        }
        return;
    }
    // The world turns its colliders static where they are; then each finds its body again.
    world_.destroyBody(b.id_);
    b.id_ = kNoBody;
    b.listIndex_ = -1;
    // Gathered into a separate list first, because reattach may unregister a collider and so
    // reorder colliders_ during the walk.
    scratch_.clear();
    for (Collider* c : colliders_)
        if (c->body_ == &b) scratch_.push_back(c);
    for (Collider* c : scratch_) {
        // The world already holds the collider as static, and body_ has to say the same: reattach
        // compares it with the new owner to choose between a new body and a new pose.
        c->body_ = nullptr;
        reattach(*c);
    }
}

// Shape and scale are noted together, since the world gets one shape with the scale already worked
// in.
void PhysicsSystem::applyShape(Collider& c) {
    if (c.id_ < 0) return;
    c.appliedLocal_ = c.localShape();
    c.appliedScale_ = c.transform().lossyScale();
    world_.setColliderShape(c.id_, scaledShape(c.appliedLocal_, c.appliedScale_));
}

void PhysicsSystem::applyTrigger(Collider& c) {
    if (c.id_ < 0) return;
    c.appliedTrigger_ = c.isTrigger;
    world_.setColliderTrigger(c.id_, c.isTrigger);
}

// Each setter is called only when its value differs from the one last sent, so running this for
// every body at every step costs three comparisons when nothing changed.
void PhysicsSystem::applyBody(RigidBody& b) {
    if (b.id_ == kNoBody) return;
    if (b.isKinematic != b.appliedKinematic_) {
        world_.setBodyKinematic(b.id_, b.isKinematic);
        b.appliedKinematic_ = b.isKinematic;
    }
    if (b.useGravity != b.appliedGravity_) {
        world_.setBodyUseGravity(b.id_, b.useGravity);
        b.appliedGravity_ = b.useGravity;
    }
    if (b.mass != b.appliedMass_) {
        world_.setBodyMass(b.id_, b.mass);
        b.appliedMass_ = b.mass;
    }
}

// ---- the step -----------------------------------------------------------------------------

void PhysicsSystem::syncBody(RigidBody& b) {
    // Comes before the pose, so that a body just switched between kinematic and dynamic is moved
    // in its new mode.
    applyBody(b);
    const Transform& t = b.transform();
    const uint32_t v = t.version();
    // An unchanged version means nobody moved the object since writeBack or the last sync. A
    // changed one is a move from outside: a kinematic body is given the new pose, a dynamic one is
    // teleported.
    if (v == b.seenVersion_) return;
    b.seenVersion_ = v;
    if (b.isKinematic) world_.setBodyPose(b.id_, worldPose(t));
    else world_.teleportBody(b.id_, worldPose(t));
}

void PhysicsSystem::syncCollider(Collider& c) {
    if (!chainHolds(c)) reattach(c);
    // The reattach above may have unregistered the collider.
    if (c.id_ < 0) return;
    GameObject& o = c.gameObject();
    if (o.layer != c.appliedLayer_) {
        world_.setColliderLayer(c.id_, o.layer);
        c.appliedLayer_ = o.layer;
    }
    if (c.isTrigger != c.appliedTrigger_) applyTrigger(c);
    const Transform& t = o.transform();
    const uint32_t v = t.version();
    const bool moved = v != c.seenVersion_;
    // The shape is compared at every step, as its fields may be edited directly. The scale is
    // worked out only when the transform's version changed, which spares colliders that stay
    // still.
    if (!(c.localShape() == c.appliedLocal_) || (moved && t.lossyScale() != c.appliedScale_)) applyShape(c);
    if (!moved) return;
    c.seenVersion_ = v;
    if (!c.body_) {
        // A static collider has no body to carry it, so its world pose is sent after any move. A
        // collider on the body's own object needs neither branch, since its place on the body does
        // not change.
        world_.setColliderPose(c.id_, worldPose(t));
    } else if (&c.body_->gameObject() != &o) {
        // A child collider moves with its body: its place on the body, worked out from world
        // placements, only changes by rounding then (a few hundredths of a millimetre far out on
        // the track), and taking that for a move would rebuild the body's shape every step.
        const Pose rel = poseIn(c.body_->transform(), t);
        // Compared with the place the world holds, not with that of the last step, so slow drift
        // adds up and is applied once it passes the limit.
        const Pose& was = world_.colliderPose(c.id_);
        const Vec3 d = rel.position - was.position;
        // The absolute value is needed because q and -q are the same rotation.
        const float turn = 1.0f - std::fabs(glm::dot(rel.rotation, was.rotation));
        // Distances are compared squared: a shift of 0.05 mm gives 2.5e-9, under the limit of
        // 1e-8, and is left alone, while 1 mm gives 1e-6 and is applied.
        if (glm::dot(d, d) > kSamePlace * kSamePlace || turn > kSameTurn) world_.setColliderPose(c.id_, rel);
    }
}

void PhysicsSystem::writeBack() {
    for (RigidBody* b : bodies_) {
        // Kinematic bodies are driven by their transforms, so nothing is copied back for them. The
        // applied flag is tested because it is the mode the world has just stepped with.
        if (b->appliedKinematic_) continue;
        Transform& t = b->transform();
        const Pose p = world_.bodyPose(b->id_);
        t.setPosition(p.position);
        t.setRotation(p.rotation);
        // Read after both setters, which change the version. Without this the next syncBody would
        // take the simulation's own motion for an outside move and teleport the body.
        b->seenVersion_ = t.version();
    }
}

// An event counts only while both colliders are still in the registrations it was made for. One
// that was switched off and on again has a valid id but a new number, so its old events are
// dropped.
bool PhysicsSystem::current(const Pending& p) const {
    return p.a->id_ >= 0 && p.b->id_ >= 0 && p.a->registration_ == p.regA && p.b->registration_ == p.regB;
}

namespace {
uint8_t handlerFor(ContactType t) {
    switch (t) {
    case ContactType::TriggerEnter: return Component::TriggerEnterHandler;
    case ContactType::TriggerStay: return Component::TriggerStayHandler;
    case ContactType::TriggerExit: return Component::TriggerExitHandler;
    case ContactType::CollisionEnter: return Component::CollisionEnterHandler;
    case ContactType::CollisionStay: return Component::CollisionStayHandler;
    case ContactType::CollisionExit: return Component::CollisionExitHandler;
    }
    // Reached only for a value outside the enum; asking for all handlers then filters nothing out
    // that listens to any contact.
    return Component::AllContactHandlers;
}
} // namespace

void PhysicsSystem::deliverTo(GameObject& object, const Pending& p, Collider& other, const Collision* record) {
    if (!object.alive() || !object.activeInHierarchy()) return;
    // Only components whose class implements this moment are called (a crowd touching itself
    // makes many stays that nothing listens to).
    const uint8_t wanted = handlerFor(p.event.type);
    // A snapshot: callbacks may add components.
    targets_.clear();
    for (const auto& c : object.components())
        if (c->contactHandlers() & wanted) targets_.push_back(c.get());
    for (size_t i = 0; i < targets_.size(); ++i) {
        Component* c = targets_[i];
        // Tested before each call, since the previous callback may have removed either collider or
        // switched this object off. The rest of the targets are then skipped.
        if (!current(p) || !object.activeInHierarchy()) return;
        if (!c->alive() || !c->isActiveAndEnabled()) continue;
        switch (p.event.type) {
        case ContactType::TriggerEnter: c->onTriggerEnter(other); break;
        case ContactType::TriggerStay: c->onTriggerStay(other); break;
        case ContactType::TriggerExit: c->onTriggerExit(other); break;
        // The record is set for each event that is not a trigger event, so the collision cases may
        // dereference it; trigger events pass null.
        case ContactType::CollisionEnter: c->onCollisionEnter(*record); break;
        case ContactType::CollisionStay: c->onCollisionStay(*record); break;
        case ContactType::CollisionExit: c->onCollisionExit(*record); break;
        }
    }
}

// Tells one side of a contact about the other. The record names the other collider's body object
// when it has a body, and the collider's own object otherwise.
void PhysicsSystem::deliverSide(const Pending& p, Collider& self, Collider& other, bool sideA) {
    if (!current(p)) return;
    Collision record;
    const Collision* rec = nullptr;
    if (!p.event.isTrigger()) {
        record.collider = &other;
        record.rigidBody = other.body_;
        record.gameObject = other.body_ ? &other.body_->gameObject() : &other.gameObject();
        record.point = p.event.point;
        // Each side gets the vectors from its own point of view. For a stored normal (0, 1, 0) and
        // velocity (0, -3, 0), side A receives (0, 1, 0) and (0, 3, 0), side B receives (0, -1, 0)
        // and (0, -3, 0).
        record.normal = sideA ? p.event.normal : -p.event.normal;
        record.relativeVelocity = sideA ? -p.event.relativeVelocity : p.event.relativeVelocity;
        rec = &record;
    }
    GameObject& own = self.gameObject();
    GameObject* bodyObject = self.body_ ? &self.body_->gameObject() : nullptr;
    deliverTo(own, p, other, rec);
    // The body's object hears about contacts of its child colliders too. The second test keeps an
    // object that holds both from being called twice, and the last one covers callbacks that ended
    // the contact.
    if (bodyObject && bodyObject != &own && current(p)) deliverTo(*bodyObject, p, other, rec);
}

// The union of the moments handled on the collider's object and on its body's object, the same two
// that deliverSide calls. It is cached until the engine's component generation or the collider's
// body changes, so a crowd's contacts do not walk the component lists each time.
uint8_t PhysicsSystem::listens(Collider& c) {
    const uint64_t generation = Engine::get().componentGeneration();
    if (c.listensAt_ != generation || c.listensBody_ != c.body_) {
        uint8_t m = 0;
        for (const auto& comp : c.gameObject().components()) m |= comp->contactHandlers();
        if (c.body_ && &c.body_->gameObject() != &c.gameObject())
            for (const auto& comp : c.body_->gameObject().components()) m |= comp->contactHandlers();
        c.listens_ = m;
        c.listensAt_ = generation;
        c.listensBody_ = c.body_;
    }
    return c.listens_;
}

// Works in two passes: events are first copied out with their registration numbers, then
// delivered. Callbacks may change the world, and they must not do so while its event list is being
// walked.
void PhysicsSystem::deliver() {
    pending_.clear();
    for (const ContactEvent& e : world_.events()) {
        auto* a = static_cast<Collider*>(e.userA);
        auto* b = static_cast<Collider*>(e.userB);
        // Nothing on either side handles this moment (a crowd's many stays): nobody to call.
        const uint8_t wanted = handlerFor(e.type);
        if (!((listens(*a) | listens(*b)) & wanted)) continue;
        pending_.push_back({e, a, b, a->registration_, b->registration_});
    }
    for (size_t i = 0; i < pending_.size(); ++i) {
        // A copy, so the event stays whole whatever a callback causes to happen to pending_. Side
        // A is told before side B.
        const Pending p = pending_[i];
        deliverSide(p, *p.a, *p.b, true);
        deliverSide(p, *p.b, *p.a, false);
    }
}

// Follows the engine's settings, then runs as many fixed steps as are due. When advance returns 0,
// transforms are neither read nor written and no contacts are delivered in that frame.
void PhysicsSystem::frame(float dt) {
    const float fixed = Engine::get().fixedDeltaTime();
    if (fixed > 0.0f && fixed != world_.fixedStep()) world_.setFixedStep(fixed);
    // The layer table is copied again only when its version changes. The inner loop starts at a
    // because a pair of layers is set once: (2, 5) is visited, (5, 2) is not.
    if (layerTable_ != Layers::collisionVersion()) {
        // The project's table of which layers meet (the content's "ignoreCollisions").
        layerTable_ = Layers::collisionVersion();
        for (int a = 0; a < Layers::kCount; ++a)
            for (int b = a; b < Layers::kCount; ++b) world_.setLayersCollide(a, b, Layers::collide(a, b));
    }
    const int32_t n = world_.advance(dt);
    for (int32_t i = 0; i < n; ++i) {
        // Bodies are synced before colliders, so the world has the bodies' new poses before the
        // colliders on them are placed. Both loops read the size anew each round, since syncing
        // may shorten the collider list.
        for (size_t k = 0; k < bodies_.size(); ++k) syncBody(*bodies_[k]);
        for (size_t k = 0; k < colliders_.size(); ++k) syncCollider(*colliders_[k]);
        world_.stepOnce();
        // Must come before deliver, so that callbacks see the transforms of the step that made the
        // contacts. What they change is picked up by the syncs of the next step.
        writeBack();
        deliver();
    }
}

// ---- the facade ---------------------------------------------------------------------------

void Physics::overlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation, uint32_t layerMask,
                         std::vector<Collider*>& out) {
    out.clear();
    PhysicsWorld& w = world();
    std::vector<ColliderId>& ids = queryIds();
    w.overlapBox(center, halfExtents, rotation, layerMask, ids);
    // The user pointer is the Collider that registerCollider stored in the description, so the
    // cast gets back the same type.
    for (ColliderId id : ids) out.push_back(static_cast<Collider*>(w.colliderUser(id)));
}

// Allocates a new vector on each call; code that queries often can pass its own vector to the
// other overload and keep its capacity.
std::vector<Collider*> Physics::overlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation,
                                           uint32_t layerMask) {
    std::vector<Collider*> out;
    overlapBox(center, halfExtents, rotation, layerMask, out);
    return out;
}

bool Physics::checkSphere(const Vec3& center, float radius, uint32_t layerMask) {
    return world().checkSphere(center, radius, layerMask);
}

int32_t Physics::nameToLayer(const std::string& name) { return Layers::nameToLayer(name); }

// Layers 3 and 5 give 0x28 (8 + 32). An unknown name is logged and adds no bit, so the known names
// still count.
uint32_t Physics::getMask(std::initializer_list<const char*> names) {
    uint32_t mask = 0;
    for (const char* n : names) {
        const int layer = Layers::nameToLayer(n);
        if (layer < 0) Log::error(std::string("physics: getMask: no layer is named \"") + n + "\"");
        else mask |= 1u << layer;
    }
    return mask;
}

Vec3 Physics::gravity() { return world().gravity(); }
void Physics::setGravity(const Vec3& g) { world().setGravity(g); }
// The facade keeps no world of its own: its queries and the gravity calls all reach the service's
// world through here.
PhysicsWorld& Physics::world() { return PhysicsSystem::get().world(); }

// For a collider with a body this is the body's transform, not the child collider's, because
// deliverSide sets gameObject that way.
Transform& Collision::transform() const { return gameObject->transform(); }

} // namespace eng

// ---- scene file registration --------------------------------------------------------------

using eng::BoxCollider;
using eng::CapsuleCollider;
using eng::Collider;
using eng::RigidBody;
using eng::SphereCollider;

// The quoted names are the keys used in scene files, so renaming one affects saved content while
// renaming the member does not. The key "velocity" fills startVelocity, which registerBody hands
// over when the body is made.
RS_COMPONENT(RigidBody) {
    t.field("mass", &RigidBody::mass);
    t.field("isKinematic", &RigidBody::isKinematic);
    t.field("useGravity", &RigidBody::useGravity);
    t.field("drag", &RigidBody::drag);
    t.field("angularDrag", &RigidBody::angularDrag);
    t.field("velocity", &RigidBody::startVelocity);
}

RS_COMPONENT(Collider) {
    t.field("isTrigger", &Collider::isTrigger);
    t.field("center", &Collider::center);
}

// The base is given by its registered name, which must match the Collider registration above;
// isTrigger and center come from there.
RS_COMPONENT(BoxCollider) {
    t.base("Collider");
    t.field("size", &BoxCollider::size);
}

RS_COMPONENT(SphereCollider) {
    t.base("Collider");
    t.field("radius", &SphereCollider::radius);
}

// Radius and height are stored before scaling; scaledShape applies the object's scale when the
// shape is sent to the world.
RS_COMPONENT(CapsuleCollider) {
    t.base("Collider");
    t.field("radius", &CapsuleCollider::radius);
    t.field("height", &CapsuleCollider::height);
}
