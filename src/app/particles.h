#pragma once
// Particles for the engine's particle systems, simulated on the CPU in game
// time: snowfall and rain fill a box around the camera wherever the system
// sits; nitro flames and smoke stream backwards from their object while it
// plays; an unlock burst throws confetti once each time it is played.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/engine.h"

namespace app {

// One quad for the GPU. Streaks (rain) stand along world up, the rest face
// the camera.
struct ParticleSprite {
    glm::vec4 positionSize{0.0f};  // xyz world, w = width in metres
    glm::vec4 colour{1.0f};
    float stretch = 1.0f;  // height / width; above 1 = a world-up streak
};

class ParticleWorld {
  public:
    // `quality` 0..2 scales the weather density. Systems that are gone or
    // inactive lose their particles.
    void update(const engine::Engine& engine, glm::vec3 cameraPosition, float dt, int quality);

    const std::vector<ParticleSprite>& blended() const { return blended_; }    // alpha
    const std::vector<ParticleSprite>& additive() const { return additive_; }  // glow
    std::size_t emitterCount() const { return emitters_.size(); }

    // Weather box half-size and height around the camera, metres.
    static constexpr float kWeatherRadius = 22.0f;
    static constexpr float kWeatherHeight = 18.0f;

  private:
    struct Particle {
        glm::vec3 position{0.0f};
        glm::vec3 velocity{0.0f};
        float age = 0.0f;
        float life = 1.0f;
        float size = 0.1f;
        glm::vec4 colour{1.0f};
    };
    struct Emitter {
        const engine::ParticleSystem* system = nullptr;
        engine::Ref<engine::ParticleSystem> ref;
        int seenPlays = 0;
        float carry = 0.0f;  // fractional particles owed to the emission rate
        std::uint32_t rng = 1;
        bool alive = false;
        std::vector<Particle> particles;
    };
    Emitter& emitterFor(const engine::ParticleSystem& system);
    void stepWeather(Emitter& e, bool rain, glm::vec3 camera, float dt, int quality);
    void stepStream(Emitter& e, const engine::ParticleSystem& s, bool flame, float dt);
    void stepBurst(Emitter& e, const engine::ParticleSystem& s, float dt);

    engine::ActiveComponents<engine::ParticleSystem> systems_;
    std::vector<Emitter> emitters_;
    std::vector<ParticleSprite> blended_;
    std::vector<ParticleSprite> additive_;
};

}  // namespace app
