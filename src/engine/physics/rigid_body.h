#pragma once
// Simulated bodies. A RigidBody takes the solid colliders on its object and on
// descendants without a RigidBody of their own as one compound shape, with
// its centre of mass at the object's origin. A dynamic body's transform is
// written by the simulation after every fixed step; setting it by hand
// teleports the body. A kinematic body follows its transform and pushes
// dynamic bodies aside. A dynamic body at rest sleeps until something touches
// or pushes it. Add with GameObject::addComponent.

#include <memory>

#include <glm/glm.hpp>

#include "engine/object.h"

class btRigidBody;

namespace engine {

class PhysicsWorld;
namespace physics_detail {
struct Access;
struct BodyNative;
struct ForceNative;
}  // namespace physics_detail

enum class ForceMode {
    Force,           // N, applied over the next fixed step
    Acceleration,    // m/s², over the next step, whatever the mass
    Impulse,         // N·s, at once
    VelocityChange,  // m/s, at once, whatever the mass
};

class RigidBody : public Component {
  public:
    RigidBody();
    ~RigidBody() override;

    float mass = 1.0f;  // kg, > 0 (smaller values are raised to 0.001)
    bool isKinematic = false;
    bool useGravity = true;
    float drag = 0.0f;          // 1/s: each step velocity *= 1 / (1 + drag * dt)
    float angularDrag = 0.05f;  // 1/s, the same for spin
    // False for a body that must never sleep, such as a vehicle driven by
    // its own forces from outside the engine's calls.
    bool canSleep = true;

    void setEnabled(bool on) override;

    glm::vec3 velocity() const;  // m/s, world axes
    void setVelocity(const glm::vec3& v);
    glm::vec3 angularVelocity() const;  // rad/s, world axes
    void setAngularVelocity(const glm::vec3& w);

    // Through the centre of mass. Ignored by kinematic bodies.
    void addForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);          // world axes
    void addRelativeForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);  // own axes

    // Took part in the last fixed step.
    bool inSimulation() const;

    // The Bullet body, the same one for the component's whole life; in the
    // world while the object is active and the component enabled. Actions
    // and constraints on it (a raycast vehicle) must be removed from the
    // world before the component is destroyed (in onDestroy). Its user
    // pointer belongs to the engine.
    btRigidBody* native() const;

  protected:
    bool followsTransform() const override { return true; }
    void transformChanged() override;

  private:
    friend struct physics_detail::Access;
    std::unique_ptr<physics_detail::BodyNative> native_;
};

// Pushes the RigidBody on the same object every fixed step while this is
// enabled and active.
class ConstantForce : public Component {
  public:
    ConstantForce();
    ~ConstantForce() override;
    void setEnabled(bool on) override;

    glm::vec3 force{0.0f};          // N, world axes
    glm::vec3 relativeForce{0.0f};  // N, the body's axes

  private:
    friend struct physics_detail::Access;
    std::unique_ptr<physics_detail::ForceNative> native_;
};

}  // namespace engine
