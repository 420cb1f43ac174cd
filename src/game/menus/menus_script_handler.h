#pragma once
// The controller of the menu scene: opens the scene (music, saved volumes,
// the first-run bonus, the ways back from the gameplay scene), switches the
// menu's screens, handles the back key and the exit dialog, pays rewarded
// videos watched in the menu, and runs mode and level selection up to the
// load of the gameplay scene.
//
// It should sit on an object of its own that stays active for the whole
// scene: its timed sequences (loading overlay, level start) die with it.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/reflect.h"
#include "engine/sequence.h"
#include "engine/ui.h"
#include "game/services/consent_script.h"

class VehicleSelection_Handler;

class Menus_Script_Handler : public engine::Behaviour {
    STUNT_BEHAVIOUR(Menus_Script_Handler)

    // The live menu controller; the garage and the selection screens reach it here.
    static inline engine::Ref<Menus_Script_Handler> msh;

    static constexpr int kGameplayScene = 2;
    static constexpr int kLowMemoryMB = 2048;  // this much or less runs the lowest quality
    static constexpr int kLowQualityLevel = 0;
    static constexpr int kHighQualityLevel = 2;
    static constexpr float kMenuMusicVolume = 0.3f;  // under the menu, whatever the setting
    static constexpr int kFirstRunCoins = 500;
    static constexpr int kLevelStartInterstitial = 5;
    static constexpr double kLoadingOverlaySeconds = 0.5;  // game time
    static constexpr double kLevelLoadSeconds = 3.0;       // game time
    static constexpr int kLevelTrack = 0;  // every mode shares one level progression
    static constexpr const char* kDefaultDeveloperPageLink =
        "https://play.google.com/store/apps/dev?id=StuntRunGames";
    static constexpr const char* kDefaultPrivacyPolicyLink =
        ConsentScript::kDefaultPrivacyPolicyLink;

    // ---- scene configuration (wired by the scene) ----------------------------
    engine::Ref<engine::GameObject> loadingScreenObject;     // full-screen loading overlay
    engine::Ref<engine::GameObject> main_menu_screen;        // main menu panel
    engine::Ref<engine::GameObject> level_selection_Bigner;  // level list panel
    engine::Ref<engine::GameObject> ModeSelectionScreen;     // mode selection panel
    engine::Ref<engine::GameObject> settings_Dialoug;        // settings dialog
    bool inLevelSelection = false;                           // the level list is the current screen
    engine::Ref<engine::Slider> volumeSilder_ref;            // overall volume slider
    engine::Ref<engine::Slider> musicSilder_ref;             // music volume slider
    bool notInStore = false;         // lets the back key step back in mode and level selection
    std::string currentPrivacyLink;  // opened by privacyButton_Click
    engine::Ref<engine::GameObject> vehicleSelection_Canvas;    // garage user interface
    engine::Ref<engine::GameObject> vehicleSelection_Showroom;  // garage models and pivot
    engine::Ref<engine::Text> storeCoinBar;                     // coin display of the menu
    engine::Ref<engine::Text> vehicleSelectionCoinBar;          // coin display of the garage
    engine::Ref<VehicleSelection_Handler> vsh;                  // the garage controller
    bool inModeSelection = false;                   // mode selection is the current screen
    engine::Ref<engine::GameObject> bonusDialogue;  // welcome bonus of the first launch
    bool xpRewarded = false;  // the pending rewarded video pays coins (true) or a level (false)
    engine::Ref<engine::GameObject> exitDialogue;  // exit confirmation dialog
    // Level buttons in level order; each one's first child is its lock overlay.
    std::vector<engine::Ref<engine::GameObject>> stuntMode;
    engine::Ref<engine::GameObject> unlockLevelsButton;  // next level for a rewarded video

    std::string developerPageLink = kDefaultDeveloperPageLink;  // opened by moreAppsButton
    std::string privacyPolicyLink = kDefaultPrivacyPolicyLink;  // opened by PrivacyButton

    // ---- engine callbacks ----------------------------------------------------
    void awake() override;      // time scale 1, publishes msh, quality level from memory
    void onEnable() override;   // subscribes rewardedAdCompleted to the shown notification
    void onDisable() override;  // and removes it
    void start() override;      // music, volumes, overlay and banner, bonus, return paths
    void update() override;     // the back key

    // ---- screens ---------------------------------------------------------------
    void playButton();                // to mode selection (also asks for the banner)
    void GotoVehicle();               // main menu to the garage
    void backFromVehicleSelection();  // garage to the main menu
    void backButton();                // one screen back: mode selection or level list
    void settingsDialoug(bool temp);  // shows (true) or hides (false) the settings
    void closeWelcome();
    void closeExitDialogue();  // the exit dialog's "stay" control
    void Quit_Game();

    // ---- rewarded videos -------------------------------------------------------
    void showRewardedAd_Coins();  // next video pays the bank's videoReward
    void showRewardedAd();        // next video unlocks the first locked level
    void rewardedAdCompleted();   // pays the pending reward; every notification pays again

    void updateAllCoins();  // both coin displays from the bank

    // ---- outside links ---------------------------------------------------------
    void rateUSButton();
    void MoreGames();
    void moreAppsButton();
    void PrivacyButton();
    void privacyButton_Click();

    // ---- mode and level selection ----------------------------------------------
    void ModeClick(int modeId);  // modes count from 1; opens the level list
    void BiggnerLevels();        // shows the level list on the stunt levels; no flag changes
    void levelCheck();           // lock overlays from the level status of track 0
    void level_selection_initaliztion();
    void levelcheck();                // leaves the level list (flag only)
    void PlayLevel(int levelNumber);  // levels count from 1; loads the gameplay scene

  private:
    engine::Sequence loadingOverlay();
    engine::Sequence startLevel();
    void rewardedLevelUnlock();

    engine::Subscription rewardedSubscription_;  // while enabled
};
