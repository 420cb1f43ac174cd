// The gallery: every screen of the game rendered in a real 1280x720 window
// (the DISPLAY, else a private Xvfb with Mesa's software renderer) to a PNG
// under the build directory's gallery/ folder. Each frame must be a picture,
// not a blank window, and the UI must have drawn the texts of the widgets
// that screen is for. The game is brought to each screen by the scenario
// runner, the way QA scripts drive it.

#include <array>
#include <numeric>

#include "gallery.h"
#include "scenes/assets.h"
#include "scenes/vehicle_models.h"

namespace gallery {
namespace {

// On a fresh install the consent question sits above the welcome dialog,
// though its gate is created first (it must run before any ad request).
TEST_F(Gallery, FreshInstallDrawsConsentAboveWelcome) {
    ASSERT_NO_FATAL_FAILURE(
        play("frames 2\nexpect scene == 1\nexpect active.ConsentDialog == true\n"));
    const Shot shot = shoot("fresh_install");
    expectPicture(shot, "fresh_install");
    expectTexts(shot, {"Your privacy", "Yes", "No", "Welcome!", "THANKS"}, "fresh_install");
    EXPECT_GT(indexOf(shot, "Your privacy"), indexOf(shot, "Welcome!"));
}

TEST_F(Gallery, MenuGarageModeAndLevelSelection) {
    ASSERT_NO_FATAL_FAILURE(toMainMenu());
    Shot shot = shoot("main_menu");
    expectPicture(shot, "main_menu");
    expectTexts(shot, {"STUNT RUN", "PLAY", "GARAGE", textOf("storeCoinBar")}, "main_menu");

    ASSERT_NO_FATAL_FAILURE(play("click GarageButton\n"));
    shot = shoot("garage");
    expectPicture(shot, "garage");
    expectTexts(shot, {"Street Hopper", "SELECT", "BACK", ">"}, "garage");

    ASSERT_NO_FATAL_FAILURE(
        play("click selectButton\nexpect active.ModeSelectionScreen == true\n"));
    shot = shoot("mode_selection");
    expectPicture(shot, "mode_selection");
    expectTexts(shot, {"Choose a mode", "Day", "Night", "Desert", "Sunset", "Snow"},
                "mode_selection");

    ASSERT_NO_FATAL_FAILURE(
        play("click ModeButton1\nexpect active.level_selection_Bigner == true\n"));
    shot = shoot("level_selection");
    expectPicture(shot, "level_selection");
    expectTexts(shot, {"Choose a level", "1  First Jump", "UNLOCK NEXT (VIDEO)"},
                "level_selection");
}

TEST_F(Gallery, PauseDialog) {
    ASSERT_NO_FATAL_FAILURE(toMainMenu());
    ASSERT_NO_FATAL_FAILURE(toGameplay(1, 1));
    ASSERT_NO_FATAL_FAILURE(play("click gp_1\nexpect active.pause_dailoug == true\n"));
    const Shot shot = shoot("pause_dialog");
    expectPicture(shot, "pause_dialog");
    expectTexts(shot, {"Paused", "RESUME", "RESTART", "HOME"}, "pause_dialog");
}

TEST_F(Gallery, CompletionDialog) {
    ASSERT_NO_FATAL_FAILURE(toMainMenu());
    ASSERT_NO_FATAL_FAILURE(toGameplay(1, 1));
    ASSERT_NO_FATAL_FAILURE(
        play("autopilot on\n"
             "advance 3.5\n"
             "click TutorialOkButton\n"
             "advance 55\n"
             "expect active.LevelCompleteCanvas == true\n"));
    const Shot shot = shoot("level_complete");
    expectPicture(shot, "level_complete");
    expectTexts(shot,
                {"Level complete!", "NEXT", "2X COINS", "REPLAY", "HOME", textOf("CoinsCaption"),
                 textOf("Coins"), textOf("RecordTimeText")},
                "level_complete");
    // What the counter counts, what the level paid, and the driving time.
    EXPECT_EQ(textOf("CoinsCaption").rfind("your coins (+", 0), 0u) << textOf("CoinsCaption");
    EXPECT_NE(textOf("RecordTimeText").find("0:"), std::string::npos) << textOf("RecordTimeText");
}

// The desktop's own input, end to end: SDL mouse and key events on the
// window take a fresh install through consent, the garage (buying a
// vehicle), mode and level selection into a level, pause it and go home.
TEST_F(Gallery, APlayerClicksThroughTheGameWithMouseAndKeys) {
    ASSERT_NO_FATAL_FAILURE(play("frames 2\n"));
    ASSERT_NO_FATAL_FAILURE(clickAt("YesButton"));
    ASSERT_NO_FATAL_FAILURE(clickAt("WelcomeCloseButton"));
    frames(70);  // the loading overlay, then the banner
    ASSERT_NO_FATAL_FAILURE(
        play("expect prefs.ConsentAccepted == 1\n"
             "expect active.bonusDialogue == false\n"
             "expect active.loadingScreenObject == false\n"
             // Coins as if earned in earlier levels.
             "call MyStoreHandler.setTotalCoins 3200\n"));
    ASSERT_TRUE(sdk::services().mediation.bannerShowing());

    // Escape is the back key: the game's exit question, and over it the
    // exit ad's dialog and its interstitial. Escape closes the dialog; the
    // card closes itself; NO answers the game's question.
    pressKey(SDLK_ESCAPE);
    EXPECT_TRUE(sdk::services().android.exitDialogShowing());
    EXPECT_TRUE(sdk::services().mediation.interstitialShowing());
    pressKey(SDLK_ESCAPE);
    EXPECT_FALSE(sdk::services().android.exitDialogShowing());
    for (int i = 0; i < 900 && sdk::services().mediation.interstitialShowing(); ++i)
        frames(1);
    ASSERT_FALSE(sdk::services().mediation.interstitialShowing());
    ASSERT_NO_FATAL_FAILURE(play("expect active.exitDialogue == true\n"));
    ASSERT_NO_FATAL_FAILURE(clickAt("ExitNoButton"));
    ASSERT_NO_FATAL_FAILURE(play("expect active.exitDialogue == false\n"));

    // 3200 coins: the garage opens on the 3000-coin vehicle; buy it.
    ASSERT_NO_FATAL_FAILURE(clickAt("GarageButton"));
    ASSERT_NO_FATAL_FAILURE(
        play("expect active.vehicleSelection_Canvas == true\n"
             "expect fields.VehicleSelection_Handler.shownId == 1\n"
             "expect active.unlockButton == true\n"));
    ASSERT_NO_FATAL_FAILURE(clickAt("unlockButton"));
    ASSERT_NO_FATAL_FAILURE(clickAt("ConfirmYesButton"));
    ASSERT_NO_FATAL_FAILURE(
        play("expect prefs.Car1 == 1\n"
             "expect prefs.totalCoins_Earned == 200\n"
             "advance 2.2\n"));
    const Shot bought = shoot("garage_bought");
    expectPicture(bought, "garage_bought");
    expectTexts(bought, {"Dune Racer", "SELECT", "200"}, "garage_bought");

    ASSERT_NO_FATAL_FAILURE(clickAt("selectButton"));
    ASSERT_NO_FATAL_FAILURE(clickAt("ModeButton2"));
    ASSERT_NO_FATAL_FAILURE(clickAt("LevelButton1"));
    frames(200);  // the level's loading wait
    ASSERT_NO_FATAL_FAILURE(
        play("expect scene == 2\n"
             "expect prefs.selectedCar == 1\n"
             "expect render.skybox == \"NightSky\"\n"));
    // The level's loading screen covers the cut-scene for its first moments.
    for (int i = 0; i < 300 && activeNow("LoadingText"); ++i)
        frames(1);
    ASSERT_NO_FATAL_FAILURE(clickAt("skipbutton"));
    ASSERT_NO_FATAL_FAILURE(play("expect active.skipbutton == false\n"));
    for (int i = 0; i < 600 && !activeNow("engineButton"); ++i)
        frames(1);
    ASSERT_NO_FATAL_FAILURE(clickAt("engineButton"));
    frames(30);
    pressKey(SDLK_p);
    frames(5);
    ASSERT_NO_FATAL_FAILURE(play("expect active.pause_dailoug == true\n"));
    // Pausing shows an interstitial; the card holds every press until it closes.
    EXPECT_TRUE(sdk::services().mediation.interstitialShowing());
    for (int i = 0; i < 900 && sdk::services().mediation.interstitialShowing(); ++i)
        frames(1);
    ASSERT_NO_FATAL_FAILURE(clickAt("PauseHomeButton"));
    frames(5);
    ASSERT_NO_FATAL_FAILURE(play("expect scene == 1\n"));
}

// A frame of each shipped level a few seconds into its drive, with its HUD;
// the levels take the five modes in turn, so each mode is seen six times.
struct LevelInMode {
    int level, mode;
};
void PrintTo(const LevelInMode& p, std::ostream* os) {
    *os << "level " << p.level << " in mode " << p.mode;
}

class GalleryLevels : public Gallery, public ::testing::WithParamInterface<LevelInMode> {};

TEST_P(GalleryLevels, GameplayFrame) {
    const auto [level, mode] = GetParam();
    const std::string name = "level_" + std::to_string(level) + "_mode_" + std::to_string(mode);
    ASSERT_NO_FATAL_FAILURE(toMainMenu());
    ASSERT_NO_FATAL_FAILURE(toGameplay(level, mode));
    const char* skies[] = {"DaySky", "NightSky", "DesertSky", "SunsetSky", "SnowSky"};
    ASSERT_NO_FATAL_FAILURE(
        play(std::string("expect render.skybox == \"") + skies[mode - 1] + "\"\n"));
    ASSERT_NO_FATAL_FAILURE(play("autopilot on\nadvance 4\n"));
    const Shot shot = shoot(name);
    expectPicture(shot, name);
    expectTexts(shot, {"II", "CAM", "RESET", textOf("timeTicker")}, name);
}

std::vector<LevelInMode> everyLevelOnce() {
    std::vector<LevelInMode> all;
    const std::filesystem::path levels = std::filesystem::path(STUNTRUN_ASSETS_DIR) / "levels";
    // The sanitizer build shoots the first level of each group of five: the
    // pictures are the same, and the whole set costs minutes there.
#if defined(__SANITIZE_ADDRESS__)
    const int step = 5;
#else
    const int step = 1;
#endif
    for (int level = 1;
         std::filesystem::exists(levels / ("level_" + std::to_string(level) + ".json"));
         level += step)
        all.push_back({level, (level - 1) % 5 + 1});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Shipped, GalleryLevels, ::testing::ValuesIn(everyLevelOnce()),
                         [](const auto& info) {
                             return "Level" + std::to_string(info.param.level) + "Mode" +
                                    std::to_string(info.param.mode);
                         });

// ---- records, the ghost and the settings' controls page -------------------------------

// Best times as earlier runs left them: gold on level 1, silver on 2,
// bronze on 3 (against the shipped targets).
constexpr const char* kEarlierRecords =
    "pref set rec_best_time_1 float 22.5\n"
    "pref set rec_best_time_2 float 47.0\n"
    "pref set rec_best_time_3 float 60.0\n"
    "pref set LEVEL_STATUS_0_1 int 1\n"
    "pref set LEVEL_STATUS_0_2 int 1\n"
    "pref set LEVEL_STATUS_0_3 int 1\n"
    "call RecordsBoard.refresh\n";

TEST_F(Gallery, RecordsScreenAndMedalsOnTheLevelButtons) {
    ASSERT_NO_FATAL_FAILURE(toMainMenu());
    ASSERT_NO_FATAL_FAILURE(play(kEarlierRecords));
    ASSERT_NO_FATAL_FAILURE(clickAt("RecordsButton"));
    ASSERT_NO_FATAL_FAILURE(play("expect active.RecordsScreen == true\n"));
    Shot shot = shoot("records");
    expectPicture(shot, "records");
    expectTexts(shot,
                {"Records", "1 gold   1 silver   1 bronze", "1  First Jump", "0:22.50", "0:47.00",
                 "1:00.00", "-:--.--", "BACK"},
                "records");
    // Escape, the back key, returns to the main menu, not to the exit question.
    pressKey(SDLK_ESCAPE);
    ASSERT_NO_FATAL_FAILURE(
        play("expect active.RecordsScreen == false\n"
             "expect active.main_menu_screen == true\n"
             "expect active.exitDialogue == false\n"));

    ASSERT_NO_FATAL_FAILURE(play("click PlayButton\nclick ModeButton1\n"));
    shot = shoot("level_selection_medals");
    expectPicture(shot, "level_selection_medals");
    expectTexts(shot, {"Choose a level", "0:22.50", "0:47.00", "1:00.00"},
                "level_selection_medals");
    ASSERT_NO_FATAL_FAILURE(
        play("expect active.LevelMedal1 == true\n"
             "expect active.LevelMedal4 == false\n"
             "expect active.LevelBest4 == false\n"));
}

// Level 2 twice: the first run's dialog shows its new best and medal; the
// second run sets off late, so the first run's ghost is ahead of the car.
TEST_F(Gallery, CompletionWithANewBestAndTheGhostOfTheBestRun) {
    ASSERT_NO_FATAL_FAILURE(toMainMenu());
    ASSERT_NO_FATAL_FAILURE(toGameplay(2, 1));
    ASSERT_NO_FATAL_FAILURE(
        play("autopilot on\n"
             "advance 60\n"
             "expect active.LevelCompleteCanvas == true\n"
             "expect records.last_run.new_best == true\n"
             "expect ghost.saved == true\n"));
    Shot shot = shoot("level_complete_new_best");
    expectPicture(shot, "level_complete_new_best");
    expectTexts(shot, {"Level complete!", textOf("RecordTimeText"), textOf("RecordMedalText")},
                "level_complete_new_best");
    EXPECT_EQ(textOf("RecordTimeText").rfind("New best!\n0:", 0), 0u) << textOf("RecordTimeText");

    // REPLAY, as the dialog's button does; this time the car sets off 0.9 s later than
    // the best run did.
    ASSERT_NO_FATAL_FAILURE(
        play("pref set Selected_level int 2\nscene 2\nframes 1\n"
             "click skipbutton\n"));
    for (int i = 0; i < 40 && !activeNow("engineButton"); ++i)
        ASSERT_NO_FATAL_FAILURE(play("advance 0.5\n"));
    ASSERT_NO_FATAL_FAILURE(
        play("click engineButton\nadvance 2.4\nautopilot on\nadvance 2.5\n"
             "expect ghost.shown.name == \"GhostCar0\"\n"
             "expect ghost.shown.colliders == false\n"));
    shot = shoot("gameplay_ghost");
    expectPicture(shot, "gameplay_ghost");
}

TEST_F(Gallery, SettingsControlsPage) {
    ASSERT_NO_FATAL_FAILURE(toMainMenu());
    ASSERT_NO_FATAL_FAILURE(clickAt("SettingsButton"));
    ASSERT_NO_FATAL_FAILURE(clickAt("SettingsTabCONTROLS"));
    ASSERT_NO_FATAL_FAILURE(clickAt("ControlsKey2_nitro"));
    // A key already bound is refused with a message; the page keeps waiting.
    pressKey(SDLK_w);
    ASSERT_NO_FATAL_FAILURE(
        play("expect texts.ControlsMessage == \"W is already used by Accelerate\"\n"));
    const Shot shot = shoot("settings_controls");
    expectPicture(shot, "settings_controls");
    expectTexts(shot,
                {"Settings", "CONTROLS", "Accelerate", "Up", "W", "RT", "Nitro", "...",
                 "W is already used by Accelerate", "RESET TO DEFAULTS"},
                "settings_controls");
    pressKey(SDLK_n);
    ASSERT_NO_FATAL_FAILURE(play("expect prefs.bind_nitro_key2 == \"N\"\n"));

    ASSERT_NO_FATAL_FAILURE(clickAt("SettingsTabPICTURE"));
    const Shot picture = shoot("settings_picture");
    expectPicture(picture, "settings_picture");
    expectTexts(picture, {"Camera: Chase", "Shadows: ON", "Ghost car: ON"}, "settings_picture");
}

// ---- the vehicles ----------------------------------------------------------------------

const char* const kVehicleNames[] = {"Street Hopper", "Dune Racer", "Ridge Runner", "Thunder Bolt",
                                     "Iron Beast",    "Night Fury", "Sky Crusher"};

class GalleryVehicles : public Gallery, public ::testing::WithParamInterface<int> {
  protected:
    // Every vehicle owned and coins to spare, the garage stepped to `n`.
    void toGarageOn(int n) {
        std::string script = "call MyStoreHandler.setTotalCoins 40000\n";
        for (int i = 1; i <= 6; ++i)
            script += "pref set Car" + std::to_string(i) + " int 1\n";
        script += "click GarageButton\nadvance 0.3\n";
        for (int i = 0; i < n; ++i)
            script += "click rightButton\nadvance 1.1\n";
        ASSERT_NO_FATAL_FAILURE(play(script + "expect fields.VehicleSelection_Handler.shownId == " +
                                     std::to_string(n) + "\n"));
    }
};

TEST_P(GalleryVehicles, TheGarageShowsIt) {
    const int n = GetParam();
    const std::string name = "garage_vehicle_" + std::to_string(n);
    ASSERT_NO_FATAL_FAILURE(toMainMenu());
    ASSERT_NO_FATAL_FAILURE(toGarageOn(n));
    const Shot shot = shoot(name);
    expectPicture(shot, name);
    expectTexts(shot,
                {kVehicleNames[n], "PAINT", "DECALS", "SELECT", "BACK", "Speed",
                 textOf("SpeedFigure"), textOf("AccelerationFigure")},
                name);
}

// Each vehicle driven by the autopilot, in a different mode each (night
// lights the lamps, snow falls on one).
TEST_P(GalleryVehicles, OnATrack) {
    const int n = GetParam();
    const std::string name = "vehicle_" + std::to_string(n) + "_on_track";
    ASSERT_NO_FATAL_FAILURE(toMainMenu());
    ASSERT_NO_FATAL_FAILURE(play("pref set selectedCar int " + std::to_string(n) + "\n"));
    ASSERT_NO_FATAL_FAILURE(toGameplay(1 + n % 3, 1 + n % 5));
    ASSERT_NO_FATAL_FAILURE(play("expect vehicle.name == Vehicle" + std::to_string(n) +
                                 "\nautopilot on\nadvance 1.5\n"));
    const Shot shot = shoot(name);
    expectPicture(shot, name);
    expectTexts(shot, {"II", "CAM", "RESET"}, name);
}

// The sanitizer build takes the first five, one in each mode: the other two
// are built and drawn there by TheSevenVehiclesDifferInShapeAlone.
std::vector<int> vehiclesToShoot() {
#if defined(__SANITIZE_ADDRESS__)
    const int count = 5;
#else
    const int count = 7;
#endif
    std::vector<int> all(count);
    std::iota(all.begin(), all.end(), 0);
    return all;
}

INSTANTIATE_TEST_SUITE_P(Shipped, GalleryVehicles, ::testing::ValuesIn(vehiclesToShoot()),
                         [](const auto& info) { return "Vehicle" + std::to_string(info.param); });

// The garage at the smallest window and at an ultra-wide one: the car in
// the middle, every control and text there.
TEST_F(Gallery, TheGarageAtSmallAndUltraWideSizes) {
    ASSERT_NO_FATAL_FAILURE(toMainMenu());
    ASSERT_NO_FATAL_FAILURE(play("click GarageButton\nadvance 0.3\n"));
    struct Size {
        int w, h;
    };
    for (const Size size : {Size{800, 600}, Size{2560, 1080}}) {
        SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), size.w, size.h);
        frames(3);
        const std::string name = "garage_" + std::to_string(size.w) + "x" + std::to_string(size.h);
        const Shot shot = shoot(name);
        expectPicture(shot, name, size.w, size.h);
        expectTexts(shot, {"Street Hopper", "PAINT", "DECALS", "SELECT", "BACK", ">"}, name);
    }
}

// Where a picture differs from the empty frame: the vehicles' silhouettes.
std::vector<bool> silhouetteMask(const Picture& shot, const Picture& empty) {
    std::vector<bool> mask(static_cast<std::size_t>(shot.width * shot.height));
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const auto a = shot.at(x, y), b = empty.at(x, y);
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(
                    d, std::abs(a[static_cast<std::size_t>(c)] - b[static_cast<std::size_t>(c)]));
            mask[static_cast<std::size_t>(y * shot.width + x)] = d > 20;
        }
    return mask;
}

// The seven side by side, seen from the side in one picture: each
// silhouette, set on a common ground line and centre, must differ from
// every other one in at least a fifth of the area they cover together.
TEST_F(Gallery, TheSevenVehiclesDifferInShapeAlone) {
    ASSERT_NO_FATAL_FAILURE(toMainMenu());
    engine::Engine& e = host_->engine();
    for (engine::GameObject* o : e.objects())
        if (!o->parent())
            o->setActive(false);
    engine::GameObject& cam = e.createObject("LineUpCamera");
    cam.transform.setLocalPosition({0.0f, 1.0f, -45.0f});
    cam.addComponent<engine::Camera>().fieldOfView = 28.0f;
    const Shot empty = shoot("vehicle_lineup_empty");
    const scenes::Assets assets = scenes::loadAssets(STUNTRUN_ASSETS_DIR);
    ASSERT_EQ(assets.vehicles.size(), 7u);
    for (std::size_t i = 0; i < assets.vehicles.size(); ++i) {
        engine::GameObject& car = e.createObject("LineUp" + std::to_string(i));
        car.transform.setLocalPosition({(static_cast<float>(i) - 3.0f) * 5.2f,
                                        scenes::restHeightOf(assets.vehicles[i]), 0.0f});
        car.transform.setLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
        scenes::buildVehicleModel(e, car, assets.vehicles[i]);
    }
    const Shot shot = shoot("vehicle_lineup");
    expectPicture(shot, "vehicle_lineup");
    const Picture& p = shot.picture;
    const std::vector<bool> mask = silhouetteMask(p, empty.picture);
    // Columns holding any silhouette pixel, grouped into runs: one per car.
    std::vector<std::array<int, 2>> runs;
    for (int x = 0, start = -1; x <= p.width; ++x) {
        bool any = false;
        for (int y = 0; x < p.width && y < p.height; ++y)
            any = any || mask[static_cast<std::size_t>(y * p.width + x)];
        if (any && start < 0)
            start = x;
        if (!any && start >= 0) {
            if (x - start > 20)
                runs.push_back({start, x});
            start = -1;
        }
    }
    ASSERT_EQ(runs.size(), 7u) << "the line-up should show seven separate vehicles";
    // Each silhouette in a box centred on its run, standing on the ground line.
    constexpr int kBoxW = 240, kBoxH = 160;
    int ground = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (mask[static_cast<std::size_t>(y * p.width + x)])
                ground = std::max(ground, y);
    std::vector<std::vector<bool>> boxes;
    for (const auto& run : runs) {
        std::vector<bool> box(kBoxW * kBoxH);
        const int centre = (run[0] + run[1]) / 2;
        for (int by = 0; by < kBoxH; ++by)
            for (int bx = 0; bx < kBoxW; ++bx) {
                const int x = centre - kBoxW / 2 + bx, y = ground - kBoxH + 1 + by;
                if (x >= 0 && x < p.width && y >= 0 && y < p.height)
                    box[static_cast<std::size_t>(by * kBoxW + bx)] =
                        mask[static_cast<std::size_t>(y * p.width + x)];
            }
        boxes.push_back(std::move(box));
    }
    for (std::size_t a = 0; a < boxes.size(); ++a)
        for (std::size_t b = a + 1; b < boxes.size(); ++b) {
            int both = 0, either = 0;
            for (std::size_t k = 0; k < boxes[a].size(); ++k) {
                both += boxes[a][k] && boxes[b][k];
                either += boxes[a][k] || boxes[b][k];
            }
            const double overlap = either ? static_cast<double>(both) / either : 1.0;
            EXPECT_LT(overlap, 0.8) << kVehicleNames[a] << " and " << kVehicleNames[b]
                                    << " have nearly the same silhouette";
            RecordProperty(std::string("overlap_") + std::to_string(a) + std::to_string(b),
                           std::to_string(overlap));
        }
}

}  // namespace
}  // namespace gallery
