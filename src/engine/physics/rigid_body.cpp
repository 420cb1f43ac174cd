/*
 * Bridges the components' setters and the Bullet objects they own. Velocity and force calls act on
 * the Bullet body at once, while enabling and transform changes are only reported to the world, if
 * the component is linked to one. Constructors enlist the component and destructors withdraw it,
 * so both run with the native data still in place.
 */
#include "engine/physics/rigid_body.h"

#include <algorithm>

#include "engine/physics/physics_internal.h"

namespace engine {

using physics_detail::toBt;
using physics_detail::toGlm;

RigidBody::RigidBody() : native_(std::make_unique<physics_detail::BodyNative>()) {
    auto& n = *native_;
    // The compound comes first because the body keeps only a raw pointer to it; the null motion
    // state means Bullet gets and returns poses through the body itself.
    n.compound = std::make_unique<btCompoundShape>();
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, n.compound.get(),
                                                  btVector3(0.1f, 0.1f, 0.1f));
    info.m_linearSleepingThreshold = physics_detail::kSleepSpeed;
    info.m_angularSleepingThreshold = physics_detail::kSleepSpin;
    n.body = std::make_unique<btRigidBody>(info);
    physics_detail::enlist(*this);
}

void RigidBody::setEnabled(bool on) {
    Component::setEnabled(on);
    if (PhysicsWorld* w = native_->link.world)
        physics_detail::Access::impl(*w).markDirty(*this);
}

void RigidBody::transformChanged() {
    if (PhysicsWorld* w = native_->link.world)
        physics_detail::Access::impl(*w).noteMoved(*this);
}

RigidBody::~RigidBody() {
    physics_detail::withdraw(*this);
}

glm::vec3 RigidBody::velocity() const {
    return toGlm(native_->body->getLinearVelocity());
}

void RigidBody::setVelocity(const glm::vec3& v) {
    native_->body->setLinearVelocity(toBt(v));
    // A sleeping body is not integrated, so without this the new velocity would have no effect;
    // true forces the wake-up and restarts the sleep timer.
    native_->body->activate(true);
}

glm::vec3 RigidBody::angularVelocity() const {
    return toGlm(native_->body->getAngularVelocity());
}

void RigidBody::setAngularVelocity(const glm::vec3& w) {
    native_->body->setAngularVelocity(toBt(w));
    native_->body->activate(true);
}

void RigidBody::addForce(const glm::vec3& force, ForceMode mode) {
    if (isKinematic)
        return;
    btRigidBody& b = *native_->body;
    // The floor keeps the impulse division finite when mass is zero or negative.
    const float m = std::max(mass, physics_detail::kMinMass);
    b.activate(true);
    // Bullet divides accumulated force by the mass it is given before each
    // step; the instant modes change velocity here with the mass as set now.
    switch (mode) {
        case ForceMode::Force:
            b.applyCentralForce(toBt(force));
            break;
        case ForceMode::Acceleration:
            // Multiplying cancels Bullet's later division: at mass 2, a value of 10 becomes 20 N
            // and still yields 10 m/s², where Force would yield 5.
            b.applyCentralForce(toBt(force * m));
            break;
        case ForceMode::Impulse:
            // Adds to the current velocity, so several impulses before one step accumulate; 10 N·s
            // at mass 2 adds 5 m/s.
            b.setLinearVelocity(b.getLinearVelocity() + toBt(force / m));
            break;
        case ForceMode::VelocityChange:
            b.setLinearVelocity(b.getLinearVelocity() + toBt(force));
            break;
    }
}

void RigidBody::addRelativeForce(const glm::vec3& force, ForceMode mode) {
    // The rotation is read now, so a later turn before the step does not redirect the force.
    addForce(transform().rotation() * force, mode);
}

bool RigidBody::inSimulation() const {
    return native_->inWorld;
}

btRigidBody* RigidBody::native() const {
    return native_->body.get();
}

ConstantForce::ConstantForce() : native_(std::make_unique<physics_detail::ForceNative>()) {
    physics_detail::enlist(*this);
}

ConstantForce::~ConstantForce() {
    physics_detail::withdraw(*this);
}

void ConstantForce::setEnabled(bool on) {
    Component::setEnabled(on);
    if (PhysicsWorld* w = native_->link.world)
        physics_detail::Access::impl(*w).markDirty(*this);
}

}  // namespace engine
