// The runner's commands and dump sections for play: touches, the autopilot,
// trigger volumes entered by name, teleports, and the render, invoke,
// vehicle and showroom state.

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "engine/physics/colliders.h"
#include "engine/physics/rigid_body.h"
#include "engine/render.h"
#include "game/gameplay/game_play_script_handler.h"
#include "game/garage/vehicle_selection_handler.h"
#include "headless/dump.h"
#include "headless/runner.h"
#include "kit/camera_rig.h"
#include "kit/computer_driver.h"
#include "kit/vehicle_controller.h"

namespace headless {

namespace {

// ---- the player's vehicle ----------------------------------------------------

GamePlayScript_Handler& controller(Runner& r, const std::string& command) {
    // A controller already marked for destruction counts as none, so no command acts on an object
    // that is on its way out of the scene.
    GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get();
    if (!gp || gp->gameObject().pendingDestroy())
        throw BadLine(r.currentLine(),
                      command + ": no gameplay controller; load the gameplay scene first");
    return *gp;
}

// The vehicle the controller plays with, once the intro has placed it.
engine::GameObject& playerVehicle(Runner& r, const std::string& command) {
    // The lookup happens when the command runs, not when the script is parsed, because the vehicle
    // depends on what the earlier lines loaded. controller() has thrown already if there is no
    // gameplay scene.
    engine::GameObject* bus = controller(r, command).currentBus();
    if (!bus)
        throw BadLine(r.currentLine(), command + ": the gameplay scene has no vehicles");
    // An inactive vehicle is refused with a line error, so a scenario has to run frames until the
    // vehicle is active before it can drive, move or trigger it.
    if (!bus->activeInHierarchy())
        throw BadLine(r.currentLine(), command + ": the player's vehicle " + bus->name +
                                           " is not on the track yet (the intro places it)");
    return *bus;
}

nlohmann::json vec3Json(const glm::vec3& v) {
    return nlohmann::json::array({floatJson(v.x), floatJson(v.y), floatJson(v.z)});
}

nlohmann::json colorJson(const engine::Color& c) {
    return nlohmann::json::array({floatJson(c.r), floatJson(c.g), floatJson(c.b), floatJson(c.a)});
}

// Degrees about +y of an object's forward axis, 0 along +z, in -180..180.
float yawOf(const engine::Transform& t) {
    const glm::vec3 f = t.forward();
    // x comes first and z second, so the angle is measured from +z towards +x: a forward of (0, 0,
    // 1) gives 0 and (1, 0, 0) gives 90. The y part is ignored, so on a slope this is still the
    // heading on the ground plane.
    return glm::degrees(std::atan2(f.x, f.z));
}

// ---- touch -----------------------------------------------------------------------

// One finger, as the scenario moves it. Shared by the three touch lines of
// a runner.
struct Finger {
    // Checked and changed when the touch lines run. A second "down" without an "up" between is an
    // error, as is a "move" or "up" without a "down".
    bool down = false;
    glm::vec2 position{0.0f};
};

// Runs exactly one frame with `now`, then swaps in `after`. A Began, Moved or Ended phase is thus
// seen for a single frame, however many frames the following lines run.
void touchFrame(Runner& r, const engine::Touch& now, const std::vector<engine::Touch>& after) {
    r.engine().input().setTouches({now});
    r.runFrames(1);
    // Until the next touch line the finger rests where it is (or is gone).
    r.engine().input().setTouches(after);
}

// The verb and numbers are read at parse time, so a malformed line stops the script before it
// starts. Whether a finger is down depends on the lines run before, so the returned actions check
// that themselves. Each action holds the shared pointer, which keeps the finger alive as long as
// the action.
CommandParser touchParser(std::shared_ptr<Finger> finger) {
    return [finger](Args& a, const Runner&) -> Action {
        const std::string verb = a.oneOf("the touch action", {"down", "move", "up"});
        if (verb == "up") {
            return [finger](Runner& r) {
                if (!finger->down)
                    throw BadLine(r.currentLine(), "touch up: no finger is down");
                finger->down = false;
                // The touch ends where the finger last was, with no movement, and the empty list
                // leaves no touch for later frames.
                touchFrame(r, {0, finger->position, {0, 0}, engine::TouchPhase::Ended}, {});
            };
        }
        // "down" takes an absolute point and "move" an offset from the current one; the argument
        // names tell the writer of a bad line which was expected.
        const float x = static_cast<float>(a.number(verb == "down" ? "X" : "DX"));
        const float y = static_cast<float>(a.number(verb == "down" ? "Y" : "DY"));
        if (verb == "down") {
            return [finger, x, y](Runner& r) {
                if (finger->down)
                    throw BadLine(r.currentLine(), "touch down: a finger is already down");
                finger->down = true;
                finger->position = {x, y};
                const engine::Touch held{
                    0, finger->position, {0, 0}, engine::TouchPhase::Stationary};
                touchFrame(r, {0, finger->position, {0, 0}, engine::TouchPhase::Began}, {held});
            };
        }
        return [finger, x, y](Runner& r) {
            if (!finger->down)
                throw BadLine(r.currentLine(), "touch move: no finger is down (touch down X Y)");
            // The offset adds up over moves: after "touch down 100 200", "touch move 10 5" puts
            // the finger at (110, 205) and reports a delta of (10, 5) for that one frame. The
            // resting touch that follows has a zero delta, so the drag isn't applied again.
            finger->position += glm::vec2(x, y);
            const engine::Touch held{0, finger->position, {0, 0}, engine::TouchPhase::Stationary};
            touchFrame(r, {0, finger->position, {x, y}, engine::TouchPhase::Moved}, {held});
        };
    };
}

// ---- autopilot, volumes, teleport ------------------------------------------------

Action parseAutopilot(Args& a, const Runner&) {
    const bool on = a.oneOf("the switch", {"on", "off"}) == "on";
    return [on](Runner& r) {
        engine::GameObject& car = playerVehicle(r, "autopilot");
        auto* driver = car.getComponent<kit::ComputerDriver>();
        if (!driver) {
            // Switching off a driver that was never added is already done, so no component is
            // created for it.
            if (!on)
                return;
            driver = &car.addComponent<kit::ComputerDriver>();
        }
        // The route is filled in once, when the driver has no waypoints yet. Setting it again on
        // each "on" could lose the progress that a switched-off driver keeps.
        if (on && driver->route.waypoints.empty()) {
            const int level = controller(r, "autopilot").selectedLevel_Prefs;
            const auto& levels = r.host().assets().levels;
            // Levels count from 1 and the array from 0. The test for less than 1 has to come
            // first: level 0 would pass the size test, and level - 1 would then wrap to a huge
            // index.
            if (level < 1 || static_cast<std::size_t>(level) > levels.size())
                throw BadLine(r.currentLine(),
                              "autopilot: level " + std::to_string(level) + " has no route");
            kit::Route route;
            for (const scenes::Waypoint& w : levels[static_cast<std::size_t>(level - 1)].route)
                route.waypoints.push_back({w.position, w.speed});
            driver->setRoute(route);
        }
        // Switching on again carries on from the waypoint it had reached.
        driver->setEnabled(on);
    };
}

// A hidden object with a trigger box and the tag, made once per tag and
// scene: what the vehicle's handlers are told they entered or left.
engine::Collider& syntheticVolume(Runner& r, const std::string& tag) {
    const std::string name = "SyntheticVolume_" + tag;
    engine::GameObject* o = r.engine().findNamed(name, true);
    // A volume that is about to be destroyed is replaced, so the handlers get a collider that
    // stays. Otherwise "enter" and "exit" with the same tag share one collider, and a handler that
    // compares the two sees the same volume.
    if (!o || o->pendingDestroy()) {
        o = &r.engine().createObject(name);
        // The box needs no position or size and can stay inactive, because parseVolume passes it
        // to the handlers directly instead of waiting for physics to find an overlap.
        o->setActive(false);
        o->tag = tag;
        o->addComponent<engine::BoxCollider>().setTrigger(true);
    }
    return *o->getComponent<engine::BoxCollider>();
}

// The tag is taken as written and not compared with the tags the game knows. An "exit" doesn't
// require an earlier "enter" either; the volume is made on first use by whichever comes first.
Action parseVolume(Args& a, bool enter) {
    const std::string tag = a.word("TAG");
    return [tag, enter](Runner& r) {
        const char* command = enter ? "enter" : "exit";
        engine::GameObject& car = playerVehicle(r, command);
        engine::Collider& volume = syntheticVolume(r, tag);
        // As the trigger dispatch does: every enabled behaviour of the
        // vehicle's object, in component order.
        std::vector<engine::Ref<engine::Behaviour>> behaviours;
        // The list is copied before anything is called, since a handler may add or remove
        // components and so disturb a loop over the vehicle's own list.
        for (const auto& c : car.components())
            if (auto* b = dynamic_cast<engine::Behaviour*>(c.get()))
                behaviours.emplace_back(b);
        for (const engine::Ref<engine::Behaviour>& ref : behaviours) {
            // Tested again right before each call: a handler earlier in the list may have
            // destroyed or disabled this behaviour.
            engine::Behaviour* b = ref.get();
            if (!b || !b->isActiveAndEnabled())
                continue;
            if (enter)
                b->onTriggerEnter(volume);
            else
                b->onTriggerExit(volume);
        }
    };
}

Action parseTeleport(Args& a, const Runner&) {
    // The braces matter: they guarantee that the arguments are read from left to right, so X, Y
    // and Z take the words in that order. With parentheses the compiler could read them in another
    // order.
    const glm::vec3 to{a.number("X"), a.number("Y"), a.number("Z")};
    return [to](Runner& r) {
        engine::GameObject& car = playerVehicle(r, "teleport");
        car.transform.setPosition(to);
        // Without this the vehicle would arrive with its old speed and spin and drive off from the
        // new place. Its rotation is left as it was, and no frame runs here, so the next line that
        // runs frames shows the effect.
        if (auto* body = car.getComponent<engine::RigidBody>()) {
            body->setVelocity(glm::vec3(0.0f));
            body->setAngularVelocity(glm::vec3(0.0f));
        }
    };
}

// ---- dump sections -------------------------------------------------------------------

nlohmann::json renderJson(Runner& r) {
    engine::Engine& e = r.engine();
    engine::Camera* camera = nullptr;
    // The gameplay controller's own camera is preferred, since a scene may hold several. Elsewhere
    // the first camera found serves, and with none the camera fields are null.
    if (GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get())
        camera = gp->renderCamera();
    if (!camera)
        camera = e.findObjectOfType<engine::Camera>();
    const engine::RenderSettings& rs = e.renderSettings();
    // The sun the front end lights with: the first enabled directional light.
    nlohmann::json sun = nullptr;
    for (const engine::Light* light : e.findObjectsOfType<engine::Light>())
        if (light->enabled() && light->type == engine::LightType::Directional) {
            sun = colorJson(light->litColor());
            break;
        }
    return {{"quality", e.qualityLevel()},
            {"far_clip", camera ? floatJson(camera->farClipPlane) : nullptr},
            {"field_of_view", camera ? floatJson(camera->fieldOfView) : nullptr},
            {"camera", camera ? nlohmann::json(camera->gameObject().name) : nullptr},
            {"skybox", rs.skybox},
            {"ambient_sky", colorJson(rs.ambientSkyColor)},
            {"ambient_equator", colorJson(rs.ambientEquatorColor)},
            {"ambient_ground", colorJson(rs.ambientGroundColor)},
            {"sun_color", sun}};
}

// Entries are grouped by behaviour type and then method, not by object. Two objects of one type
// that each wait for the same method share one entry with "pending" 2, whose times are those of
// the first one met, not necessarily the earliest.
nlohmann::json invokesJson(Runner& r) {
    nlohmann::json out = nlohmann::json::object();
    for (engine::Behaviour* b : r.engine().behaviours()) {
        if (b->gameObject().pendingDestroy())
            continue;
        for (const engine::PendingInvoke& inv : b->pendingInvokes()) {
            // Indexing creates a null value for a new key, which is how the first invoke of a
            // group is told from later ones.
            nlohmann::json& entry = out[std::string(b->typeName())][inv.method];
            if (entry.is_null()) {
                entry = {{"next_at", secondsJson(inv.nextAt)},
                         {"interval", secondsJson(inv.interval)},
                         {"pending", 0}};
            }
            // The count starts at 0 and the first invoke is added here too, so one waiting invoke
            // gives 1.
            entry["pending"] = entry["pending"].get<int>() + 1;
        }
    }
    return out;
}

// Unlike playerVehicle this doesn't throw: a dump must work in any scene and before the intro is
// over. No controller or no vehicle gives null, and a vehicle not yet on the track is shown with
// "active" false.
nlohmann::json vehicleJson(Runner&) {
    GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get();
    engine::GameObject* car = gp ? gp->currentBus() : nullptr;
    if (!car)
        return nullptr;
    auto* v = car->getComponent<kit::VehicleController>();
    auto* body = car->getComponent<engine::RigidBody>();
    // Each key is present even when its component is missing, with null as the value, so paths
    // into the dump stay the same. The flags are wrapped in json because a bool and nullptr have
    // no common type for the conditional.
    nlohmann::json out = {{"name", car->name},
                          {"active", car->activeInHierarchy()},
                          {"position", vec3Json(car->transform.position())},
                          {"yaw", floatJson(yawOf(car->transform))},
                          {"speed", v ? floatJson(v->speed) : nullptr},
                          {"kinematic", body ? nlohmann::json(body->isKinematic) : nullptr},
                          {"nitro", v ? floatJson(v->nitroReserve) : nullptr},
                          {"can_control", v ? nlohmann::json(v->canControl) : nullptr},
                          {"computer_driven", v ? nlohmann::json(v->computerDriven) : nullptr},
                          {"camera_mode", nullptr},
                          {"autopilot", nullptr}};
    if (engine::GameObject* rigObject = gp->mainCamera.get())
        if (auto* rig = rigObject->getComponent<kit::CameraRig>())
            out["camera_mode"] = rig->cameraMode;
    // Stays null while the vehicle has no driver component; a driver that was switched off shows
    // "on" false and keeps its progress.
    if (auto* driver = car->getComponent<kit::ComputerDriver>())
        out["autopilot"] = {{"on", driver->enabled()},
                            {"next_waypoint", driver->nextWaypoint()},
                            {"waypoints", driver->route.waypoints.size()},
                            {"finished", driver->finished()},
                            {"resets", driver->stuckResets()}};
    return out;
}

nlohmann::json showroomJson(Runner& r) {
    auto* garage = dynamic_cast<VehicleSelection_Handler*>(
        r.engine().findBehaviourNamed("VehicleSelection_Handler"));
    // Null outside the garage, so a scenario can tell a missing showroom from one without a pivot.
    if (!garage)
        return nullptr;
    engine::GameObject* pivot = garage->pivot.get();
    return {{"pivot_yaw", pivot ? floatJson(yawOf(pivot->transform)) : nullptr},
            {"turn_rate", floatJson(garage->x)},
            {"shown_id", garage->shownId}};
}

}  // namespace

void registerPlayCommands(Runner& runner) {
    // One finger is made per runner and captured by the parser, so "down", "move" and "up" lines
    // all work on the same state.
    runner.addCommand("touch", touchParser(std::make_shared<Finger>()));
    runner.addCommand("autopilot", parseAutopilot);
    runner.addCommand("enter", [](Args& a, const Runner&) { return parseVolume(a, true); });
    runner.addCommand("exit", [](Args& a, const Runner&) { return parseVolume(a, false); });
    runner.addCommand("teleport", parseTeleport);
}

// The runner calls these anew for each dump, so they describe the game at that moment.
void registerPlayDumpSections(Runner& runner) {
    runner.addDumpSection("render", renderJson);
    runner.addDumpSection("invokes", invokesJson);
    runner.addDumpSection("vehicle", vehicleJson);
    runner.addDumpSection("showroom", showroomJson);
}

}  // namespace headless
