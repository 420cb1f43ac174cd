#include "game/track/distructable.h"

#include "engine/log.h"
#include "engine/physics/colliders.h"
#include "engine/physics/rigid_body.h"
#include "kit/vehicle_controller.h"

void Distructable::describe(engine::ClassBuilder<Distructable>&) {}

void Distructable::onEnable() {
    const engine::GameObject& self = gameObject();
    parts.assign(self.childCount(), engine::Ref<engine::RigidBody>());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        engine::GameObject* piece = self.child(i);
        parts[i] = piece->getComponent<engine::RigidBody>();
        if (!parts[i])
            engine::logger().warning("Distructable on " + self.name + ": piece " + piece->name +
                                     " has no RigidBody and stays where it is");
    }
}

void Distructable::onTriggerEnter(engine::Collider& other) {
    if (!other.gameObject().getComponent<kit::VehicleController>())
        return;
    // A decorative child without a body of its own (or a piece destroyed
    // since) has nothing to free; skip it rather than stop breaking.
    for (const engine::Ref<engine::RigidBody>& part : parts)
        if (engine::RigidBody* body = part.get())
            body->isKinematic = false;
}
