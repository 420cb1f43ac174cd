/*
 * Catches the player's vehicle in a trigger and puts it back at the current respawn point. caught
 * freezes the vehicle, then either revives it at once or opens the revive offer, depending on the
 * handler's FailCount. revive moves the vehicle and starts DelayTime, which gives it back to
 * physics shortly after; SkipReward is the way out of the offer without a revive. The respawn
 * point begins as the start marker and is replaced through assignRespawnPoint.
 */
#include "game/track/check_point_respawn.h"

#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics/colliders.h"
#include "engine/physics/rigid_body.h"
#include "game/core/game_constant.h"
#include "game/gameplay/game_play_script_handler.h"
#include "kit/vehicle_controller.h"

namespace {

// A kinematic vehicle hangs where it is: physics no longer moves it.
void setKinematic(engine::GameObject& player, bool on) {
    if (auto* body = player.getComponent<engine::RigidBody>())
        body->isKinematic = on;
    else
        engine::logger().warning("CheckPoint_Respawn: " + player.name + " has no RigidBody");
}

}  // namespace

void CheckPoint_Respawn::describe(engine::ClassBuilder<CheckPoint_Respawn>& c) {
    c.op("revive", &CheckPoint_Respawn::revive);
    c.op("SkipReward", &CheckPoint_Respawn::SkipReward);
}

void CheckPoint_Respawn::start() {
    gcp = this;
    Respawn_Pos = engine().findWithTag(kStartTag);
    if (Respawn_Pos)
        return;
    // A level built without its start marker still respawns somewhere sane.
    GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get();
    Respawn_Pos = gp ? gp->currentSpawnPoint() : nullptr;
    // Logged even when the spawn point stands in. With "nothing", revive has no place to move the
    // vehicle to and releases it where it hangs.
    engine::logger().error("CheckPoint_Respawn on " + gameObject().name +
                           ": no active object tagged \"Start\"; respawning at " +
                           (Respawn_Pos ? Respawn_Pos->name : std::string("nothing")));
}

// The latest call wins; no earlier point is remembered.
void CheckPoint_Respawn::assignRespawnPoint(engine::GameObject& obj) {
    Respawn_Pos = &obj;
}

void CheckPoint_Respawn::onTriggerEnter(engine::Collider& other) {
    caught(other.gameObject());
}

void CheckPoint_Respawn::caught(engine::GameObject& other) {
    if (other.tag != kPlayerTag)
        return;
    vehicle = &other;
    // Done before the handler is looked up, so the vehicle stops falling whichever way the catch
    // is settled.
    setKinematic(other, true);
    GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get();
    if (!gp) {
        engine::logger().error("CheckPoint_Respawn: vehicle caught without a gameplay controller");
        return;
    }
    ++gp->FailCount;
    // Counted before the test: a FailCount going from 0 to 1 gets the free revive, from 1 to 2 the
    // offer.
    if (gp->FailCount <= 1) {
        revive();
        gp->showFreeRespawnNotice();
        return;
    }
    if (engine::GameObject* offer = gp->WatchVideoDialogue_Revive.get())
        offer->setActive(true);
    gp->IsGameStarted = false;
}

void CheckPoint_Respawn::revive() {
    // A paid revive may reach a fall zone other than the one that caught
    // the vehicle.
    if (!vehicle)
        if (auto* vc = engine().findObjectOfType<kit::VehicleController>())
            vehicle = &vc->gameObject();

    engine::GameObject* v = vehicle.get();
    engine::GameObject* point = Respawn_Pos.get();
    engine::debugLog("CheckPoint_Respawn: revive by " + gameObject().name);
    engine::debugLog("CheckPoint_Respawn: vehicle " + (v ? v->name : std::string("none")) +
                     ", respawn point " + (point ? point->name : std::string("none")));
    // The vehicle is still kinematic when it was caught here, so physics does not pull at it while
    // it is placed.
    if (v && point) {
        // World placement: a checkpoint may sit under a moved parent.
        v->transform.setPosition(point->transform.position());
        v->transform.setRotation(point->transform.rotation());
    }
    engine::debugLog("CheckPoint_Respawn: respawnCount " +
                     std::to_string(GameConstant::respawnCount));
    // Runs even without a respawn point, as otherwise the vehicle would stay frozen.
    if (v)
        startSequence(DelayTime(vehicle));

    // Also reached by the free revive, where no offer was opened by this catch; hiding it then
    // changes nothing.
    if (GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get()) {
        if (engine::GameObject* offer = gp->WatchVideoDialogue_Revive.get())
            offer->setActive(false);
        if (engine::GameObject* nos = gp->latestNos.get())
            nos->setActive(true);
    }
    // Raised after the log line above, which therefore shows the count before this revive, and
    // raised even if no vehicle was found.
    ++GameConstant::respawnCount;
}

// Player is taken by value so that the coroutine keeps its own reference after revive has
// returned. It is looked up again after the wait, since the object may be gone by then.
engine::Sequence CheckPoint_Respawn::DelayTime(engine::Ref<engine::GameObject> Player) {
    co_await engine::WaitGame{0.1};
    if (engine::GameObject* p = Player.get())
        setKinematic(*p, false);
}

// Does not move or release the vehicle; what follows is left to the handler's Skip_Dialogue.
void CheckPoint_Respawn::SkipReward() {
    GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get();
    if (!gp)
        return;
    if (engine::GameObject* offer = gp->WatchVideoDialogue_Revive.get())
        offer->setActive(false);
    gp->Skip_Dialogue();
}
