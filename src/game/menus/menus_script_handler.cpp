/*
 * Runs the menu scene as a set of panels switched on and off, with flags remembering which one the
 * player is on. Setup applies sound, quality and the first-launch bonus, then goes on to mode
 * selection or the garage when a value left behind asks for it. After that, button operations move
 * between panels, and inModeSelection and inLevelSelection tell update and backButton where a back
 * press leads. A rewarded video is requested in one method and paid in another, joined only by
 * xpRewarded. Choosing a level stores its number before a timed sequence loads the gameplay scene.
 */
#include "game/menus/menus_script_handler.h"

#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "game/audio/sound_manager_script.h"
#include "game/core/game_constant.h"
#include "game/core/my_store_handler.h"
#include "game/core/pref_keys.h"
#include "game/core/wiring.h"
#include "game/garage/vehicle_selection_handler.h"
#include "game/records/records_board.h"
#include "game/services/ads_utility.h"
#include "game/services/custom_analytics.h"
#include "sdk/services.h"

// Two of these names differ only in the case of one letter: levelCheck redraws the lock overlays,
// while levelcheck clears inLevelSelection. Swapping them in a scene would still resolve to a
// method, just the wrong one.
void Menus_Script_Handler::describe(engine::ClassBuilder<Menus_Script_Handler>& c) {
    c.op("playButton", &Menus_Script_Handler::playButton);
    c.op("GotoVehicle", &Menus_Script_Handler::GotoVehicle);
    c.op("backFromVehicleSelection", &Menus_Script_Handler::backFromVehicleSelection);
    c.op("backButton", &Menus_Script_Handler::backButton);
    c.op("settingsDialoug", &Menus_Script_Handler::settingsDialoug);
    c.op("closeWelcome", &Menus_Script_Handler::closeWelcome);
    c.op("closeExitDialogue", &Menus_Script_Handler::closeExitDialogue);
    c.op("Quit_Game", &Menus_Script_Handler::Quit_Game);
    c.op("showRewardedAd_Coins", &Menus_Script_Handler::showRewardedAd_Coins);
    c.op("showRewardedAd", &Menus_Script_Handler::showRewardedAd);
    c.op("rewardedAdCompleted", &Menus_Script_Handler::rewardedAdCompleted);
    c.op("updateAllCoins", &Menus_Script_Handler::updateAllCoins);
    c.op("rateUSButton", &Menus_Script_Handler::rateUSButton);
    c.op("MoreGames", &Menus_Script_Handler::MoreGames);
    c.op("moreAppsButton", &Menus_Script_Handler::moreAppsButton);
    c.op("PrivacyButton", &Menus_Script_Handler::PrivacyButton);
    c.op("privacyButton_Click", &Menus_Script_Handler::privacyButton_Click);
    c.op("ModeClick", &Menus_Script_Handler::ModeClick);
    c.op("BiggnerLevels", &Menus_Script_Handler::BiggnerLevels);
    c.op("levelCheck", &Menus_Script_Handler::levelCheck);
    c.op("level_selection_initaliztion", &Menus_Script_Handler::level_selection_initaliztion);
    c.op("levelcheck", &Menus_Script_Handler::levelcheck);
    c.op("PlayLevel", &Menus_Script_Handler::PlayLevel);
    c.field("inLevelSelection", &Menus_Script_Handler::inLevelSelection);
    c.field("notInStore", &Menus_Script_Handler::notInStore);
    c.field("currentPrivacyLink", &Menus_Script_Handler::currentPrivacyLink);
    c.field("inModeSelection", &Menus_Script_Handler::inModeSelection);
    c.field("xpRewarded", &Menus_Script_Handler::xpRewarded);
    c.field("developerPageLink", &Menus_Script_Handler::developerPageLink);
    c.field("privacyPolicyLink", &Menus_Script_Handler::privacyPolicyLink);
}

namespace {

constexpr const char* kWho = "Menus_Script_Handler";

// The field text is written by hand at each call, so renaming a member means changing its text
// too.
void setShown(const engine::Ref<engine::GameObject>& object, bool shown, const char* field) {
    wiring::setShown(object, shown, kWho, field);
}

void clickSound() {
    SoundManager_Script::clickIfPresent();
}

// Logs and returns null when no bank exists, so callers test the result and skip their coin work
// while the rest of the menu carries on.
MyStoreHandler* bank() {
    MyStoreHandler* b = MyStoreHandler::myStoreInstance.get();
    if (!b)
        engine::logger().error(std::string(kWho) +
                               ": no MyStoreHandler; the coin bank must exist before the menu");
    return b;
}

// An empty address ends in a log line plus a notice to the player, so the press does not go
// unanswered. Other text goes to the device as it is, with no check of its form.
void openLink(engine::Engine& e, const std::string& url, const char* what) {
    if (url.empty()) {
        engine::logger().error(std::string(kWho) + ": " + what + " is empty; nothing to open");
        e.device().showNotice(std::string(engine::kLinkNotOpenedNotice));
        return;
    }
    e.device().openURL(url);
}

}  // namespace

// ---- engine callbacks --------------------------------------------------------

void Menus_Script_Handler::awake() {
    // The overlay and level-load waits count game time, so a time scale of 0 carried over from
    // another scene would keep them from ending.
    engine().time().timeScale = 1.0f;
    msh = this;
    // The limit itself counts as low memory: 2048 MB gives level 0 and 2049 MB gives level 2.
    // Level 1 is not chosen here.
    const bool lowMemory = engine().device().systemMemoryMB <= kLowMemoryMB;
    engine().setQualityLevel(lowMemory ? kLowQualityLevel : kHighQualityLevel);
}

void Menus_Script_Handler::onEnable() {
    // The callback holds a plain pointer to this object, so the subscription has to end with the
    // enabled state; onDisable drops it through the stored handle.
    rewardedSubscription_ =
        sdk::services().mediation.rewardedVideoShown.subscribe([this] { rewardedAdCompleted(); });
}

void Menus_Script_Handler::onDisable() {
    rewardedSubscription_.reset();
}

void Menus_Script_Handler::start() {
    engine::PreferencesStore& prefs = engine().prefs();

    // Music and volumes.
    if (SoundManager_Script* sm = SoundManager_Script::_instance.get()) {
        sm->playMusic_Sound(sm->mmSound, 1.0f);
        // The sliders are handed over before the stored volumes are applied, so the sound manager
        // already holds this scene's sliders by then. A volume that was never stored counts as 1,
        // full.
        sm->volumeSilder = volumeSilder_ref;
        sm->musicSilder = musicSilder_ref;
        sm->AudioListinerVolume(prefs.getFloat(keys::savedVolume, 1.0f));
        sm->AudioListinerMusic(prefs.getFloat(keys::savedMusicVolume, 1.0f));
        // The menu plays its music low; the slider keeps showing the stored
        // setting until the player moves it.
        if (engine::AudioSource* music = sm->musicSource())
            music->volume = kMenuMusicVolume;
    } else {
        engine::logger().error(std::string(kWho) +
                               ": no SoundManager_Script; menu music and volumes not applied");
    }

    // The rest of start does not wait for this sequence; the bonus and the return paths below are
    // handled while the overlay is still timing out.
    startSequence(loadingOverlay());

    // First launch: the balance becomes the welcome bonus, whatever it was.
    if (prefs.getInt(keys::newDownload, 0) == 0) {
        setShown(bonusDialogue, true, "bonusDialogue");
        // The stored flag goes from 0 to 1 here, which makes later launches skip the block.
        prefs.setInt(keys::newDownload, 1);
        if (MyStoreHandler* b = bank())
            b->setTotalCoins(kFirstRunCoins);
        CustomAnalytics::logDesignEvent("First_Open");
    }

    // Back from the gameplay scene after every fifth level.
    if (prefs.getString(keys::Coming_From_GP_Next) == keys::comingFromGpYes) {
        playButton();
        // Deleting the key makes the jump happen once; if it stayed, the next load of the menu
        // would open mode selection again.
        prefs.deleteKey(keys::Coming_From_GP_Next);
    }

    // Back from the gameplay scene to buy the vehicle that became affordable.
    if (GameConstant::screenNo == 1) {
        setShown(main_menu_screen, false, "main_menu_screen");
        setShown(vehicleSelection_Canvas, true, "vehicleSelection_Canvas");
        setShown(vehicleSelection_Showroom, true, "vehicleSelection_Showroom");
        // The canvas has to be shown first: showing it runs the garage's enable step, which takes
        // shownId from the selected vehicle, and initializeData then refreshes the garage on that
        // basis.
        if (VehicleSelection_Handler* garage = vsh.get())
            garage->initializeData();
        else
            engine::logger().error(std::string(kWho) + ": vsh is not wired");
    }
}

// The banner is requested only once the overlay is hidden again, half a second of game time later.
engine::Sequence Menus_Script_Handler::loadingOverlay() {
    setShown(loadingScreenObject, true, "loadingScreenObject");
    co_await engine::WaitGame{kLoadingOverlaySeconds};
    setShown(loadingScreenObject, false, "loadingScreenObject");
    engine::logger().debug("Banner Call Sent Now Show Ad = Banner");
    AdsUtility::showBanner();
}

void Menus_Script_Handler::update() {
    const bool backDown = engine().input().backKeyDown();
    // The records screen lies over the main menu and takes the back key.
    if (backDown && RecordsBoard::backFromRecords())
        return;
    // The return covers every case on these two screens, so the exit dialog cannot open from them.
    // While notInStore is false, a back press here does nothing.
    if (inLevelSelection || inModeSelection) {
        if (notInStore && backDown)
            backButton();
        return;
    }
    // Main menu and garage: every press asks again; nothing debounces it.
    if (backDown) {
        engine::logger().error("escape pressed");
        engine::logger().debug("Interstitial Call Sent Now Show Ad = AppExit Interstitial");
        AdsUtility::showExitAd();
        setShown(exitDialogue, true, "exitDialogue");
    }
}

// ---- screens -----------------------------------------------------------------

void Menus_Script_Handler::playButton() {
    clickSound();
    // From here on update sends the back key to backButton instead of the exit dialog. Both the
    // main menu and the garage are hidden below because this screen can be reached from either,
    // and start calls it too.
    inModeSelection = true;
    setShown(main_menu_screen, false, "main_menu_screen");
    setShown(vehicleSelection_Canvas, false, "vehicleSelection_Canvas");
    setShown(vehicleSelection_Showroom, false, "vehicleSelection_Showroom");
    setShown(ModeSelectionScreen, true, "ModeSelectionScreen");
    AdsUtility::showBanner();
}

void Menus_Script_Handler::GotoVehicle() {
    setShown(main_menu_screen, false, "main_menu_screen");
    setShown(vehicleSelection_Canvas, true, "vehicleSelection_Canvas");
    setShown(vehicleSelection_Showroom, true, "vehicleSelection_Showroom");
    if (VehicleSelection_Handler* garage = vsh.get())
        garage->initializeData();
    else
        engine::logger().error(std::string(kWho) + ": vsh is not wired");
}

void Menus_Script_Handler::backFromVehicleSelection() {
    // Opens the notInStore gate in update, so that back presses work in mode and level selection
    // from now on.
    notInStore = true;
    setShown(vehicleSelection_Canvas, false, "vehicleSelection_Canvas");
    setShown(vehicleSelection_Showroom, false, "vehicleSelection_Showroom");
    setShown(main_menu_screen, true, "main_menu_screen");
}

void Menus_Script_Handler::backButton() {
    clickSound();
    // The mode test must stay ahead of the level test. From the level list only inLevelSelection
    // is true, so this block is skipped and the next one sets inModeSelection, a single step back.
    // In the opposite order the flag just set would satisfy this test as well, and one press would
    // drop from the level list straight to the garage.
    if (inModeSelection) {
        // Back to the garage as it was left: only its enable step runs.
        inModeSelection = false;
        setShown(vehicleSelection_Canvas, true, "vehicleSelection_Canvas");
        setShown(vehicleSelection_Showroom, true, "vehicleSelection_Showroom");
        setShown(ModeSelectionScreen, false, "ModeSelectionScreen");
    }
    if (inLevelSelection) {
        inLevelSelection = false;
        inModeSelection = true;
        setShown(level_selection_Bigner, false, "level_selection_Bigner");
        setShown(ModeSelectionScreen, true, "ModeSelectionScreen");
    }
}

void Menus_Script_Handler::settingsDialoug(bool temp) {
    clickSound();
    setShown(settings_Dialoug, temp, "settings_Dialoug");
}

void Menus_Script_Handler::closeWelcome() {
    clickSound();
    setShown(bonusDialogue, false, "bonusDialogue");
}

void Menus_Script_Handler::closeExitDialogue() {
    clickSound();
    setShown(exitDialogue, false, "exitDialogue");
}

void Menus_Script_Handler::Quit_Game() {
    engine().device().quit();
}

// ---- rewarded videos -----------------------------------------------------------

void Menus_Script_Handler::showRewardedAd_Coins() {
    // The completion callback takes no argument, so this flag is its only way to know what to pay.
    // It must be set before the video is requested, and a later request of the other kind
    // overrides it.
    xpRewarded = true;
    AdsUtility::showRewardedVideo();
}

void Menus_Script_Handler::showRewardedAd() {
    xpRewarded = false;
    AdsUtility::showRewardedVideo();
}

void Menus_Script_Handler::rewardedAdCompleted() {
    engine::logger().debug("levels unlocked out side");
    if (xpRewarded) {
        // addCoins works out the new balance and setTotalCoins stores it. The displays are
        // refreshed afterwards because updateAllCoins reads the bank again.
        if (MyStoreHandler* b = bank())
            b->setTotalCoins(MyStoreHandler::addCoins(b->getTotalCoins(), b->videoReward));
        if (Menus_Script_Handler* live = msh.get())
            live->updateAllCoins();
        return;
    }
    rewardedLevelUnlock();
}

// Opens the first level still locked and stops there. With ten buttons and levels 0 to 2 open,
// index 3 is opened and the loop breaks. When index 9 is the one opened, 9 + 1 equals 10 and the
// unlock button is hidden. If all are open already, no status changes. The locks are redrawn in
// every case, even when selectedMode is not 0 and the loop is skipped.
void Menus_Script_Handler::rewardedLevelUnlock() {
    if (GameConstant::selectedMode == 0) {
        const int levels = static_cast<int>(stuntMode.size());
        for (int i = 0; i < levels; ++i) {
            if (GameConstant::GetLevelStatus(kLevelTrack, i))
                continue;
            GameConstant::SetLevelStatus(kLevelTrack, i);
            // Nothing is left to unlock after the last level.
            if (i + 1 == levels)
                setShown(unlockLevelsButton, false, "unlockLevelsButton");
            break;
        }
    }
    engine().time().timeScale = 1.0f;
    levelCheck();
}

void Menus_Script_Handler::updateAllCoins() {
    MyStoreHandler* b = bank();
    if (!b)
        return;
    // The two displays are checked separately, so one that is not wired does not keep the other
    // from being updated.
    if (engine::Text* t = storeCoinBar.get())
        t->text = std::to_string(b->getTotalCoins());
    else
        engine::logger().error(std::string(kWho) + ": storeCoinBar is not wired");
    if (engine::Text* t = vehicleSelectionCoinBar.get())
        t->text = std::to_string(b->getTotalCoins());
    else
        engine::logger().error(std::string(kWho) + ": vehicleSelectionCoinBar is not wired");
}

// ---- outside links ---------------------------------------------------------------

void Menus_Script_Handler::rateUSButton() {
    clickSound();
    // The service's rate-us address ends in "id=": the store page needs this
    // application's identifier after it, which the ads façade adds.
    AdsUtility::openRateApp();
}

void Menus_Script_Handler::MoreGames() {
    clickSound();
    openLink(engine(), sdk::services().mediation.moreGamesAddress, "moreGamesAddress");
}

void Menus_Script_Handler::moreAppsButton() {
    clickSound();
    CustomAnalytics::logDesignEvent("more_Button");
    openLink(engine(), developerPageLink, "developerPageLink");
}

void Menus_Script_Handler::PrivacyButton() {
    clickSound();
    openLink(engine(), privacyPolicyLink, "privacyPolicyLink");
}

void Menus_Script_Handler::privacyButton_Click() {
    clickSound();
    // This address starts out empty, unlike the developer and privacy policy links, so until
    // something sets it a press ends in openLink's notice.
    openLink(engine(), currentPrivacyLink, "currentPrivacyLink");
}

// ---- mode and level selection ------------------------------------------------------

void Menus_Script_Handler::ModeClick(int modeId) {
    inLevelSelection = true;
    engine().time().timeScale = 1.0f;
    // The locks are brought up to date before the level panel is shown. They do not depend on the
    // mode, so ModeNo can be set afterwards.
    levelCheck();
    setShown(ModeSelectionScreen, false, "ModeSelectionScreen");
    // Only one of the two selection flags may be true at a time; backButton relies on that to move
    // a single screen.
    inModeSelection = false;
    GameConstant::ModeNo = modeId;
    setShown(level_selection_Bigner, true, "level_selection_Bigner");
}

void Menus_Script_Handler::BiggnerLevels() {
    clickSound();
    setShown(level_selection_Bigner, true, "level_selection_Bigner");
    // rewardedLevelUnlock opens a level only while this is 0.
    GameConstant::selectedMode = 0;
    // The stand-in service has a single native advertisement, index 0.
    AdsUtility::hideNativeAd();
    CustomAnalytics::logDesignEvent("User_Selected_Racing_Mode");
}

void Menus_Script_Handler::levelCheck() {
    // Modes are themes only: the locks are always those of the one track.
    for (std::size_t i = 0; i < stuntMode.size(); ++i) {
        engine::GameObject* button = stuntMode[i].get();
        // A null button gives a null lock, so one test catches both an empty entry and a button
        // without children. The entry is logged and skipped, and the remaining locks are still
        // set.
        engine::GameObject* lock = button ? button->child(0) : nullptr;
        if (!lock) {
            engine::logger().error(std::string(kWho) + ": stuntMode entry " + std::to_string(i) +
                                   " has no lock overlay (first child)");
            continue;
        }
        // The overlay shows the opposite of the status: an open level hides its lock.
        lock->setActive(!GameConstant::GetLevelStatus(kLevelTrack, static_cast<int>(i)));
    }
}

void Menus_Script_Handler::level_selection_initaliztion() {
    engine().time().timeScale = 1.0f;
    levelCheck();
}

// Changes the flag alone and leaves the panels as they are. With inModeSelection false as well,
// the next back press is treated as one on the main menu and brings up the exit dialog.
void Menus_Script_Handler::levelcheck() {
    inLevelSelection = false;
}

void Menus_Script_Handler::PlayLevel(int levelNumber) {
    clickSound();
    AdsUtility::showAd(kLevelStartInterstitial);
    // Saved before the load sequence starts, so the choice is in the preferences by the time the
    // scene changes. The number counts from 1, while lock statuses count from 0: level 1 is stored
    // as 1, but its lock is index 0.
    engine().prefs().setInt(keys::Selected_level, levelNumber);
    GameConstant::replayLevel = 0;  // the chosen level, not a restart's
    engine::logger().debug(std::to_string(levelNumber));
    setShown(level_selection_Bigner, false, "level_selection_Bigner");
    startSequence(startLevel());
}

// The overlay is not hidden again here; it stays up through the three seconds of game time until
// the gameplay scene is loaded. The load depends on this sequence finishing its wait.
engine::Sequence Menus_Script_Handler::startLevel() {
    setShown(loadingScreenObject, true, "loadingScreenObject");
    co_await engine::WaitGame{kLevelLoadSeconds};
    engine().loadScene(kGameplayScene);
}
