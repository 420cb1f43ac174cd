#pragma once
// The scene's Bullet world. The engine owns one (Engine::physics()) and runs
// it as its physics hook: each fixed tick calls step(dt), then the
// behaviours' fixedUpdate, then dispatchTriggers().
//
// step(dt), in this order:
//   1. the scene into Bullet: bodies and colliders whose object became active
//      and enabled join, those inactive, disabled or pending destruction
//      leave; kinematic bodies and static colliders take their transforms,
//      and a dynamic body whose transform was set by hand is teleported;
//   2. exactly one Bullet step of dt;
//   3. dynamic bodies' poses written back into their transforms;
//   4. the set of overlapping trigger pairs collected.
//
// Trigger pairs: two colliders, at least one a trigger, at least one with a
// dynamic or kinematic RigidBody, not both on the same body. dispatchTriggers
// compares the set with the previous step's and calls onTriggerEnter(other)
// for new pairs and onTriggerExit(other) for ended ones, once per pair, on
// every enabled behaviour of each collider's object and of its RigidBody's
// object. A pair whose collider is destroyed, deactivated, disabled or leaves
// the simulation ends without an exit event. Handlers may deactivate or
// destroy objects, toggle colliders and change tags: events whose colliders
// are no longer live are skipped.
//
// Between changes a step reads only what takes part: colliders and bodies of
// inactive objects are out of the world and not looked at, and a collider is
// placed again only when it hears (from Transform's setters, its own) that a
// transform on its way to the root or one of its settings changed, so a
// static collider that stays put costs nothing per step. Resting dynamic bodies sleep; moving a
// static collider, a hand-set velocity, force or pose wakes them. Kinematic bodies that stand still
// sleep too, and a trigger that has not moved is not tested again against a sleeping body: their
// overlap stands as last found.
//
// Bullet objects belong to their components and leave the world with them,
// so a scene unload leaves only the persistent objects' bodies behind.
// Queries (raycast, overlaps) see the world as of the last step.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/engine.h"
#include "engine/physics/colliders.h"
#include "engine/physics/rigid_body.h"

class btDiscreteDynamicsWorld;

namespace engine {

struct RaycastHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;         // from the origin, m
    Collider* collider = nullptr;  // valid until the end of the frame
};

struct TriggerPair {
    Collider* a = nullptr;
    Collider* b = nullptr;
};

class PhysicsWorld : public PhysicsHook {
  public:
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void step(float dt) override;      // one fixed step, usually 0.02 s
    void dispatchTriggers() override;  // enter/exit for the last step

    glm::vec3 gravity() const;  // m/s², default (0, -9.81, 0)
    void setGravity(const glm::vec3& g);

    // Closest solid hit along `direction` (need not be unit) within
    // `maxDistance` m; triggers only when asked.
    std::optional<RaycastHit> raycast(const glm::vec3& origin, const glm::vec3& direction,
                                      float maxDistance, bool hitTriggers = false) const;

    // Trigger pairs overlapping after the last step, for debugging.
    std::vector<TriggerPair> overlaps() const;

    std::uint64_t stepCount() const;  // steps run since the engine started

    // The engine's notices: activation, parent or destruction changed at or
    // below `root`; a component was added. Only what they name is re-read
    // at the next step, so colliders of inactive objects cost nothing.
    void hierarchyChanged(GameObject& root);
    void componentAdded(Component& c);

    // For the vehicle kit (raycast vehicles are its actions). Collision
    // objects added here by others are left alone.
    btDiscreteDynamicsWorld& native();

    struct Impl;  // internal, in physics_internal.h

  private:
    friend struct physics_detail::Access;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
