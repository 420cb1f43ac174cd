// Every dialog a player meets, at the three window sizes: each is shot for
// the gallery (dialog_<name>_<width>x<height>.png), and every button the
// open dialog drew is pressed where it is drawn: the press must reach that
// button and nothing of the scene under the dialog.

#include <string>
#include <vector>

#include "app/overlays.h"
#include "gallery.h"

namespace gallery {
namespace {

// The sanitizer build looks at the default size only: the layout code is
// the same at every size, and each shot costs seconds there.
std::vector<WindowSize> dialogSizes() {
#if defined(__SANITIZE_ADDRESS__)
    return {{1280, 720}};
#else
    return {std::begin(kSizes), std::end(kSizes)};
#endif
}

class GalleryDialogs : public Gallery {
  protected:
    // The dialog open now, at each size: its shot, and its buttons pressed.
    void lookAtDialog(const std::string& name) {
        SDL_Window* window = SDL_GL_GetCurrentWindow();
        for (const WindowSize size : dialogSizes()) {
            SDL_SetWindowSize(window, size.width, size.height);
            frames(2);
            const std::string shotName = "dialog_" + name + "_" + std::to_string(size.width) + "x" +
                                         std::to_string(size.height);
            const Shot shot = shoot(shotName);
            expectPicture(shot, shotName, size.width, size.height);
            expectTheDialogTakesItsPresses(shot, size);
        }
        SDL_SetWindowSize(window, 1280, 720);
        frames(2);
    }

    // The top layer is the open dialog (the exit ad's card sits above every
    // dialog). At the centre of each of its buttons a press reaches that
    // button; each is whole on screen; and where a button of the scene
    // under it is drawn, a press reaches no button but the dialog's.
    void expectTheDialogTakesItsPresses(const Shot& shot, WindowSize size) const {
        int top = 0;
        for (const app::DrawnButton& b : shot.buttons)
            top = std::max(top, b.layer);
        ASSERT_GT(top, 0) << shot.name << ": no dialog was drawn";
        std::vector<std::string> dialogButtons;
        for (const app::DrawnButton& b : shot.buttons)
            if (b.layer == top)
                dialogButtons.push_back(b.name);
        ASSERT_FALSE(dialogButtons.empty()) << shot.name << ": the dialog drew no button";

        const float banner = sdk::services().mediation.bannerShowing()
                                 ? app::bannerStripHeight(size.width, size.height)
                                 : 0.0f;
        const app::CanvasMapping mapping = app::CanvasMapping::fit(size.width, size.height, banner);
        for (const app::DrawnButton& b : shot.buttons) {
            const glm::vec2 centre = b.rect.centre();
            const engine::Button* hit = window_->buttonAt(centre);
            const std::string what = shot.name + ": " + b.name + " \"" + b.label + "\"";
            if (b.layer != top) {
                if (hit) {
                    EXPECT_NE(std::find(dialogButtons.begin(), dialogButtons.end(),
                                        hit->gameObject().name),
                              dialogButtons.end())
                        << what << " under the dialog takes a press (" << hit->gameObject().name
                        << ")";
                }
                continue;
            }
            EXPECT_GE(b.rect.x, 0.0f) << what << " is off screen";
            EXPECT_GE(b.rect.y, 0.0f) << what << " is off screen";
            EXPECT_LE(b.rect.x + b.rect.width, static_cast<float>(size.width) + 0.5f)
                << what << " is off screen";
            EXPECT_LE(b.rect.y + b.rect.height, static_cast<float>(size.height) + 0.5f)
                << what << " is off screen";
            if (b.name.starts_with("exitAd:")) {
                // The card is the front end's own: it holds every press.
                EXPECT_EQ(hit, nullptr)
                    << what << " lets a press through to " << hit->gameObject().name;
                const glm::vec2 c = mapping.toCanvas(centre);
                EXPECT_EQ(app::exitAdHit(app::ExitAdLayout{}, c.x, c.y), app::DialogChoice::Close)
                    << what;
                continue;
            }
            ASSERT_NE(hit, nullptr) << what << " takes no press at its centre";
            EXPECT_EQ(hit->gameObject().name, b.name) << what << " is covered";
        }
    }

    void waitForTheInterstitial() {
        for (int i = 0; i < 900 && sdk::services().mediation.interstitialShowing(); ++i)
            frames(1);
        ASSERT_FALSE(sdk::services().mediation.interstitialShowing());
    }
};

// A fresh install's consent and welcome, the exit ad and the game's own
// exit question, the three settings pages, and the garage's two dialogs.
TEST_F(GalleryDialogs, MenuAndGarageDialogsTakeTheirPressesAtEverySize) {
    ASSERT_NO_FATAL_FAILURE(play("frames 2\nexpect active.ConsentDialog == true\n"));
    ASSERT_NO_FATAL_FAILURE(lookAtDialog("consent"));
    ASSERT_NO_FATAL_FAILURE(play("click YesButton\nexpect active.bonusDialogue == true\n"));
    ASSERT_NO_FATAL_FAILURE(lookAtDialog("welcome"));
    ASSERT_NO_FATAL_FAILURE(play("click WelcomeCloseButton\nadvance 1\n"));

    pressKey(SDLK_ESCAPE);
    ASSERT_TRUE(sdk::services().android.exitDialogShowing());
    ASSERT_NO_FATAL_FAILURE(lookAtDialog("exit_ad"));
    pressKey(SDLK_ESCAPE);
    ASSERT_FALSE(sdk::services().android.exitDialogShowing());
    ASSERT_NO_FATAL_FAILURE(waitForTheInterstitial());
    ASSERT_NO_FATAL_FAILURE(play("expect active.exitDialogue == true\n"));
    ASSERT_NO_FATAL_FAILURE(lookAtDialog("leave_the_game"));
    ASSERT_NO_FATAL_FAILURE(play("click ExitNoButton\nexpect active.exitDialogue == false\n"));

    ASSERT_NO_FATAL_FAILURE(play("click SettingsButton\n"));
    ASSERT_NO_FATAL_FAILURE(lookAtDialog("settings_sound"));
    ASSERT_NO_FATAL_FAILURE(play("click SettingsTabCONTROLS\n"));
    ASSERT_NO_FATAL_FAILURE(lookAtDialog("settings_controls"));
    ASSERT_NO_FATAL_FAILURE(play("click SettingsTabPICTURE\n"));
    ASSERT_NO_FATAL_FAILURE(lookAtDialog("settings_picture"));
    ASSERT_NO_FATAL_FAILURE(play("click SettingsCloseButton\n"));

    // 500 coins and the 3000-coin vehicle shown.
    ASSERT_NO_FATAL_FAILURE(
        play("click GarageButton\nadvance 0.3\nclick rightButton\nadvance 1.1\n"
             "expect fields.VehicleSelection_Handler.shownId == 1\n"
             "click unlockButton\nexpect active.insufficientCoins == true\n"));
    ASSERT_NO_FATAL_FAILURE(lookAtDialog("not_enough_coins"));
    ASSERT_NO_FATAL_FAILURE(
        play("click InsufficientOkButton\n"
             "call MyStoreHandler.setTotalCoins 5000\n"
             "click unlockButton\nexpect active.confirmationDialogue == true\n"));
    ASSERT_NO_FATAL_FAILURE(lookAtDialog("unlock"));
    ASSERT_NO_FATAL_FAILURE(play("click ConfirmNoButton\n"));
}

// Level 1's tutorial, the pause (P opens it and P closes it), the revive
// offer after a second fall, the failure, and the completion of the replay.
TEST_F(GalleryDialogs, GameplayDialogsTakeTheirPressesAtEverySize) {
    ASSERT_NO_FATAL_FAILURE(toMainMenu());
    ASSERT_NO_FATAL_FAILURE(toGameplay(1, 1));
    ASSERT_NO_FATAL_FAILURE(
        play("autopilot on\nadvance 3.5\nexpect active.tutorialimage == true\n"));
    ASSERT_NO_FATAL_FAILURE(lookAtDialog("tutorial"));
    ASSERT_NO_FATAL_FAILURE(play("click TutorialOkButton\nadvance 0.5\n"));

    pressKey(SDLK_p);
    ASSERT_NO_FATAL_FAILURE(play("expect active.pause_dailoug == true\n"));
    ASSERT_NO_FATAL_FAILURE(waitForTheInterstitial());
    ASSERT_NO_FATAL_FAILURE(lookAtDialog("pause"));
    pressKey(SDLK_p);
    ASSERT_NO_FATAL_FAILURE(
        play("expect active.pause_dailoug == false\n"
             "expect time_scale == 1\n"));

    // Off the road twice: the first fall is free and says so for a moment,
    // the second asks for a video.
    ASSERT_NO_FATAL_FAILURE(play("teleport 80 3 40\n"));
    for (int i = 0; i < 60 && !activeNow("FreeRespawnNotice"); ++i)
        ASSERT_NO_FATAL_FAILURE(play("advance 0.1\n"));
    ASSERT_NO_FATAL_FAILURE(play("expect fields.GamePlayScript_Handler.FailCount == 1\n"));
    const Shot notice = shoot("free_respawn_notice");
    expectTexts(notice, {"Free respawn! The next fall costs a video."}, "free_respawn_notice");
    ASSERT_NO_FATAL_FAILURE(
        play("advance 3\nexpect active.FreeRespawnNotice == false\n"
             "teleport 80 3 40\nadvance-game 3\n"
             "expect active.WatchVideoDialogue_Revive == true\n"));
    ASSERT_NO_FATAL_FAILURE(lookAtDialog("revive"));
    ASSERT_NO_FATAL_FAILURE(play("click ReviveDeclineButton\nexpect active.level_fail == true\n"));
    ASSERT_NO_FATAL_FAILURE(lookAtDialog("failed"));

    ASSERT_NO_FATAL_FAILURE(
        play("click FailRestartButton\nframes 1\n"
             "advance 3\ncall GamePlayScript_Handler.SkipButtonClicked\nadvance 5\n"
             "enter Levelcomplete\nadvance 7\n"
             "expect active.LevelCompleteCanvas == true\n"));
    ASSERT_NO_FATAL_FAILURE(lookAtDialog("complete"));
}

}  // namespace
}  // namespace gallery
