/*
 * Sets up the simulation world and drives it in fixed steps. Frame time enters through advance,
 * which gathers it and turns it into a number of steps due; step runs them all at once, while
 * stepOnce lets the caller run them singly. Each run of runStep applies postponed layer and shape
 * changes, moves kinematic bodies, lets the library simulate or only detect collisions, and then
 * collects contacts into the shared event list.
 */
#include "engine/physics/PhysicsWorldImpl.h"

#include "engine/physics/GridBroadphase.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace eng {

using namespace phys;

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

void PhysicsWorld::Impl::reportBadId(const char* kind, int32_t id, const Slots& slots, const char* what) {
    Log::error(std::string("physics: ") + what + ": no " + kind + " with id " + std::to_string(id) + " (the id " +
               slots.whyNot(id) + ")");
}

std::unique_ptr<btBroadphaseInterface> phys::makeBroadphase(const PhysicsWorld::Settings& s) {
    // Library defaults override the broadphase chosen in the settings.
    if (s.libraryDefaults) return std::make_unique<btDbvtBroadphase>();
    if (s.broadphase == PhysicsWorld::Settings::Broadphase::Grid) return std::make_unique<GridBroadphase>(s.gridCell);
    // The null makes the sweep create its own pair cache, and true turns off its extra tree for
    // ray casts.
    return std::make_unique<bt32BitAxisSweep3>(toBt(s.worldMin), toBt(s.worldMax), static_cast<unsigned>(s.maxObjects),
                                               nullptr, true);
}

PhysicsWorld::Impl::Impl(const Settings& s) : settings(s) {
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
    // Unless library defaults are asked for, the library refreshes bounds of active objects only;
    // the rest rely on flushAabbs.
    world.setForceUpdateAllAabbs(settings.libraryDefaults);
    world.setGravity(toBt(settings.gravity));
}

PhysicsWorld::Impl::~Impl() {
    // The records are declared after the world and so are destroyed before it. Objects still
    // registered would leave it holding dangling pointers.
    for (auto& c : colliders)
        if (c.object) world.removeCollisionObject(c.object.get());
    for (auto& b : bodies)
        if (b.rb && b.rb->getBroadphaseHandle()) world.removeRigidBody(b.rb.get());
}

// After a change of which layers meet: every collider's contacts end silently and every
// object goes into the broadphase again, so its pairs are decided by the new table.
void PhysicsWorld::Impl::applyLayerRows() {
    layerRowsChanged = false;
    for (int32_t i = 0; i < static_cast<int32_t>(colliders.size()); ++i) {
        ColliderRec& c = colliders[i];
        if (!c.used) continue;
        bumpEpoch(c);
        if (c.object) refreshLoose(colliderSlots.idOf(static_cast<uint32_t>(i)));
    }
    // Bodies go back into the broadphase through a shape rebuild, so runStep must call
    // rebuildDirtyShapes after this. A body without solids has only its placeholder, which pairs
    // with nothing.
    for (int32_t i = 0; i < static_cast<int32_t>(bodies.size()); ++i)
        if (bodies[i].used && !bodies[i].solids.empty()) markShapeDirty(bodySlots.idOf(static_cast<uint32_t>(i)));
}

void PhysicsWorld::Impl::runStep() {
    const float h = settings.fixedStep;
    if (layerRowsChanged) applyLayerRows();
    rebuildDirtyShapes();
    // One pass over the bodies: kinematic ones moved (their triggers' bounds queued on the way,
    // while the objects are at hand) and every body's velocities before the step kept for the
    // contacts' relative velocity (nothing below changes them before the library steps).
    for (int32_t i = 0; i < static_cast<int32_t>(bodies.size()); ++i) {
        BodyRec& b = bodies[i];
        if (!b.used) continue;
        if (b.kinematic) moveKinematic(bodySlots.idOf(static_cast<uint32_t>(i)), b, h);
        b.preLinear = b.rb->getLinearVelocity();
        b.preAngular = b.rb->getAngularVelocity();
        b.preOrigin = b.rb->getWorldTransform().getOrigin();
    }
    flushAabbs();
    // With nothing to simulate only the contacts are needed: skip the solver and its loops.
    if (dynamicBodies > 0 || settings.libraryDefaults) world.stepSimulation(h, 0, h);
    else world.performDiscreteCollisionDetection();
    ++steps;
    ++doneInFrame;
    // stepOnce may be called with nothing due; the step still runs and the count stays at zero.
    if (due > 0) --due;
    if (dynamicBodies > 0)
        for (BodyRec& b : bodies)
            if (b.used && !b.kinematic && !b.triggers.empty()) moveTriggers(b, bodyObjectTransform(b));
    dynamicAabbsStale = true;
    collectContacts();
}

// ---------------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : PhysicsWorld(Settings{}) {}

PhysicsWorld::PhysicsWorld(const Settings& settings) : impl_(std::make_unique<Impl>(settings)) {
    // The negated test also catches NaN. The correction goes to the world's own copy of the
    // settings, before advance can divide by it.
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

// ---- stepping

int32_t PhysicsWorld::advance(float dt) {
    Impl& w = *impl_;
    if (!(dt >= 0.0f)) {
        Log::error("physics: advance: the frame time must be zero or positive, got " + std::to_string(dt));
        dt = 0.0f;
    }
    const double h = w.settings.fixedStep;
    w.accumulator += std::min(dt, w.settings.maxFrameTime);
    // The small allowance keeps rounding from delaying a step: with h = 0.02, a sum of 0.0199995
    // counts as one step. The remainder would then be slightly negative, hence the clamp to zero
    // below.
    const int32_t n = static_cast<int32_t>(std::floor((w.accumulator + 1e-6) / h));
    w.accumulator = std::max(0.0, w.accumulator - n * h);
    // Steps that fit in the longest frame, at least one. For 0.1 and 0.02 the float quotient is
    // just over 5, and without the subtraction it would round up to 6.
    const int32_t cap = std::max(1, static_cast<int32_t>(std::ceil(w.settings.maxFrameTime / h - 1e-6)));
    // Steps left over from earlier frames count too, and the excess is dropped: 3 waiting plus 4
    // new with a cap of 5 gives 5.
    w.due = std::min(w.due + n, cap);
    w.planned = w.due;
    w.doneInFrame = 0;
    return w.due;
}

int32_t PhysicsWorld::stepsDue() const { return impl_->due; }

void PhysicsWorld::stepOnce() {
    // Cleared on each call, so the caller must read a step's events before asking for the next
    // step.
    impl_->events.clear();
    impl_->runStep();
}

int32_t PhysicsWorld::step(float dt) {
    Impl& w = *impl_;
    const int32_t n = advance(dt);
    // Cleared once for the whole batch, not per step; a frame with no step due leaves the list
    // empty.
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
    // Time already gathered and steps already due are kept; those steps will run with the new
    // length.
    impl_->settings.fixedStep = seconds;
}

int64_t PhysicsWorld::stepCount() const { return impl_->steps; }

void PhysicsWorld::setGravity(const Vec3& g) {
    Impl& w = *impl_;
    // Stored here as well because gravity() answers from the settings, not from the library.
    w.settings.gravity = g;
    w.world.setGravity(toBt(g));
}

Vec3 PhysicsWorld::gravity() const { return impl_->settings.gravity; }

int32_t PhysicsWorld::bodyCount() const { return impl_->liveBodies; }
int32_t PhysicsWorld::colliderCount() const { return impl_->liveColliders; }
} // namespace eng
