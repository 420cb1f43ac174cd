#pragma once
// A breakable object: a parent whose direct children are its pieces, each
// with a RigidBody held kinematic until the object breaks. Its trigger
// collider sits on the parent; a vehicle driving into it frees every piece
// in the same physics step.

#include <vector>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/reflect.h"

namespace engine {
class Collider;
class RigidBody;
}  // namespace engine

class Distructable : public engine::Behaviour {
    STUNT_BEHAVIOUR(Distructable)

    // One entry per direct child, in child order: that child's RigidBody,
    // empty for a child without one. Rebuilt whenever the behaviour is enabled.
    std::vector<engine::Ref<engine::RigidBody>> parts;

    void onEnable() override;
    // Breaks when `other`'s own object carries the kit's VehicleController;
    // loose pieces, pick-ups and volumes change nothing.
    void onTriggerEnter(engine::Collider& other) override;
};
