/*
 * Passes a body's settings and velocities on to the physics system while it is registered there,
 * and otherwise works on its own fields. Setters store the value before calling applyBody, so the
 * system can read it from the body. An id_ other than kNoBody must come with a set system_, which
 * the velocity methods dereference unchecked.
 */
#include "eng/physics/RigidBody.h"

#include "eng/physics/PhysicsSystem.h"

namespace eng {

void RigidBody::onEnable() { PhysicsSystem::get().registerBody(*this); }

void RigidBody::onDisable() {
    if (system_) system_->unregisterBody(*this);
}

// A scene unload destroys without disabling.
void RigidBody::onDestroy() {
    if (system_) system_->unregisterBody(*this);
}

RigidBody::~RigidBody() {
    if (system_) system_->unregisterBody(*this);
}

void RigidBody::setKinematic(bool kinematic) {
    isKinematic = kinematic;
    if (system_) system_->applyBody(*this);
}

void RigidBody::setMass(float m) {
    mass = m;
    if (system_) system_->applyBody(*this);
}

void RigidBody::setUseGravity(bool use) {
    useGravity = use;
    if (system_) system_->applyBody(*this);
}

Vec3 RigidBody::velocity() const {
    if (id_ == kNoBody) return startVelocity;
    return system_->world().bodyVelocity(id_);
}

void RigidBody::setVelocity(const Vec3& v) {
    if (id_ == kNoBody) {
        startVelocity = v;
        return;
    }
    system_->world().setBodyVelocity(id_, v);
}

Vec3 RigidBody::angularVelocity() const {
    if (id_ == kNoBody) return Vec3(0.0f);
    return system_->world().bodyAngularVelocity(id_) * kRad2Deg;
}

void RigidBody::setAngularVelocity(const Vec3& degreesPerSecond) {
    // Degrees become radians here: 180 is passed on as about 3.14.
    if (id_ != kNoBody) system_->world().setBodyAngularVelocity(id_, degreesPerSecond * kDeg2Rad);
}

} // namespace eng
