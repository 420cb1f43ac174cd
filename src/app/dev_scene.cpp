/*
 * Builds a small playable test scene by hand: a road with props, a car, weather, sound and a touch
 * HUD, with three behaviours to bring it to life. Each frame the car's driver turns the inputs
 * held in its VehicleController into motion and writes the speed back there, where the HUD
 * behaviour reads it. Buttons and the slider reach the HUD behaviour by class and operation name,
 * so those strings must agree with the ones registered for it. The builder creates the car before
 * the camera rig and the HUD behaviour before its widgets, because the later objects are wired to
 * the earlier ones.
 */
#include "app/dev_scene.h"

#include <cmath>
#include <memory>

#include <glm/gtc/quaternion.hpp>

#include "kit/camera_rig.h"
#include "kit/mobile_controls.h"
#include "kit/sample_course.h"
#include "kit/vehicle_controller.h"
#include "sdk/services.h"

namespace app {

namespace {

// Drives the car from its controller's inputs on flat ground.
class DevDriver : public engine::Behaviour {
    STUNT_BEHAVIOUR(DevDriver)

    engine::Ref<engine::ParticleSystem> flame;
    // When set, update() overwrites throttle, boost and steering every frame, so whatever else
    // wrote them is lost.
    bool autopilot = false;
    float heading = 0.0f;   // degrees about +y
    float velocity = 0.0f;  // m/s
    // Accumulated wheel roll in degrees; it runs backwards while velocity is negative.
    float wheelSpin = 0.0f;

    // One simple integration step per frame: inputs to velocity, velocity and steering to heading,
    // then position, wheels and flame. Velocity must be updated first, since all the later steps
    // read it.
    void update() override {
        auto* v = gameObject().getComponent<kit::VehicleController>();
        if (!v)
            return;
        const float dt = engine().time().deltaTime;
        if (autopilot) {
            // Full throttle, with boost held back for the first second. The steering weaves
            // gently, a quarter of full lock either way, about 7.9 seconds per swing (2π / 0.8).
            const float t = static_cast<float>(engine().time().time);
            v->throttleInput = 1.0f;
            v->boostInput = t > 1.0f ? 2.5f : 1.0f;
            v->steerInput = 0.25f * std::sin(t * 0.8f);
        }
        // Needs both a strong boost input and more than 5 left in the reserve; the autopilot's 2.5
        // passes the first test, its opening 1.0 does not.
        const bool nitro = v->boostInput > 1.5f && v->nitroReserve > 5.0f;
        const float accel = v->throttleInput * (nitro ? 16.0f : 9.0f) - v->brakeInput * 14.0f;
        // Drag grows with speed, so full throttle settles where 9 = 0.25 v, at 36 m/s (about 130
        // km/h). With nitro the balance would be 64 m/s, so the clamp at 60 (216 km/h) is what
        // stops it. Braking past zero reverses the car, at 8 m/s at most.
        velocity = std::clamp(velocity + accel * dt - velocity * 0.25f * dt, -8.0f, 60.0f);
        // Steering fades with speed below 10 m/s: a standing car cannot turn on the spot, full
        // steer at 5 m/s turns 30 degrees a second, and in reverse the sign flips as on a real
        // car.
        heading += v->steerInput * 60.0f * dt * std::clamp(velocity / 10.0f, -1.0f, 1.0f);
        transform().setEulerAngles({0.0f, heading, 0.0f});
        // Forward comes from a rotation about the vertical axis alone, so the car keeps the height
        // it was placed at.
        transform().setPosition(transform().position() + transform().forward() * velocity * dt);
        // The controller holds speed in km/h and without a sign, so reversing also reads as
        // positive.
        v->speed = std::abs(velocity) * 3.6f;
        // Distance over radius is the roll in radians: 1 m on a 0.5 m wheel adds 2 radians, about
        // 115 degrees.
        wheelSpin += glm::degrees(velocity * dt / v->spec.wheelRadius);
        // Wheels are found by name among the car's children: the prefix "Wheel " rolls, and "Wheel
        // F" also steers, up to 25 degrees at full input. Renaming those objects stops them
        // turning.
        for (engine::GameObject* c : gameObject().children())
            if (c->name.starts_with("Wheel ")) {
                const float steer = c->name.starts_with("Wheel F") ? v->steerInput * 25.0f : 0.0f;
                // Roll about the axle, then steer (the tyre lies on its side below).
                c->transform.setLocalRotation(
                    glm::angleAxis(glm::radians(steer), glm::vec3(0, 1, 0)) *
                    glm::angleAxis(glm::radians(wheelSpin), glm::vec3(1, 0, 0)));
            }
        // Play and stop are called on a change of state, not on every frame.
        if (engine::ParticleSystem* f = flame.get()) {
            if (nitro && !f->isPlaying())
                f->play();
            if (!nitro && f->isPlaying())
                f->stop();
        }
    }
};

void DevDriver::describe(engine::ClassBuilder<DevDriver>& c) {
    c.field("heading", &DevDriver::heading);
}

// Scrolls a material's texture, the way boost strips move.
class DevScroller : public engine::Behaviour {
    STUNT_BEHAVIOUR(DevScroller)
    float speed = 1.5f;  // repeats per second
    // Moves the texture by time, not by frame, so the strip runs at the same rate at any frame
    // rate. An object with no MeshRenderer is left alone.
    void update() override {
        if (auto* mr = gameObject().getComponent<engine::MeshRenderer>())
            mr->material.textureOffset.y -= speed * engine().time().deltaTime;
    }
};

void DevScroller::describe(engine::ClassBuilder<DevScroller>& c) {
    c.field("speed", &DevScroller::speed);
}

// The HUD's operations.
class DevHud : public engine::Behaviour {
    STUNT_BEHAVIOUR(DevHud)

    engine::Ref<engine::Image> nitroBar;
    engine::Ref<engine::Text> speedText;

    // Steps through the controller types 0, 1, 2 and back to 0.
    void cycleController() {
        if (auto* m = engine().findObjectOfType<kit::MobileControls>())
            m->changeController((m->controllerType + 1) % 3);
    }
    void showToast() {
        sdk::AndroidBridge& a = sdk::services().android;
        a.callStatic(a.utilityClassName(), "showToast", {"Hello from the dev scene"});
    }
    void showAd() { sdk::services().mediation.showInterstitial(1); }
    // Sets the listener's volume, so it scales the hum and the music together over their own
    // volumes.
    void setVolume(float v) { engine().audio().listenerVolume = v; }

    // Looks the vehicle up afresh each frame rather than keeping a pointer. With none in the scene
    // the bar and the text keep their last values.
    void update() override {
        auto* v = engine().findObjectOfType<kit::VehicleController>();
        if (!v)
            return;
        // The reserve counts to 100 and the bar fills to 1: a reserve of 70 draws as 0.7.
        if (engine::Image* bar = nitroBar.get())
            bar->fillAmount = v->nitroReserve / 100.0f;
        // The cast drops the fraction, so 99.9 shows as "99 km/h".
        if (engine::Text* t = speedText.get())
            t->text = std::to_string(static_cast<int>(v->speed)) + " km/h";
    }
};

// These names are what bind() refers to; change one here and the widget using it must change too.
void DevHud::describe(engine::ClassBuilder<DevHud>& c) {
    c.op("cycleController", &DevHud::cycleController);
    c.op("showToast", &DevHud::showToast);
    c.op("showAd", &DevHud::showAd);
    c.op("setVolume", &DevHud::setVolume);
}

engine::Color rgb(float r, float g, float b, float a = 1.0f) {
    return {r, g, b, a};
}

// The position is local, so it is relative to `parent` when one is given, and it marks the middle
// of the mesh: a box resting on the ground needs y at half its height.
engine::GameObject& solid(engine::Engine& e, const char* name, glm::vec3 pos, engine::MeshKind kind,
                          glm::vec3 size, engine::Color colour, const char* texture = "",
                          engine::GameObject* parent = nullptr) {
    auto& o = e.createObject(name, parent);
    o.transform.setLocalPosition(pos);
    engine::addMesh(o, kind, size, colour, texture);
    return o;
}

// Name and length are all a clip needs, since its samples are made from them.
std::shared_ptr<const engine::AudioClip> clip(const char* name, float length) {
    return std::make_shared<const engine::AudioClip>(engine::AudioClip{name, length});
}

// Puts one component of type W, which must have a `rect`, on an object of its own. The returned
// reference is used afterwards to style the widget and wire it up.
template <class W>
W& widget(engine::Engine& e, const char* name, engine::RectLayout rect,
          engine::GameObject* parent = nullptr) {
    auto& o = e.createObject(name, parent);
    auto& w = o.addComponent<W>();
    w.rect = rect;
    return w;
}

engine::Binding bind(const char* cls, const char* op) {
    engine::Binding b;
    b.className = cls;
    b.op = op;
    return b;
}

}  // namespace

// Adds everything to the engine passed in and clears nothing first.
void buildDevScene(engine::Engine& e, const DevSceneOptions& options) {
    using engine::MeshKind;
    engine::RenderSettings& rs = e.renderSettings();
    rs.skybox = "day";
    rs.ambientSkyColor = rgb(0.45f, 0.55f, 0.7f);
    rs.ambientEquatorColor = rgb(0.4f, 0.42f, 0.45f);
    rs.ambientGroundColor = rgb(0.25f, 0.24f, 0.22f);
    rs.fog = true;

    // ---- world ----------------------------------------------------------------------
    solid(e, "Ground", {0, 0, 150}, MeshKind::Plane, {500, 1, 600}, rgb(0.45f, 0.7f, 0.35f),
          "grass");
    // From height 0 to 0.1 and 14 wide, so its edges at ±7 meet the inner sides of the kerbs,
    // which span 7 to 8.
    solid(e, "Road", {0, 0.05f, 150}, MeshKind::Box, {14, 0.1f, 320}, rgb(0.42f, 0.43f, 0.46f),
          "road");
    for (float side : {-1.0f, 1.0f})
        solid(e, "Kerb", {side * 7.5f, 0.2f, 150}, MeshKind::Box, {1, 0.4f, 320},
              rgb(0.9f, 0.15f, 0.1f), "stripes");
    // Its underside, at 0.095, sinks just into the road's top at 0.1, so the two faces do not
    // share a plane and flicker.
    auto& boost = solid(e, "Boost Strip", {0, 0.12f, 40}, MeshKind::Box, {6, 0.05f, 16},
                        rgb(0.2f, 0.8f, 1.0f), "arrows");
    boost.addComponent<DevScroller>();
    // Ramp and landing both stand on the road's top, from 0.1 to 4.1. The ramp ends at z = 88 and
    // the landing starts at 90, leaving a gap of 2.
    solid(e, "Ramp", {0, 2.1f, 80}, MeshKind::Ramp, {10, 4, 16}, rgb(1.0f, 0.8f, 0.2f), "checker");
    solid(e, "Landing", {0, 2.1f, 100}, MeshKind::Box, {10, 4, 20}, rgb(0.7f, 0.7f, 0.75f),
          "checker");
    solid(e, "Loop Pillar", {-20, 6, 130}, MeshKind::Cylinder, {4, 12, 4}, rgb(0.6f, 0.6f, 0.65f));
    solid(e, "Ball", {18, 3, 60}, MeshKind::Sphere, {6, 6, 6}, rgb(0.95f, 0.3f, 0.6f), "checker");
    auto& glass =
        solid(e, "Glass", {12, 2, 20}, MeshKind::Box, {4, 4, 0.3f}, rgb(0.5f, 0.8f, 1.0f, 0.4f));
    glass.transform.setEulerAngles({0, 30, 0});

    // Crates in rows beside the road.
    const char* textures[] = {"", "checker", "stripes", ""};
    const engine::Color colours[] = {rgb(0.75f, 0.55f, 0.3f), rgb(0.3f, 0.5f, 0.9f),
                                     rgb(0.95f, 0.95f, 0.95f), rgb(0.4f, 0.8f, 0.4f)};
    // Six crates to a column, three on each side, with odd columns pushed out by 1.5. Size, turn
    // and colour come from the index, so every run looks the same. Crate 8 is row 2, column 1: x =
    // -(12 + 10 + 1.5) = -23.5, z = 11, size 1.5, turned 26 degrees. A count of zero or less adds
    // none.
    for (int i = 0; i < options.crates; ++i) {
        const int row = i % 6, col = i / 6;
        const float side = row < 3 ? -1.0f : 1.0f;
        const float x = side * (12.0f + static_cast<float>(row % 3) * 5.0f +
                                static_cast<float>(col % 2) * 1.5f);
        const float z = 5.0f + static_cast<float>(col) * 6.0f;
        const float s = 1.2f + static_cast<float>((i * 7) % 5) * 0.3f;
        auto& crate = solid(e, "Crate", {x, s * 0.5f, z}, MeshKind::Box, {s, s, s}, colours[i % 4],
                            textures[i % 4]);
        crate.transform.setEulerAngles({0, static_cast<float>((i * 37) % 90), 0});
    }

    // ---- the car ------------------------------------------------------------------------
    auto& car = e.createObject("Player Car");
    car.tag = "Player";
    // The kit's sample car, moved by hand here: no physics in this scene.
    const kit::VehicleSpec spec;
    car.transform.setLocalPosition({0, spec.restHeight(), 0});
    kit::addSampleLook(e, car, spec);
    auto& vehicle = car.addComponent<kit::VehicleController>();
    // DevDriver takes the wheel radius from this copy, so it must match the spec the look was
    // built from.
    vehicle.spec = spec;
    vehicle.canControl = true;
    // A child of the car, so the flame follows it from just behind the tail.
    auto& exhaust = e.createObject("Nitro Flame", &car);
    exhaust.transform.setLocalPosition({0, 0.2f, -2.2f});
    auto& flame = exhaust.addComponent<engine::ParticleSystem>();
    flame.kind = engine::ParticleKind::Flame;
    auto& driver = car.addComponent<DevDriver>();
    driver.flame = &flame;
    driver.autopilot = options.autopilot;
    vehicle.computerDriven = options.autopilot;  // the controls leave it alone
    auto& hum = car.addComponent<engine::AudioSource>();
    hum.clip = clip("engineHum", 2.0f);
    hum.loop = true;
    hum.volume = 0.35f;
    hum.play();

    auto& cam = e.createObject("Main Camera");
    auto& camera = cam.addComponent<engine::Camera>();
    camera.fieldOfView = 60.0f;
    camera.farClipPlane = 400.0f;
    auto& rig = cam.addComponent<kit::CameraRig>();
    rig.setPlayerVehicle(car);
    cam.transform.setLocalPosition({0, 3, -7});
    // Starts looking ahead and about 17 degrees down; quatLookAtLH expects a unit direction, hence
    // the normalize.
    cam.transform.setRotation(
        glm::quatLookAtLH(glm::normalize(glm::vec3(0, -0.3f, 1)), glm::vec3(0, 1, 0)));

    auto& weather = e.createObject("Weather");
    // Snow and rain both exist whatever the options say; the options decide which start playing,
    // and both may.
    auto& snow = weather.addComponent<engine::ParticleSystem>();
    snow.kind = engine::ParticleKind::Snow;
    if (options.snow)
        snow.play();
    auto& rain = weather.addComponent<engine::ParticleSystem>();
    rain.kind = engine::ParticleKind::Rain;
    if (options.rain)
        rain.play();
    auto& party = e.createObject("Unlock Burst");
    party.transform.setLocalPosition({0, 3, 14});
    auto& burst = party.addComponent<engine::ParticleSystem>();
    burst.kind = engine::ParticleKind::Burst;
    burst.play();

    auto& sound = e.createObject("Sound");
    sound.addComponent<engine::AudioListener>();
    auto& music = sound.addComponent<engine::AudioSource>();
    music.clip = clip("gpSound", 16.0f);
    music.loop = true;
    music.volume = 0.4f;
    music.play();

    auto& controls = e.createObject("Mobile Controls");
    controls.addComponent<kit::MobileControls>().controllerType = options.controllerType;

    // ---- HUD ------------------------------------------------------------------------------
    auto& hudObject = e.createObject("HUD");
    auto& hud = hudObject.addComponent<DevHud>();
    auto& panel = widget<engine::Image>(e, "Coins Panel", {30, 30, 360, 100}, &hudObject);
    panel.color = rgb(0, 0, 0, 0.45f);
    panel.sprite = "panel";
    auto& coin = widget<engine::Image>(e, "Coin", {45, 45, 70, 70}, &panel.gameObject());
    coin.sprite = "coin";
    auto& coins = widget<engine::Text>(e, "Coins", {130, 30, 250, 100}, &panel.gameObject());
    coins.text = "12,500";
    coins.fontSize = 54;
    auto& title = widget<engine::Text>(e, "Title", {560, 20, 800, 90}, &hudObject);
    title.text = "STUNT RUN  dev scene";
    title.fontSize = 64;
    title.color = rgb(1.0f, 0.9f, 0.3f);
    auto& speed = widget<engine::Text>(e, "Speed", {760, 940, 400, 110}, &hudObject);
    speed.fontSize = 72;
    hud.speedText = &speed;
    auto& nitroBack = widget<engine::Image>(e, "Nitro Frame", {1600, 420, 260, 40}, &hudObject);
    nitroBack.color = rgb(0, 0, 0, 0.5f);
    // Inset by 5 on every side, so the frame shows as a border around the bar.
    auto& nitro = widget<engine::Image>(e, "Nitro Bar", {1605, 425, 250, 30}, &hudObject);
    nitro.color = rgb(0.3f, 0.7f, 1.0f);
    // A starting value, replaced by the real reserve once DevHud::update finds a vehicle.
    nitro.fillAmount = 0.7f;
    hud.nitroBar = &nitro;

    auto& controller =
        widget<engine::Button>(e, "Controller Button", {1480, 30, 410, 100}, &hudObject);
    controller.label = "CONTROLS";
    controller.onClick.push_back(bind("DevHud", "cycleController"));
    auto& toast = widget<engine::Button>(e, "Toast Button", {1480, 150, 195, 90}, &hudObject);
    toast.label = "TOAST";
    toast.onClick.push_back(bind("DevHud", "showToast"));
    auto& ad = widget<engine::Button>(e, "Ad Button", {1695, 150, 195, 90}, &hudObject);
    ad.label = "AD";
    ad.onClick.push_back(bind("DevHud", "showAd"));
    auto& locked = widget<engine::Button>(e, "Locked Button", {1480, 260, 410, 90}, &hudObject);
    locked.label = "LOCKED";
    locked.interactable = false;
    auto& volume = widget<engine::Slider>(e, "Volume", {30, 160, 360, 60}, &hudObject);
    // Puts the slider at full without raising onValueChanged, so building the scene leaves the
    // listener's volume untouched.
    volume.setValueWithoutNotify(1.0f);
    volume.onValueChanged.push_back(bind("DevHud", "setVolume"));
    auto& volumeLabel = widget<engine::Text>(e, "Volume Label", {30, 215, 360, 50}, &hudObject);
    volumeLabel.text = "Volume";
    volumeLabel.fontSize = 34;
}

}  // namespace app
