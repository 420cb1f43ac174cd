#pragma once
// A running engine with flat ground and helpers to put kit vehicles on it.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/physics/physics.h"
#include "kit/extensions.h"
#include "kit/vehicle_controller.h"

namespace kittest {

constexpr double kFrame = 1.0 / 60.0;

inline float headingOf(const engine::Transform& t) {
    const glm::vec3 f = t.forward();
    return glm::degrees(std::atan2(f.x, f.z));
}

class KitTest : public ::testing::Test {
  protected:
    // A 1.2 t road car with the kit's default tuning.
    static kit::VehicleSpec carSpec() {
        kit::VehicleSpec s;
        s.mass = 1200.0f;
        return s;
    }

    // The hooks are process-wide; no test leaves its own behind.
    void TearDown() override { kit::extensions() = {}; }

    void run(double seconds) {
        const int frames = static_cast<int>(std::lround(seconds / kFrame));
        for (int i = 0; i < frames; ++i)
            eng.frame(kFrame);
    }

    // A static box whose top face is at y = 0.
    engine::GameObject& ground(const glm::vec3& size = {300, 1, 800},
                               const glm::vec3& centreXZ = {0, 0, 300}) {
        auto& g = eng.createObject("Ground");
        g.transform.setLocalPosition({centreXZ.x, -size.y * 0.5f, centreXZ.z});
        g.addComponent<engine::BoxCollider>(size);
        return g;
    }

    // The vehicle as a scene builds one: a body with a chassis box above its
    // origin and the controller. On its wheels at `position` (y = 0: on the
    // ground, suspension extended).
    kit::VehicleController& car(const std::string& name, const glm::vec3& position,
                                float heading = 0.0f, const kit::VehicleSpec& spec = carSpec()) {
        auto& o = eng.createObject(name);
        o.transform.setLocalPosition(position + glm::vec3(0, spec.restHeight(), 0));
        o.transform.setLocalRotation(glm::angleAxis(glm::radians(heading), glm::vec3(0, 1, 0)));
        auto& chassis = o.addComponent<engine::BoxCollider>(glm::vec3(1.8f, 0.5f, 4.0f));
        chassis.setCenter({0, 0.25f, 0});
        o.addComponent<engine::RigidBody>();
        auto& v = o.addComponent<kit::VehicleController>();
        v.spec = spec;
        return v;
    }

    engine::RigidBody& body(kit::VehicleController& v) {
        return *v.gameObject().getComponent<engine::RigidBody>();
    }

    engine::Engine eng;
};

}  // namespace kittest
