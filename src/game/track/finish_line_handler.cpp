#include "game/track/finish_line_handler.h"

#include <string>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics/colliders.h"
#include "engine/physics/rigid_body.h"
#include "engine/render.h"
#include "game/audio/sound_manager_script.h"
#include "game/core/game_constant.h"
#include "game/gameplay/game_play_script_handler.h"
#include "kit/camera_rig.h"

namespace {

GamePlayScript_Handler* controller() {
    return GamePlayScript_Handler::gph.get();
}

void setActive(const engine::Ref<engine::GameObject>& object, bool on) {
    if (engine::GameObject* o = object.get())
        o->setActive(on);
}

// Both flags in one step: a request replaces one the controller has not
// served yet.
void requestOutcome(bool complete) {
    if (GamePlayScript_Handler* gp = controller()) {
        gp->level_complete_test = complete;
        gp->level_fail_test = !complete;
    }
}

}  // namespace

void FinishLineHandler::describe(engine::ClassBuilder<FinishLineHandler>& c) {
    c.field("once", &FinishLineHandler::once);
    c.field("turn", &FinishLineHandler::turn);
}

// ---- trigger handlers --------------------------------------------------------

void FinishLineHandler::onTriggerEnter(engine::Collider& other) {
    engine::GameObject& volume = other.gameObject();
    const std::string& tag = volume.tag;
    if (tag == kLevelcompleteTag) {
        startSequence(LevelCompleteHandler());
    } else if (tag == kLevelFailTag) {
        startSequence(LevelFailHandler());
    } else if (tag == kNosPickUpTag) {
        collectNitro(volume);
    } else if (tag == kBoostTag) {
        if (GamePlayScript_Handler* gp = controller())
            gp->isNosActive = true;
    } else if (tag == kStuntTag) {
        startSequence(StuntEffect());
    } else if (tag == kGravityTag) {
        startSequence(GravityHandler());
    } else if (tag == kFinishTriggerTag) {
        startSequence(delay());
    } else if (tag == kDoorTag) {
        openDoor(volume);
    } else if (tag == kColorChangeTag) {
        if (!once)
            once = true;
    } else if (tag == kTutorialTag) {
        showTutorial(volume);
    }
}

void FinishLineHandler::onTriggerExit(engine::Collider& other) {
    if (other.gameObject().tag != kBoostTag)
        return;
    if (GamePlayScript_Handler* gp = controller())
        gp->isNosActive = false;
    engine::debugLog("FinishLineHandler: " + gameObject().name + " left boost volume " +
                     other.gameObject().name);
}

void FinishLineHandler::collectNitro(engine::GameObject& pickUp) {
    // Remembered so that a revive can put the last pick-up back.
    if (GamePlayScript_Handler* gp = controller())
        gp->latestNos = &pickUp;
    pickUp.setActive(false);
    ++GameConstant::nosCount;
}

void FinishLineHandler::openDoor(engine::GameObject& volume) {
    engine::GameObject* door = volume.parent();
    engine::Animation* anim = door ? door->getComponent<engine::Animation>() : nullptr;
    if (!anim) {
        engine::logger().warning("FinishLineHandler: door volume " + volume.name +
                                 " has no parent with an Animation");
        return;
    }
    // A door is built with its Animation switched off and opens when it is
    // switched on; our Animation does not play by itself, so the switch
    // plays the door's clip. Switching it on again later changes nothing.
    if (anim->enabled())
        return;
    anim->setEnabled(true);
    if (!anim->clips.empty())
        anim->play(anim->clips.front().name);
}

void FinishLineHandler::showTutorial(engine::GameObject& volume) {
    if (GamePlayScript_Handler* gp = controller())
        setActive(gp->tutorialimage, true);
    // Not 0: game-time waits would hang behind the overlay.
    engine().time().timeScale = GamePlayScript_Handler::kFrozenTimeScale;
    volume.setActive(false);
}

void FinishLineHandler::setCameraMode(int mode) const {
    GamePlayScript_Handler* gp = controller();
    engine::GameObject* rigObject = gp ? gp->mainCamera.get() : nullptr;
    if (kit::CameraRig* rig = rigObject ? rigObject->getComponent<kit::CameraRig>() : nullptr)
        rig->setCameraMode(mode);
}

// ---- sequences ---------------------------------------------------------------

// Real time: a pause behind the finish line does not hold the completion back.
engine::Sequence FinishLineHandler::LevelCompleteHandler() {
    if (GamePlayScript_Handler* gp = controller()) {
        gp->finishCrossed();
        gp->IsGameStarted = false;
        setActive(gp->controls, false);
    }
    setCameraMode(kit::CameraRig::kCinematic);
    co_await engine::WaitReal{kCompleteDelay};
    requestOutcome(true);
}

// Game time: a pause holds the failure back, slow motion stretches it.
engine::Sequence FinishLineHandler::LevelFailHandler() {
    co_await engine::WaitGame{kFailDelay};
    requestOutcome(false);
}

engine::Sequence FinishLineHandler::GravityHandler() {
    engine::debugLog(kGravityLine);
    if (GamePlayScript_Handler* gp = controller())
        gp->finishCrossed();
    engine::GameObject& self = gameObject();
    engine::Ref<engine::RigidBody> body = self.getComponent<engine::RigidBody>();
    engine::Ref<engine::ConstantForce> push = self.getComponent<engine::ConstantForce>();
    if (!body || !push)
        engine::logger().warning("FinishLineHandler: " + self.name +
                                 " lacks a RigidBody or ConstantForce for the gravity flight");

    setActive(endCamera, true);
    if (body)
        body->useGravity = false;
    if (push)
        push->setEnabled(true);  // its force carries the vehicle through the flight

    co_await engine::WaitReal{kGravityFlight};
    if (body)
        body->useGravity = true;
    setActive(endCamera, false);
    if (push)
        push->setEnabled(false);

    co_await engine::WaitReal{kGravityLanding};
    requestOutcome(true);
}

engine::Sequence FinishLineHandler::StuntEffect() {
    if (GamePlayScript_Handler* gp = controller())
        setActive(gp->mainCamera, true);
    setCameraMode(kit::CameraRig::kCinematic);
    engine().time().timeScale = kStuntTimeScale;

    co_await engine::WaitReal{kStuntSlowMotion};
    setCameraMode(kit::CameraRig::kThirdPerson);

    // Adds to whatever the scale is now, so overlapping stunts climb back
    // together; the last step may overshoot 1 slightly and is left there.
    // A game frozen behind a dialog (pause, outcome, tutorial) stays frozen:
    // the ramp waits, and ends once the dialog's resume sets the scale to 1.
    while (engine().time().timeScale < 1.0f) {
        engine::Time& t = engine().time();
        if (t.timeScale > GamePlayScript_Handler::kFrozenTimeScale)
            t.timeScale += kStuntRampRate * t.unscaledDeltaTime;
        co_await engine::NextFrame{};
    }
}

engine::Sequence FinishLineHandler::delay() {
    if (SoundManager_Script* sm = SoundManager_Script::_instance.get()) {
        sm->Crowd_Sound(sm->crowd, kCrowdVolume);
        // The gameplay start-up switched the listener off.
        if (auto* listener = sm->gameObject().getComponent<engine::AudioListener>())
            listener->setEnabled(true);
        if (engine::GameObject* first = sm->gameObject().child(0))
            if (auto* source = first->getComponent<engine::AudioSource>())
                source->loop = true;
    }
    turn = true;
    co_await engine::WaitReal{kCrowdTurn};
    turn = false;
}
