/*
 * Turns a vehicle controller's state into lamps, particles, strut poses, skid marks and sound
 * volumes once a frame. Child objects and sources are found or made once, then reached through
 * refs that are tested before each use, so a part that is absent is skipped. The passes depend on
 * their order: the lamp pass sets the braking flag, the ground pass uses it with the body's
 * velocity to work out the slide, and the sound pass turns that slide into squeal. Flight time,
 * skid starts and engine running time carry over between frames.
 */
#include "kit/vehicle_effects.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/gtc/quaternion.hpp>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/quaternion.hpp>

#include "engine/physics/rigid_body.h"

namespace kit {

void VehicleEffects::describe(engine::ClassBuilder<VehicleEffects>& c) {
    c.field("headlights", &VehicleEffects::headlights);
    c.field("slide", &VehicleEffects::slide);
    c.field("braking", &VehicleEffects::braking);
    c.field("scraping", &VehicleEffects::scraping);
    c.field("landings", &VehicleEffects::landings);
    c.field("skidMarksLaid", &VehicleEffects::skidMarksLaid);
}

namespace {

// Depth first: a child is tested before its own descendants, and its whole subtree before the next
// sibling. The starting object itself is not tested, and with duplicate names the first one met
// wins.
engine::GameObject* findBelow(engine::GameObject& o, const std::string& name) {
    for (engine::GameObject* c : o.children()) {
        if (c->name == name)
            return c;
        if (engine::GameObject* deeper = findBelow(*c, name))
            return deeper;
    }
    return nullptr;
}

// The weights add up to 1, so a grey of 0.25 gives 0.25 and can be compared directly with a
// brightness threshold.
float luminance(const engine::Color& c) {
    return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}

// A loop on its own child object, playing silently until turned up.
engine::AudioSource* loopSource(engine::Engine& e, engine::GameObject& parent, const char* name,
                                const engine::ClipPtr& clip, bool loop) {
    // Without a clip no object is made, and the null ref makes sounds() and ground() pass over
    // that source.
    if (!clip)
        return nullptr;
    engine::GameObject& o = e.createObject(name, &parent);
    auto& s = o.addComponent<engine::AudioSource>();
    s.clip = clip;
    s.loop = loop;
    s.volume = 0.0f;
    // Loops run from here on and only their volume changes later; the one-shot waits for ground()
    // to play it.
    if (loop)
        s.play();
    return &s;
}

engine::ParticleSystem& emitter(engine::Engine& e, engine::GameObject& parent, const char* name,
                                engine::ParticleKind kind, glm::vec3 at) {
    engine::GameObject& o = e.createObject(name, &parent);
    o.transform.setLocalPosition(at);
    auto& p = o.addComponent<engine::ParticleSystem>();
    p.kind = kind;
    return p;
}

}  // namespace

// May be null: ensure() then uses fixed sizes and update() returns early.
VehicleController* VehicleEffects::vehicle() {
    return vehicle_.of(gameObject());
}

void VehicleEffects::start() {
    ensure();
}

// Called from both start() and update(); the flag lets the body run once. Clips and named children
// must therefore be in place before the first call, as later additions are not picked up.
void VehicleEffects::ensure() {
    if (made_)
        return;
    made_ = true;
    engine::GameObject& root = gameObject();
    brake_ = findBelow(root, "BrakeLights");
    head_ = findBelow(root, "Headlights");
    if (engine::GameObject* f = findBelow(root, "ExhaustFlame"))
        flame_ = f->getComponent<engine::ParticleSystem>();
    for (int i = 0; i < 4; ++i) {
        // The number in the name is the wheel index: struts() pairs struts_[i] with v.wheel(i).
        engine::GameObject* s = findBelow(root, "Strut" + std::to_string(i));
        auto* mesh = s ? s->getComponent<engine::MeshRenderer>() : nullptr;
        if (!mesh)
            continue;
        // The top is stored as a fixed anchor because struts() rewrites the object's position,
        // rotation and length every frame.
        struts_[i] = s;
        // The strut runs from its top (its -y end) to the hub (+y end).
        strutTop_[i] = s->transform.localPosition() -
                       s->transform.localRotation() * glm::vec3(0, mesh->size.y * 0.5f, 0);
        strutRadius_[i] = mesh->size.x * 0.5f;
    }
    const VehicleController* v = vehicle();
    const float r = v ? v->spec.wheelRadius : 0.35f;
    for (int k = 0; k < 2; ++k) {
        const float x = v ? (k == 0 ? -v->spec.halfTrack : v->spec.halfTrack) : 0.8f;
        // The emitter sits behind and below the wheel: a radius of 0.35 and an axle at -1.3 give z
        // = -1.65 and y = -0.55. dust_[k] belongs to wheel 2 + k in ground().
        const float z = v ? v->spec.rearAxle : -1.3f;
        dust_[k] = &emitter(engine(), root, "WheelDust", engine::ParticleKind::Dust,
                            {x, -r - 0.2f, z - r});
    }
    sparks_ = &emitter(engine(), root, "BodySparks", engine::ParticleKind::Sparks, {0, -0.1f, 0});
    engine_ = loopSource(engine(), root, "Engine Sound", engineClip, true);
    squeal_ = loopSource(engine(), root, "Tyre Squeal", squealClip, true);
    wind_ = loopSource(engine(), root, "Wind Sound", windClip, true);
    thump_ = loopSource(engine(), root, "Landing Thump", thumpClip, false);
}

void VehicleEffects::update() {
    ensure();
    VehicleController* v = vehicle();
    if (!v)
        return;
    lamps(*v);
    struts(*v);
    ground(*v, engine().time().deltaTime);
    sounds(*v, engine().time().deltaTime);
}

// No update follows to stop the emitters, so it is done here. Clearing marking_ keeps the next
// skid from being joined to a point recorded before the pause.
void VehicleEffects::onDisable() {
    for (auto& p : dust_)
        if (engine::ParticleSystem* d = p.get())
            d->stop();
    if (engine::ParticleSystem* s = sparks_.get())
        s->stop();
    marking_ = {false, false};
}

void VehicleEffects::lamps(VehicleController& v) {
    // ground() reads this flag to detect locked wheels, so it must be set first.
    braking = v.canControl && v.brakeInput > 0.05f;
    if (engine::GameObject* b = brake_.get(); b && b->activeSelf() != braking)
        b->setActive(braking);
    // An ambient colour of (0.2, 0.2, 0.3) has luminance 0.207 and lights the lamps. The
    // headlights flag can force them on but not off.
    const bool dark = luminance(engine().renderSettings().ambientSkyColor) < 0.25f;
    const bool lit = headlights || dark;
    if (engine::GameObject* h = head_.get(); h && h->activeSelf() != lit)
        h->setActive(lit);
    if (engine::ParticleSystem* f = flame_.get()) {
        if (v.burningNitro() && !f->isPlaying())
            f->play();
        else if (!v.burningNitro() && f->isPlaying())
            f->stop();
    }
}

// Wheel and strut positions are combined as local coordinates, so both need the same parent space.
void VehicleEffects::struts(VehicleController& v) {
    for (int i = 0; i < 4; ++i) {
        engine::GameObject* s = struts_[i].get();
        engine::GameObject* w = v.wheel(i);
        if (!s || !w)
            continue;
        const glm::vec3 hub = w->transform.localPosition();
        // Moves the lower end 0.12 towards the centre line on either side: a hub at x = -0.8 gives
        // -0.68.
        const glm::vec3 bottom{hub.x - std::copysign(0.12f, hub.x), hub.y, hub.z};
        const glm::vec3 d = bottom - strutTop_[i];
        // The floor prevents a division by zero below and a mesh of no length.
        const float len = std::max(glm::length(d), 0.05f);
        s->transform.setLocalPosition((strutTop_[i] + bottom) * 0.5f);
        s->transform.setLocalRotation(glm::rotation(glm::vec3(0, 1, 0), d / len));
        if (auto* mesh = s->getComponent<engine::MeshRenderer>())
            mesh->size = {strutRadius_[i] * 2, len, strutRadius_[i] * 2};
    }
}

void VehicleEffects::ground(VehicleController& v, float dt) {
    // Without a body the velocity is zero, so only locked wheels can raise the slide.
    const auto* body = body_.of(gameObject());
    const glm::vec3 vel = body ? body->velocity() : glm::vec3(0.0f);
    const engine::Transform& t = transform();
    const glm::vec3 up = t.up();
    const float sideways = std::abs(glm::dot(vel, t.right()));
    const float kmh = std::abs(v.speed);
    const bool rearDown = v.wheelTouching(2) || v.wheelTouching(3);
    // Uses the signed speed, so braking in reverse does not count as locked.
    const bool locked = braking && v.speed > 25.0f;
    slide = 0.0f;
    // A sideways speed of 5.5 gives (5.5 - 2.5) / 6 = 0.5, and 8.5 or more gives 1. Locked wheels
    // lift the result to at least 0.6; with both rear wheels in the air it stays 0.
    if (rearDown)
        slide =
            std::max(std::clamp((sideways - kSlideSpeed) / 6.0f, 0.0f, 1.0f), locked ? 0.6f : 0.0f);

    // Dust from the rear wheels on the ground.
    for (int k = 0; k < 2; ++k) {
        engine::ParticleSystem* d = dust_[k].get();
        if (!d)
            continue;
        const bool on = v.wheelTouching(2 + k) && kmh > kDustSpeed;
        // At 60 km/h and a slide of 0.5 the rate is 0.4 + 0.75 = 1.15.
        d->rate = std::clamp(kmh / 150.0f + slide * 1.5f, 0.2f, 2.0f);
        if (on && !d->isPlaying())
            d->play();
        else if (!on && d->isPlaying())
            d->stop();
    }

    // Sparks where the body meets the ground: bottomed-out springs at speed,
    // or sliding along on a side or the roof.
    bool bottomed = false;
    for (int i = 0; i < 4; ++i)
        bottomed = bottomed || (v.wheelTouching(i) &&
                                v.suspensionLength(i) < v.spec.suspensionRestLength * 0.08f);
    // An up.y under 0.4 means tilted by more than about 66 degrees. The limit on vertical speed
    // separates sliding along from falling.
    const bool onItsSide =
        up.y < 0.4f && v.wheelsOnGround() == 0 && glm::length(vel) > 3.0f && std::abs(vel.y) < 1.5f;
    scraping = (bottomed && kmh > 10.0f) || onItsSide;
    if (engine::ParticleSystem* s = sparks_.get()) {
        if (scraping && !s->isPlaying())
            s->play();
        else if (!scraping && s->isPlaying())
            s->stop();
    }

    // Skid marks behind the sliding rear wheels.
    for (int k = 0; k < 2; ++k) {
        engine::GameObject* w = v.wheel(2 + k);
        // Ending the mark here makes the next slide start afresh instead of bridging the gap.
        if (!w || !v.wheelTouching(2 + k) || slide < 0.25f) {
            marking_[k] = false;
            continue;
        }
        // Stopping 0.02 short of the full radius lifts the mark just off the ground.
        const glm::vec3 at = w->transform.position() - up * (v.spec.wheelRadius - 0.02f);
        // The first frame only records a start. After that lastMark_ stays put until the wheel is
        // over 0.5 away, so steps of 0.4 lay a segment every second frame.
        if (!marking_[k]) {
            marking_[k] = true;
            lastMark_[k] = at;
        } else if (glm::length(at - lastMark_[k]) > 0.5f) {
            layMark(k, lastMark_[k], at, up);
            lastMark_[k] = at;
        }
    }

    // A landing after a jump thumps, harder the longer the flight.
    if (v.wheelsOnGround() == 0) {
        airborne_ += dt;
    } else {
        if (airborne_ > kAirborneSeconds) {
            ++landings;
            if (engine::AudioSource* s = thump_.get()) {
                // A flight of 0.9 s gives volume 0.6; one of 0.4 s is raised to the 0.35 floor.
                s->volume = std::clamp(airborne_ / 1.5f, 0.35f, 1.0f);
                s->play();
            }
        }
        airborne_ = 0.0f;
    }
}

void VehicleEffects::layMark(int wheel, const glm::vec3& from, const glm::vec3& to,
                             const glm::vec3& up) {
    (void)wheel;
    engine::GameObject* mark = nullptr;
    // Both wheels share this pool. nextMark_ stays 0 while it grows, so the first segment reused
    // is the oldest. Marks have no parent, which lets world positions be set as local ones and
    // leaves them behind as the car drives on.
    if (static_cast<int>(marks_.size()) < kSkidMarks) {
        engine::GameObject& o = engine().createObject("SkidMark");
        engine::addMesh(o, engine::MeshKind::Plane, {0.22f, 1.0f, 1.0f},
                        {0.03f, 0.03f, 0.03f, 0.6f});
        marks_.emplace_back(&o);
        mark = &o;
    } else {
        mark = marks_[static_cast<std::size_t>(nextMark_)].get();
        // Advances before the null test, so a destroyed mark costs one segment and does not block
        // the ring.
        nextMark_ = (nextMark_ + 1) % kSkidMarks;
        if (!mark)
            return;
    }
    const glm::vec3 d = to - from;
    const float len = glm::length(d);
    mark->transform.setLocalPosition((from + to) * 0.5f);
    // Points local +z along the run, which is why the length goes into size.z.
    mark->transform.setLocalRotation(glm::quatLookAtLH(d / std::max(len, 1e-3f), up));
    if (auto* mesh = mark->getComponent<engine::MeshRenderer>())
        mesh->size = {0.22f, 1.0f, len + 0.05f};
    ++skidMarksLaid;
}

void VehicleEffects::sounds(VehicleController& v, float dt) {
    const float kmh = std::abs(v.speed);
    if (v.canControl)
        runningFor_ += dt;
    // Half volume comes at 1.25 s and full at 1.8 s. The timer pauses without control and is not
    // reset, so regaining control does not repeat the rise.
    const float running = std::clamp((runningFor_ - kHumFromSeconds) / kHumRiseSeconds, 0.0f, 1.0f);
    if (engine::AudioSource* s = engine_.get())
        s->volume =
            engineVolume * running * (0.55f + 0.45f * std::clamp(v.throttleInput, 0.0f, 1.0f));
    if (engine::AudioSource* s = squeal_.get())
        s->volume = squealVolume * slide;
    if (engine::AudioSource* s = wind_.get()) {
        // Squaring keeps wind low at modest speed: half the top speed gives a quarter of
        // windVolume, and the 1.2 cap gives at most 1.44 times it.
        const float share = std::clamp(kmh / std::max(v.spec.topSpeed, 1.0f), 0.0f, 1.2f);
        s->volume = windVolume * share * share;
    }
}

}  // namespace kit
