#pragma once
// What a driven vehicle shows and sounds like beyond its body, read from
// its VehicleController every frame:
//   - brake lights ("BrakeLights") while the brake is held, headlights
//     ("Headlights") while the scene is dark;
//   - the nitro's flame ("ExhaustFlame") while the nitro burns;
//   - suspension struts ("Strut0" …) stretched to their wheel's hub;
//   - dust from the rear wheels on the ground at speed, sparks when the
//     body scrapes (springs bottomed out, or on its side or roof);
//   - skid marks behind the rear wheels while they slide or lock;
//   - a thump when the car lands after a jump;
//   - the engine (pitch follows speed and gear through the mixer), tyre
//     squeal on a slide and wind at speed, as sources on the vehicle.
// Child objects it does not find are skipped; sources and effects it needs
// are made on first use.

#include <array>
#include <vector>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/render.h"
#include "kit/vehicle_controller.h"

namespace kit {

class VehicleEffects : public engine::Behaviour {
    STUNT_BEHAVIOUR(VehicleEffects)

    static constexpr int kSkidMarks = 48;             // segments kept, oldest reused
    static constexpr float kSlideSpeed = 2.5f;        // m/s sideways at a wheel: a slide
    static constexpr float kAirborneSeconds = 0.35f;  // in the air this long: a landing thumps
    static constexpr float kDustSpeed = 15.0f;        // km/h
    // The engine is silent until it is started. Its start sound cranks for
    // about 0.7 s, catches and settles into the idle by 1.8 s: the hum comes
    // in over that settling rather than at full level beside the catch.
    static constexpr float kHumFromSeconds = 0.7f;  // after the start
    static constexpr float kHumRiseSeconds = 1.1f;

    // Set by the scene from the mode: the lamps are lit in the dark.
    bool headlights = false;

    // Clips: the scene gives them (names decide how they sound).
    engine::ClipPtr engineClip, squealClip, windClip, thumpClip;
    float engineVolume = 0.3f;
    float squealVolume = 0.35f;
    float windVolume = 0.25f;

    // Read-outs, for the HUD, the tests and the dump.
    float slide = 0.0f;  // 0..1 how hard the rear tyres slide
    bool braking = false;
    bool scraping = false;
    int landings = 0;       // thumps played
    int skidMarksLaid = 0;  // segments ever laid

    void start() override;
    void update() override;
    void onDisable() override;

  private:
    VehicleController* vehicle();
    engine::ComponentLink<VehicleController> vehicle_;
    engine::ComponentLink<engine::RigidBody> body_;
    void ensure();
    void lamps(VehicleController& v);
    void struts(VehicleController& v);
    void ground(VehicleController& v, float dt);
    void sounds(VehicleController& v, float dt);
    void layMark(int wheel, const glm::vec3& from, const glm::vec3& to, const glm::vec3& up);

    bool made_ = false;
    std::array<engine::Ref<engine::GameObject>, 4> struts_{};
    std::array<glm::vec3, 4> strutTop_{};
    std::array<float, 4> strutRadius_{};
    engine::Ref<engine::GameObject> brake_, head_;
    engine::Ref<engine::ParticleSystem> flame_, sparks_;
    std::array<engine::Ref<engine::ParticleSystem>, 2> dust_{};
    engine::Ref<engine::AudioSource> engine_, squeal_, wind_, thump_;
    std::vector<engine::Ref<engine::GameObject>> marks_;
    std::array<bool, 2> marking_{};
    std::array<glm::vec3, 2> lastMark_{};
    int nextMark_ = 0;
    float airborne_ = 0.0f;
    float runningFor_ = 0.0f;  // seconds since the engine was started
};

}  // namespace kit
