#pragma once
// Collider components. A collider takes part in physics while it is enabled on an active object.
// It belongs to the nearest rigid body on its object or an ancestor (and moves with it), or it is
// static and follows its object's transform. Its layer is its object's layer. The object's world
// scale scales it (boxes per axis; spheres by the largest axis; capsules by the largest of x and
// z for the radius and by y for the height).
//
// The fields are the scene file's values. Change them at run time through the setters (applied at
// once); a field written directly is picked up before the next physics step.
#include "eng/core/Component.h"
#include "eng/core/Math.h"
#include "eng/physics/PhysicsWorld.h"

#include <vector>

namespace eng {

class RigidBody;
class PhysicsSystem;

// Transforms from an object up a hierarchy, the usual few kept inline (no heap).
class TransformChain {
public:
    void clear() {
        n_ = 0;
        more_.clear();
    }
    void push_back(const Transform* t) {
        if (n_ < kInline) inline_[n_++] = t;
        else more_.push_back(t);
    }
    size_t size() const { return n_ + more_.size(); }
    const Transform* operator[](size_t i) const { return i < kInline ? inline_[i] : more_[i - kInline]; }

private:
    static constexpr size_t kInline = 8;
    const Transform* inline_[kInline] = {};
    size_t n_ = 0;
    std::vector<const Transform*> more_;
};

class Collider : public Component {
public:
    bool isTrigger = false;
    Vec3 center{0.0f};

    void setTrigger(bool trigger);
    void setCenter(const Vec3& c);
    // The rigid body it belongs to, nullptr when static or not in the physics world.
    RigidBody* attachedRigidBody() const { return body_; }
    // Taking part in physics now (enabled on an active object).
    bool inWorld() const { return id_ >= 0; }

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    ~Collider() override;

    // The shape in the object's frame, before scaling.
    virtual ShapeDesc localShape() const = 0;

protected:
    // Re-applies the shape at once after a setter changed it.
    void shapeChanged();

private:
    friend class PhysicsSystem;
    PhysicsSystem* system_ = nullptr;
    ColliderId id_ = -1;
    RigidBody* body_ = nullptr;
    int32_t listIndex_ = -1;
    uint32_t registration_ = 0; // changes each time it joins the world
    // Parents from this object up to the body's object (or to the root when static), to notice
    // a change of parent. The usual few are kept inline, so an object switched on during the run
    // does not go to the heap for them.
    TransformChain chain_;
    uint32_t seenVersion_ = 0;
    ShapeDesc appliedLocal_;
    Vec3 appliedScale_{1.0f};
    bool appliedTrigger_ = false;
    int32_t appliedLayer_ = 0;
    // The contact moments handled by a component of this collider's object or its body's
    // object (a union: a component that went away may still count), with what it was worked
    // out for.
    uint8_t listens_ = 0;
    uint64_t listensAt_ = 0;
    const RigidBody* listensBody_ = nullptr;
};

class BoxCollider : public Collider {
public:
    Vec3 size{1.0f, 1.0f, 1.0f};
    void setSize(const Vec3& s);
    ShapeDesc localShape() const override;
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    void setRadius(float r);
    ShapeDesc localShape() const override;
};

// Axis along the object's Y.
class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f; // end to end, caps included
    void setRadius(float r);
    void setHeight(float h);
    ShapeDesc localShape() const override;
};

// A solid contact as one side sees it; valid during the call that receives it.
struct Collision {
    Collider* collider = nullptr; // the other collider
    GameObject* gameObject = nullptr; // the other collider's body's object, or its own object when static
    RigidBody* rigidBody = nullptr; // the other collider's body, if any
    Vec3 point{0.0f}; // deepest contact point, world
    Vec3 normal{0.0f}; // from the other side towards this one
    Vec3 relativeVelocity{0.0f}; // the other side's velocity minus this side's, at the point
    Transform& transform() const; // gameObject's transform
};

} // namespace eng
