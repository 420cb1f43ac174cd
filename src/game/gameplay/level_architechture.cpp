/*
 * Plays a level's opening cut-scene and hands over to the controller's intro. The controller
 * starts cutSceneInitilized(), which reveals the skip button, steps through the shots or waits out
 * a single one, and then starts IntializeBus() unless a skip already has.
 */
#include "game/gameplay/level_architechture.h"

#include "engine/log.h"
#include "game/gameplay/game_play_script_handler.h"

void LevelArchitechture::describe(engine::ClassBuilder<LevelArchitechture>& c) {
    c.field("containsCutScene", &LevelArchitechture::containsCutScene);
    c.field("isFirstLevel", &LevelArchitechture::isFirstLevel);
    c.field("delay", &LevelArchitechture::delay);
    c.field("skyBox", &LevelArchitechture::skyBox);
    c.field("isNosAvailable", &LevelArchitechture::isNosAvailable);
    c.field("isRain", &LevelArchitechture::isRain);
    c.field("isMegaRamp", &LevelArchitechture::isMegaRamp);
    c.field("LevelReward", &LevelArchitechture::LevelReward);
    c.field("extraTimeSeconds", &LevelArchitechture::extraTimeSeconds);
}

void LevelArchitechture::showShot(int index, bool on) {
    engine::GameObject* root = cutscene.get();
    if (!root)
        return;
    // A missing shot only logs a warning, so the sequence keeps its timing and still reaches the
    // intro.
    if (engine::GameObject* shot = root->child(static_cast<std::size_t>(index)))
        shot->setActive(on);
    else
        engine::logger().warning("LevelArchitechture on " + gameObject().name +
                                 ": cutscene has no shot " + std::to_string(index));
}

engine::Sequence LevelArchitechture::cutSceneInitilized() {
    // The controller owns this sequence; the level object may go first.
    engine::Ref<LevelArchitechture> self(this);
    if (engine::GameObject* root = cutscene.get())
        root->setActive(true);
    if (GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get())
        if (engine::GameObject* skip = gp->skipbutton.get())
            skip->setActive(true);

    // Runs 1 + 3 + 5 + 3 + 5 = 17 seconds. Each new shot is switched on before the old one goes
    // off, so no moment is left without a shot.
    if (isFirstLevel) {
        co_await engine::WaitGame{1.0};
        if (!self)
            co_return;
        showShot(0, true);
        co_await engine::WaitGame{3.0};
        if (!self)
            co_return;
        showShot(1, true);
        showShot(0, false);
        co_await engine::WaitGame{5.0};
        if (!self)
            co_return;
        showShot(2, true);
        showShot(1, false);
        co_await engine::WaitGame{3.0};
        if (!self)
            co_return;
        showShot(3, true);
        showShot(2, false);
        co_await engine::WaitGame{5.0};
    } else {
        // No shot is switched here; what shows is whatever is already active under the root.
        co_await engine::WaitGame{delay};
    }
    if (!self)
        co_return;

    // A skip has already started the intro; it must run only once.
    GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get();
    if (gp && !gp->isCutSceneSkipped)
        startSequence(gp->IntializeBus());
    // Repeats what a skip has done, which is harmless, and is the only cleanup when the cut-scene
    // plays out.
    if (engine::GameObject* root = cutscene.get())
        root->setActive(false);
}
