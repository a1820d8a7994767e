#pragma once
// The engine service behind the physics components (engine code only; game code uses Physics.h
// and the components). It owns the world, keeps the components registered while they are enabled
// on active objects, and runs the frame's physics phase:
//   for every fixed step due: transforms into the world, one step, dynamic bodies back into their
//   transforms, then the step's contacts to the components of both objects.
#include "eng/core/CallbackList.h"
#include "eng/physics/PhysicsWorld.h"

#include <vector>

namespace eng {

class Collider;
class TransformChain;
class Component;
class GameObject;
class RigidBody;
class Transform;
struct Collision;

class PhysicsSystem {
public:
    PhysicsSystem();
    explicit PhysicsSystem(const PhysicsWorld::Settings& settings);
    ~PhysicsSystem();
    PhysicsSystem(const PhysicsSystem&) = delete;
    PhysicsSystem& operator=(const PhysicsSystem&) = delete;

    // The running engine's system, made on first use.
    static PhysicsSystem& get();

    PhysicsWorld& world() { return world_; }

    void registerCollider(Collider& c);
    void unregisterCollider(Collider& c);
    void registerBody(RigidBody& b);
    void unregisterBody(RigidBody& b);
    // After a setter changed a registered component.
    void applyShape(Collider& c);
    void applyTrigger(Collider& c);
    void applyBody(RigidBody& b);

    // The physics phase of one frame.
    void frame(float dt);

    size_t colliderCount() const { return colliders_.size(); }
    // Library objects made ahead for the colliders and bodies of the scene's switched-off
    // objects, so that switching them on during play allocates nothing. Done after every load
    // and lazy build; objects made at run time draw on the same store, so code that makes many
    // (a crowd copied in) calls it again afterwards.
    void reserveForInactive();
    size_t bodyCount() const { return bodies_.size(); }

private:
    struct Pending {
        ContactEvent event;
        Collider* a;
        Collider* b;
        uint32_t regA, regB;
    };

    RigidBody* findOwner(const Collider& c, TransformChain& chain) const;
    bool chainHolds(const Collider& c) const;
    void reattach(Collider& c);
    void syncBody(RigidBody& b);
    void syncCollider(Collider& c);
    void writeBack();
    void deliver();
    uint8_t listens(Collider& c);
    bool current(const Pending& p) const;
    void deliverSide(const Pending& p, Collider& self, Collider& other, bool sideA);
    void deliverTo(GameObject& object, const Pending& p, Collider& other, const Collision* record);

    PhysicsWorld world_;
    std::vector<Collider*> colliders_;
    std::vector<RigidBody*> bodies_;
    // Bodies by their object, sorted by address: looked up by binary search, and changing it
    // never allocates once it has held as many bodies (pooled objects come and go).
    std::vector<std::pair<const GameObject*, RigidBody*>> bodyByObject_;
    RigidBody* bodyOf(const GameObject* o) const;
    uint32_t nextRegistration_ = 1;
    Connection hook_;
    Connection sceneListener_;
    uint32_t layerTable_ = 0; // the version of the project's table of meeting layers applied
    std::vector<Pending> pending_;
    std::vector<Component*> targets_;
    std::vector<Collider*> scratch_;
};

} // namespace eng
