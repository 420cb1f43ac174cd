#pragma once
// One level of the gameplay scene: its settings and its optional intro
// cut-scene. The level object (track, props, volumes, lights) carries this
// behaviour; the gameplay controller activates the chosen level's object and
// reads these settings through its `currentArchitecture`.

#include <string>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/reflect.h"
#include "engine/render.h"
#include "engine/sequence.h"
#include "engine/ui.h"

class LevelArchitechture : public engine::Behaviour {
    STUNT_BEHAVIOUR(LevelArchitechture)

    // Carried with the level; the vehicle spawns at the controller's own
    // per-level spawn point instead.
    engine::Ref<engine::GameObject> spawnPoint;
    // The lift that raises the vehicle: clip "StartEffect", played by the
    // intro of a level without a cut-scene.
    engine::Ref<engine::Animation> startAnim;
    bool containsCutScene = false;             // open with cutSceneInitilized instead of the lift
    bool isFirstLevel = false;                 // four-shot cut-scene (children 0..3 of `cutscene`)
    float delay = 0.0f;                        // single-shot cut-scene length, seconds of game time
    engine::Ref<engine::GameObject> cutscene;  // root of the cut-scene, inactive until shown
    engine::Ref<engine::GameObject> endCamera1;
    engine::Color skycolor{0, 0, 0, 0};
    engine::Color equatorcolr{0, 0, 0, 0};
    engine::Color groundcolor{0, 0, 0, 0};
    engine::Color fog_Color{0, 0, 0, 0};
    std::string skyBox;
    engine::Ref<engine::GameObject> directional_light;  // switched on before the first frame
    bool isNosAvailable = false;
    bool isRain = false;  // the controller switches the rain effect on
    bool isMegaRamp = false;
    int LevelReward = 0;  // coins paid by completing the level
    // Seconds the extra-time video adds when the countdown has run out.
    float extraTimeSeconds = 30.0f;

    // The intro cut-scene, not yet started. Waits are in game time; at its
    // end it hands over to the controller's intro unless the player skipped.
    engine::Sequence cutSceneInitilized();

  private:
    void showShot(int index, bool on);
};
