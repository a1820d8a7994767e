/*
 * Ties a collider's lifetime and property changes to the physics system. Enabling registers it,
 * while disabling, destruction and the destructor unregister it if it still holds a system
 * pointer. Setters store the new value first and then notify the system, which is handed only the
 * collider itself.
 */
#include "eng/physics/Collider.h"

#include "eng/physics/PhysicsSystem.h"

namespace eng {

void Collider::onEnable() { PhysicsSystem::get().registerCollider(*this); }

void Collider::onDisable() {
    if (system_) system_->unregisterCollider(*this);
}

// A scene unload destroys without disabling.
void Collider::onDestroy() {
    if (system_) system_->unregisterCollider(*this);
}

Collider::~Collider() {
    if (system_) system_->unregisterCollider(*this);
}

void Collider::setTrigger(bool trigger) {
    isTrigger = trigger;
    if (system_) system_->applyTrigger(*this);
}

void Collider::setCenter(const Vec3& c) {
    center = c;
    shapeChanged();
}

// Shared end of the size, radius, height and center setters. Without a system the new value is
// just stored, ready for localShape() to report later.
void Collider::shapeChanged() {
    if (system_) system_->applyShape(*this);
}

void BoxCollider::setSize(const Vec3& s) {
    size = s;
    shapeChanged();
}

ShapeDesc BoxCollider::localShape() const {
    ShapeDesc s;
    s.type = ColliderShape::Box;
    s.size = size;
    s.center = center;
    return s;
}

void SphereCollider::setRadius(float r) {
    radius = r;
    shapeChanged();
}

ShapeDesc SphereCollider::localShape() const {
    ShapeDesc s;
    s.type = ColliderShape::Sphere;
    s.radius = radius;
    s.center = center;
    return s;
}

void CapsuleCollider::setRadius(float r) {
    radius = r;
    shapeChanged();
}

void CapsuleCollider::setHeight(float h) {
    height = h;
    shapeChanged();
}

ShapeDesc CapsuleCollider::localShape() const {
    ShapeDesc s;
    s.type = ColliderShape::Capsule;
    s.radius = radius;
    s.height = height;
    s.center = center;
    return s;
}

} // namespace eng
