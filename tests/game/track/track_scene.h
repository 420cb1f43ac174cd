#pragma once
// The gameplay scene with a drivable track: the player's vehicle (bus 0)
// rigged as on a real level (RigidBody, box collider, ConstantForce for the
// gravity flight, FinishLineHandler), a ground slab, and tagged trigger
// volumes placed on demand. The vehicle reaches a volume by a teleport and
// one physics step, so the enter and exit handlers run from the real
// trigger dispatch.

#include <string>

#include <gtest/gtest.h>
#include <glm/glm.hpp>

#include "engine/physics/colliders.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "game/gameplay/gameplay_scene.h"
#include "game/track/finish_line_handler.h"

namespace gametest {

class TrackTest : public GameplayTest {
  protected:
    static constexpr double kIntro = 7.2;                 // s real time until the controls appear
    static constexpr float kLift = 4.0f;                  // N of the gravity flight's push, upwards
    static constexpr glm::vec3 kHome{10.0f, 0.5f, 0.0f};  // free ground, clear of every volume

    // Loads level 1 with one vehicle and lets the intro finish.
    void loadTrack() {
        opt.levels = 2;
        opt.vehicles = 1;
        opt.extra = [this](engine::Engine& e) { rigTrack(e); };
        setLevel(1);
        load();
        runFor(kIntro);
        ASSERT_TRUE(scene.controls->activeSelf()) << "intro did not finish";
        car().transform.setPosition(kHome);
        step();
        engine::logger().clear();
    }

    engine::GameObject& car() const { return *scene.buses.at(0); }
    FinishLineHandler& handler() const { return *car().getComponent<FinishLineHandler>(); }
    engine::RigidBody& body() const { return *car().getComponent<engine::RigidBody>(); }
    engine::ConstantForce& push() const { return *car().getComponent<engine::ConstantForce>(); }
    engine::BoxCollider& carCollider() const { return *car().getComponent<engine::BoxCollider>(); }
    kit::CameraRig& rig() const { return *scene.camera->getComponent<kit::CameraRig>(); }

    // A static trigger box with `tag`, standing on the ground at x, under
    // `parent` when given.
    engine::GameObject& volume(const std::string& tag, float x,
                               engine::GameObject* parent = nullptr) {
        engine::GameObject& v = eng().createObject("Volume_" + tag + "_" + std::to_string(x));
        v.tag = tag;
        v.transform.setLocalPosition({x, 2.0f, 0.0f});
        auto& box = v.addComponent<engine::BoxCollider>(glm::vec3(6.0f, 4.0f, 6.0f));
        box.setTrigger(true);
        if (parent)
            eng().setParent(v, parent);
        return v;
    }

    // Runs frames until at least one physics step (and its trigger dispatch) ran.
    void step() {
        const std::uint64_t before = eng().physics().stepCount();
        for (int i = 0; i < 10 && eng().physics().stepCount() == before; ++i)
            eng().frame(kFrame);
        ASSERT_GT(eng().physics().stepCount(), before) << "no physics step ran";
    }

    void teleport(const glm::vec3& to) {
        car().transform.setPosition(to);
        body().setVelocity(glm::vec3(0.0f));
    }
    // Into the volume standing at `v`'s position.
    void driveInto(const engine::GameObject& v) {
        const glm::vec3 p = v.transform.position();
        teleport({p.x, 0.5f, p.z});
        step();
    }
    void driveHome() {
        teleport(kHome);
        step();
    }

    // A private field of the handler, through its class table.
    bool handlerFlag(const char* field) {
        bool v = false;
        engine::valueAs(handler().classInfo().field(field)->get(handler()), v);
        return v;
    }

  private:
    void rigTrack(engine::Engine& e) {
        engine::GameObject& ground = e.createObject("Ground");
        ground.transform.setLocalPosition({0.0f, -0.5f, 0.0f});
        ground.addComponent<engine::BoxCollider>(glm::vec3(1000.0f, 1.0f, 1000.0f));

        engine::GameObject& bus = *scene.buses.at(0);
        bus.addComponent<engine::BoxCollider>(glm::vec3(2.0f, 1.0f, 4.0f));
        auto& rb = bus.addComponent<engine::RigidBody>();
        rb.mass = 1.0f;
        auto& cf = bus.addComponent<engine::ConstantForce>();
        cf.force = {0.0f, kLift, 0.0f};
        cf.setEnabled(false);
        auto& h = bus.addComponent<FinishLineHandler>();
        endCamera = node(e, "EndCamera", false);
        h.endCamera = endCamera;
    }

  protected:
    Ref<GameObject> endCamera;
};

}  // namespace gametest
