/*
 * Builds small physics scenes in an engine owned by each test and records what its triggers
 * report. Helpers create objects with colliders and bodies, then a test advances time through
 * whole frames or bare physics steps. Handlers append to one shared journal, so its order is the
 * order in which events were delivered across all logged objects.
 */
#pragma once
// A running engine with helpers to build physics scenes, and a behaviour that
// journals trigger events.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/physics/physics.h"

namespace physicstest {

using Journal = std::vector<std::string>;
// Shorter than the 0.02 s physics step, so some frames run no step: 60 frames at normal time scale
// give 50.
constexpr double kFrame = 1.0 / 60.0;

// Writes "label:enter:other" / "label:exit:other"; optional hooks run after.
class TriggerLog : public engine::Behaviour {
    STUNT_BEHAVIOUR(TriggerLog)

    TriggerLog(Journal& journal, std::string label) : journal_(journal), label_(std::move(label)) {}

    void onTriggerEnter(engine::Collider& other) override {
        // Names the object holding the touching collider, so a compound body's child shows up as
        // itself, not as the body. Written before the hook, which may destroy or switch off that
        // object.
        journal_.push_back(label_ + ":enter:" + other.gameObject().name);
        if (onEnter)
            onEnter(other);
    }
    void onTriggerExit(engine::Collider& other) override {
        journal_.push_back(label_ + ":exit:" + other.gameObject().name);
        if (onExit)
            onExit(other);
    }

    std::function<void(engine::Collider&)> onEnter;
    std::function<void(engine::Collider&)> onExit;

  private:
    Journal& journal_;
    std::string label_;
};

// Inline because several test sources include this header; otherwise the linker would see
// duplicate definitions.
inline void TriggerLog::describe(engine::ClassBuilder<TriggerLog>&) {}

class PhysicsTest : public ::testing::Test {
  protected:
    engine::PhysicsWorld& world() { return eng.physics(); }

    engine::GameObject& object(const std::string& name, const glm::vec3& position,
                               engine::GameObject* parent = nullptr) {
        engine::GameObject& o = eng.createObject(name, parent);
        o.transform.setLocalPosition(position);
        return o;
    }

    // Static because no rigid body is added.
    engine::BoxCollider& staticBox(const std::string& name, const glm::vec3& position,
                                   const glm::vec3& size, bool trigger = false) {
        auto& c = object(name, position).addComponent<engine::BoxCollider>(size);
        c.setTrigger(trigger);
        return c;
    }

    // A dynamic body with one collider on the same object.
    template <class Shape, class... Args>
    engine::RigidBody& body(const std::string& name, const glm::vec3& position, Args&&... args) {
        engine::GameObject& o = object(name, position);
        o.addComponent<Shape>(std::forward<Args>(args)...);
        return o.addComponent<engine::RigidBody>();
    }

    TriggerLog& log(engine::GameObject& o, const std::string& label) {
        return o.addComponent<TriggerLog>(journal, label);
    }

    void run(double seconds) {
        // Rounds, since a quotient just under a whole number would lose a frame if truncated; 0.5
        // s gives 30.
        const int frames = static_cast<int>(std::lround(seconds / kFrame));
        for (int i = 0; i < frames; ++i)
            eng.frame(kFrame);
    }

    // Fixed steps straight on the world, as the frame would run them.
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            world().step(eng.time().fixedDeltaTime);
            world().dispatchTriggers();
        }
    }

    // A body counts once however many child colliders it has.
    int collisionObjects() { return world().native().getNumCollisionObjects(); }

    Journal journal;  // outlives the engine, whose teardown may still report
    engine::Engine eng;
};

}  // namespace physicstest
