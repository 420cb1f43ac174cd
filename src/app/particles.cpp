/*
 * Turns the engine's active particle systems into two lists of sprites, one blended and one
 * additive, rebuilt on each update. An update first pairs each enabled system with an emitter that
 * keeps its particles, random state and emission remainder between frames, then steps it as
 * weather, a stream or a burst according to its kind. Emitters not reached in that pass are
 * dropped before the sprites are built, because building them reads the kind back through the
 * emitter's system pointer.
 */
#include "app/particles.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// A xorshift generator: the state is advanced in place and must never be zero, since zero would
// yield zero for ever.
float rnd(std::uint32_t& s) {  // 0..1
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<float>(s) / 4294967296.0f;
}
float rndSigned(std::uint32_t& s) {
    return rnd(s) * 2.0f - 1.0f;
}

// Folds x into [centre - r, centre + r), so weather follows the camera.
float wrapAround(float x, float centre, float r) {
    // The floor counts whole spans between x and the box's lower edge, so one call brings x back
    // from any distance, even after a camera jump. With centre 10 and r 22 the box is [-12, 32): x
    // = 33 lies 45 above the edge, one span of 44 comes off, and the result is -11.
    const float span = 2.0f * r;
    return centre - r + (x - (centre - r)) - span * std::floor((x - (centre - r)) / span);
}

// Particles per weather system, indexed by the quality that update() has clamped to 0..2.
constexpr int kSnowCount[3] = {300, 700, 1200};
constexpr int kRainCount[3] = {400, 900, 1600};

}  // namespace

// Finds the system's emitter or adds one. Both the stored address and the ref must match, so an
// entry whose ref no longer yields this system is passed over. The returned reference points into
// emitters_ and is good until the next call that adds an emitter.
ParticleWorld::Emitter& ParticleWorld::emitterFor(const engine::ParticleSystem& system) {
    for (Emitter& e : emitters_)
        if (e.system == &system && e.ref.get() == &system)
            return e;
    Emitter e;
    e.system = &system;
    e.ref = engine::Ref<engine::ParticleSystem>(const_cast<engine::ParticleSystem*>(&system));
    // Starting from zero lets a burst that was played before its first update still go off.
    e.seenPlays = 0;
    // The address gives each system its own sequence; setting the low bit keeps the seed from
    // being zero.
    e.rng = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&system) >> 4) | 1u;
    emitters_.push_back(std::move(e));
    return emitters_.back();
}

void ParticleWorld::update(const engine::Engine& engine, glm::vec3 camera, float dt, int quality) {
    quality = std::clamp(quality, 0, 2);
    // After a stall the particles move by at most 0.1 s, which also keeps the drag factors further
    // down positive.
    dt = std::clamp(dt, 0.0f, 0.1f);
    // Every emitter is presumed gone until its system turns up below; a disabled system is skipped
    // and so loses its emitter too.
    for (Emitter& e : emitters_)
        e.alive = false;

    for (const engine::ParticleSystem* ps : systems_.of(engine)) {
        if (!ps->enabled())
            continue;
        Emitter& e = emitterFor(*ps);
        e.alive = true;
        switch (ps->kind) {
            case engine::ParticleKind::Snow:
                stepWeather(e, false, camera, dt, quality);
                break;
            case engine::ParticleKind::Rain:
                stepWeather(e, true, camera, dt, quality);
                break;
            case engine::ParticleKind::Flame:
                stepStream(e, *ps, true, dt);
                break;
            case engine::ParticleKind::Smoke:
            case engine::ParticleKind::Dust:
            case engine::ParticleKind::Sparks:
                stepStream(e, *ps, false, dt);
                break;
            case engine::ParticleKind::Burst:
                stepBurst(e, *ps, dt);
                break;
        }
    }
    std::erase_if(emitters_, [](const Emitter& e) { return !e.alive || !e.ref; });

    blended_.clear();
    additive_.clear();
    for (const Emitter& e : emitters_) {
        const engine::ParticleKind kind = e.system->kind;
        const bool glow =
            kind == engine::ParticleKind::Flame || kind == engine::ParticleKind::Sparks;
        const bool streak = kind == engine::ParticleKind::Rain;
        for (const Particle& p : e.particles) {
            ParticleSprite s;
            s.positionSize = {p.position, p.size};
            s.colour = p.colour;
            // Weather is left out because its age is a sway phase that runs far past its life. For
            // the rest t stays below 1, as expired particles were erased in the step. Smoke at
            // half its life has t = 0.5: half its alpha and twice its width.
            if (kind != engine::ParticleKind::Snow && kind != engine::ParticleKind::Rain) {
                const float t = p.age / p.life;
                s.colour.a *= 1.0f - t;
                if (kind == engine::ParticleKind::Flame)
                    s.colour = glm::mix(p.colour, glm::vec4(1.0f, 0.2f, 0.05f, 0.0f), t);
                if (kind == engine::ParticleKind::Sparks)
                    s.colour = glm::mix(p.colour, glm::vec4(1.0f, 0.3f, 0.0f, 0.0f), t);
                if (kind == engine::ParticleKind::Smoke || kind == engine::ParticleKind::Dust)
                    s.positionSize.w *= 1.0f + 2.0f * t;
            }
            s.stretch = streak ? 14.0f : kind == engine::ParticleKind::Sparks ? 3.0f : 1.0f;
            (glow ? additive_ : blended_).push_back(s);
        }
    }
}

// Weather particles never expire: they are created once, spread through the whole box, and then
// wrapped round it for as long as the system plays.
void ParticleWorld::stepWeather(Emitter& e, bool rain, glm::vec3 camera, float dt, int quality) {
    if (!e.system->isPlaying()) {
        e.particles.clear();
        return;
    }
    const std::size_t want =
        static_cast<std::size_t>(rain ? kRainCount[quality] : kSnowCount[quality]);
    const float r = kWeatherRadius, h = kWeatherHeight;
    while (e.particles.size() < want) {
        Particle p;
        p.position = {camera.x + rndSigned(e.rng) * r, camera.y - 2.0f + rnd(e.rng) * h,
                      camera.z + rndSigned(e.rng) * r};
        if (rain) {
            p.velocity = {0.6f, -16.0f - 4.0f * rnd(e.rng), 0.3f};
            p.size = 0.02f;
            p.colour = {0.75f, 0.8f, 0.9f, 0.45f};
        } else {
            p.velocity = {rndSigned(e.rng) * 0.4f, -1.2f - 0.8f * rnd(e.rng),
                          rndSigned(e.rng) * 0.4f};
            p.size = 0.07f + 0.06f * rnd(e.rng);
            p.colour = {1.0f, 1.0f, 1.0f, 0.9f};
        }
        p.age = rnd(e.rng) * 10.0f;  // phase of the snow's sway
        e.particles.push_back(p);
    }
    // Trims the surplus when the quality has been lowered; otherwise the size already matches.
    e.particles.resize(want);
    for (Particle& p : e.particles) {
        p.age += dt;
        // The sway goes into a copy, so it does not build up in the particle's own velocity.
        glm::vec3 v = p.velocity;
        if (!rain)
            v.x += 0.35f * std::sin(p.age * 1.7f + p.size * 40.0f);
        p.position += v * dt;
        p.position.x = wrapAround(p.position.x, camera.x, r);
        p.position.z = wrapAround(p.position.z, camera.z, r);
        p.position.y = wrapAround(p.position.y, camera.y - 2.0f + h * 0.5f, h * 0.5f);
    }
}

// Moves and expires the old particles before checking whether the system plays, so a stopped
// stream lets those in flight live out their time.
void ParticleWorld::stepStream(Emitter& e, const engine::ParticleSystem& s, bool flame, float dt) {
    const bool dust = s.kind == engine::ParticleKind::Dust;
    const bool sparks = s.kind == engine::ParticleKind::Sparks;
    for (Particle& p : e.particles) {
        p.age += dt;
        p.position += p.velocity * dt;
        if (sparks)
            p.velocity.y -= 9.8f * dt;  // sparks fall
        else if (dust)
            p.velocity *= 1.0f - 2.0f * dt;  // dust hangs in the air
        else if (!flame)
            p.velocity.y += 0.8f * dt;  // smoke rises
    }
    std::erase_if(e.particles, [](const Particle& p) { return p.age >= p.life; });
    if (!s.isPlaying())
        return;

    const engine::Transform& t = s.gameObject().transform;
    const glm::vec3 origin = t.position();
    const glm::vec3 back = -t.forward();
    // Particles per second.
    const float rate = (flame    ? 180.0f
                        : sparks ? 240.0f
                        : dust   ? 70.0f
                                 : 40.0f) *
                       std::clamp(s.rate, 0.0f, 4.0f);
    // The fraction left over is kept for later frames, which makes the rate independent of the
    // frame length. Smoke at rate 1 and 60 frames a second adds 0.67 a frame: none in the first,
    // one in the second with 0.33 carried on.
    e.carry += rate * dt;
    while (e.carry >= 1.0f) {
        e.carry -= 1.0f;
        Particle p;
        const glm::vec3 jitter{rndSigned(e.rng), rndSigned(e.rng), rndSigned(e.rng)};
        if (flame) {
            p.position = origin + jitter * 0.05f;
            p.velocity = back * (7.0f + 3.0f * rnd(e.rng)) + jitter * 0.6f;
            p.life = 0.12f + 0.1f * rnd(e.rng);
            p.size = 0.22f + 0.1f * rnd(e.rng);
            p.colour = {0.35f, 0.6f, 1.0f, 1.0f};  // blue core, fading to orange
        } else if (sparks) {
            p.position = origin + jitter * 0.15f;
            p.velocity = back * (3.0f + 4.0f * rnd(e.rng)) + jitter * 2.5f + glm::vec3(0, 2.5f, 0);
            p.life = 0.25f + 0.25f * rnd(e.rng);
            p.size = 0.035f;
            p.colour = {1.0f, 0.9f, 0.5f, 1.0f};
        } else if (dust) {
            p.position = origin + jitter * 0.2f;
            p.velocity = back * (1.0f + 1.5f * rnd(e.rng)) + jitter * 0.8f + glm::vec3(0, 0.8f, 0);
            p.life = 0.7f + 0.5f * rnd(e.rng);
            p.size = 0.2f + 0.15f * rnd(e.rng);
            p.colour = {0.62f, 0.55f, 0.45f, 0.45f};
        } else {
            p.position = origin + jitter * 0.1f;
            p.velocity = back * 1.5f + jitter * 0.4f + glm::vec3(0, 0.5f, 0);
            p.life = 1.2f + 0.6f * rnd(e.rng);
            p.size = 0.35f;
            p.colour = {0.55f, 0.55f, 0.58f, 0.5f};
        }
        e.particles.push_back(p);
    }
}

void ParticleWorld::stepBurst(Emitter& e, const engine::ParticleSystem& s, float dt) {
    for (Particle& p : e.particles) {
        p.age += dt;
        p.velocity.y -= 6.0f * dt;
        p.velocity *= 1.0f - 1.2f * dt;  // air drag keeps confetti floating
        p.position += p.velocity * dt;
    }
    std::erase_if(e.particles, [](const Particle& p) { return p.age >= p.life; });
    // Compares play counts rather than asking whether the system plays, so several plays between
    // two updates give a single burst.
    if (s.plays() == e.seenPlays)
        return;
    e.seenPlays = s.plays();
    static constexpr glm::vec4 kColours[] = {{1.0f, 0.85f, 0.2f, 1.0f},
                                             {1.0f, 0.3f, 0.35f, 1.0f},
                                             {0.3f, 0.8f, 1.0f, 1.0f},
                                             {0.5f, 1.0f, 0.4f, 1.0f},
                                             {1.0f, 1.0f, 1.0f, 1.0f}};
    const glm::vec3 origin = s.gameObject().transform.position();
    for (int i = 0; i < 160; ++i) {
        Particle p;
        // The vertical part is never negative, so the confetti starts out upwards or sideways.
        glm::vec3 d{rndSigned(e.rng), rnd(e.rng) * 1.2f, rndSigned(e.rng)};
        // Normalising a vector of no length would give NaN positions.
        if (glm::length(d) < 1e-3f)
            d = {0, 1, 0};
        p.position = origin;
        p.velocity = glm::normalize(d) * (4.0f + 5.0f * rnd(e.rng));
        p.life = 1.2f + 0.8f * rnd(e.rng);
        p.size = 0.1f + 0.08f * rnd(e.rng);
        p.colour = kColours[i % 5];
        e.particles.push_back(p);
    }
}

}  // namespace app
