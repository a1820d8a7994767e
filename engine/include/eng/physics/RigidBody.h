#pragma once
// A rigid body component: the colliders on its object and its descendants (up to the next body
// below it) move with it. Kinematic bodies follow their object's transform and push what they move
// into; dynamic bodies are moved by the simulation, which writes the object's world position and
// rotation after each step (setting the transform of a dynamic body from outside makes it jump).
// It takes part while enabled on an active object.
//
// The fields are the scene file's values. Change them at run time through the setters (applied at
// once); a field written directly is picked up before the next physics step.
#include "eng/core/Component.h"
#include "eng/core/Math.h"
#include "eng/physics/PhysicsWorld.h"

namespace eng {

class PhysicsSystem;

class RigidBody : public Component {
public:
    float mass = 1.0f;
    bool isKinematic = false;
    bool useGravity = true;
    float drag = 0.0f; // linear damping
    float angularDrag = 0.05f; // angular damping
    Vec3 startVelocity{0.0f}; // scene field "velocity": the velocity it starts with

    // Turning a kinematic body dynamic keeps the velocity of its last motion.
    void setKinematic(bool kinematic);
    void setMass(float m);
    void setUseGravity(bool use);
    // World units per second. Away from the world (inactive) these read and set startVelocity.
    Vec3 velocity() const;
    void setVelocity(const Vec3& v);
    // Degrees per second about the world axes.
    Vec3 angularVelocity() const;
    void setAngularVelocity(const Vec3& degreesPerSecond);
    bool inWorld() const { return id_ != kNoBody; }

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    ~RigidBody() override;

private:
    friend class PhysicsSystem;
    PhysicsSystem* system_ = nullptr;
    BodyId id_ = kNoBody;
    int32_t listIndex_ = -1;
    uint32_t seenVersion_ = 0;
    bool appliedKinematic_ = false;
    bool appliedGravity_ = true;
    float appliedMass_ = 1.0f;
};

} // namespace eng
