#pragma once
// The trigger handling on the player's vehicle. It sits on the vehicle's root
// object, beside the vehicle's RigidBody and its ConstantForce, and turns the
// tags of the trigger volumes the vehicle drives into game events: outcome
// requests for the gameplay controller, nitro pick-ups, boost zones,
// slow-motion stunts, gravity flights, the finish crowd, doors and the
// tutorial overlay. A volume needs nothing but its tag.
//
// Tags are compared exactly and in the order they are declared below; the
// first match decides. Every entry starts a new run of its sequence, beside
// any earlier run still waiting; all runs end when the vehicle's object is
// deactivated or destroyed. `once` and `turn` are listed in the class table
// for the scenario runner and tests to read.

#include <string_view>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/reflect.h"
#include "engine/sequence.h"

namespace engine {
class Collider;
}

class FinishLineHandler : public engine::Behaviour {
    STUNT_BEHAVIOUR(FinishLineHandler)

    static constexpr std::string_view kLevelcompleteTag = "Levelcomplete";  // finish line
    static constexpr std::string_view kLevelFailTag = "LevelFail";          // fail volume
    static constexpr std::string_view kNosPickUpTag = "NosPickUp";          // nitro pick-up
    static constexpr std::string_view kBoostTag = "boost";                  // full nitro inside
    static constexpr std::string_view kStuntTag = "Stunt";                  // slow-motion jump
    static constexpr std::string_view kGravityTag = "Gravity";  // flight, then completion
    static constexpr std::string_view kFinishTriggerTag = "FinishTrigger";  // the crowd
    static constexpr std::string_view kDoorTag = "door";  // child of the door it opens
    static constexpr std::string_view kColorChangeTag = "ColorChange";
    static constexpr std::string_view kTutorialTag = "tutorial";  // shows the overlay once

    static constexpr double kCompleteDelay = 6.0;    // s real time, finish line to request
    static constexpr double kFailDelay = 1.0;        // s game time, fail volume to request
    static constexpr double kGravityFlight = 4.0;    // s real time without gravity
    static constexpr double kGravityLanding = 3.0;   // s real time, then the request
    static constexpr double kStuntSlowMotion = 1.2;  // s real time at kStuntTimeScale
    static constexpr float kStuntTimeScale = 0.6f;
    static constexpr float kStuntRampRate = 0.5f;  // time scale gained per real second
    static constexpr double kCrowdTurn = 1.0;      // s real time `turn` stays true
    static constexpr float kCrowdVolume = 0.07f;
    static constexpr const char* kGravityLine = "gravity+++++++++";

    // Scene: the camera object shown during a gravity flight.
    engine::Ref<engine::GameObject> endCamera;

    // Engine callbacks: `other` is the volume's collider.
    void onTriggerEnter(engine::Collider& other) override;
    void onTriggerExit(engine::Collider& other) override;

  private:
    // The timed sequences the enter handler starts.
    engine::Sequence LevelCompleteHandler();  // controls off, cinematic view, completion 6 s later
    engine::Sequence LevelFailHandler();      // failure 1 s of game time later
    engine::Sequence GravityHandler();        // 4 s weightless flight, 3 s, completion
    engine::Sequence StuntEffect();           // 1.2 s slow motion, then a ramp back to 1
    engine::Sequence delay();                 // the crowd; `turn` true for 1 s

    void collectNitro(engine::GameObject& pickUp);
    void openDoor(engine::GameObject& volume);
    void showTutorial(engine::GameObject& volume);
    void setCameraMode(int mode) const;

    bool once = false;  // a "ColorChange" volume has been entered
    bool turn = false;  // the finish crowd's second is running
};
