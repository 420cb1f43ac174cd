// Scene 1, the menu scene: the coin bank and sound manager, the consent gate
// (before the menu controller, so the gate runs before any ad request), the
// menu controller on an object of its own with every panel, dialog, slider
// and text, mode and level selection, and the garage with its showroom.

#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>

#include <glm/gtc/quaternion.hpp>

#include "engine/render.h"
#include "game/garage/paint_shop.h"
#include "game/garage/vehicle_selection_handler.h"
#include "game/menus/menus_script_handler.h"
#include "game/records/records_board.h"
#include "game/settings/control_bindings.h"
#include "game/settings/controls_page.h"
#include "game/settings/settings_pages.h"
#include "scenes/foundation.h"
#include "scenes/scene_behaviours.h"
#include "scenes/scenes.h"
#include "scenes/vehicle_builder.h"
#include "scenes/vehicle_models.h"
#include "scenes/widgets.h"

namespace scenes {

namespace {

using engine::GameObject;
// Class names the button bindings carry as text. The menu controller gets its Menus_Script_Handler
// only at the end of buildMenuScene, after the buttons bound to it are made, so each name must
// keep matching its class.
constexpr const char* kMenu = "Menus_Script_Handler";
constexpr const char* kGarage = "VehicleSelection_Handler";

// Carries the objects one build function makes to the later ones and to buildMenuScene, which
// wires them into the menu handler. It is a local of buildMenuScene and owns nothing, so whatever
// is needed after the build is copied into a component.
struct Menu {
    GameObject *loading = nullptr, *mainMenu = nullptr, *levels = nullptr, *modes = nullptr;
    GameObject *settings = nullptr, *bonus = nullptr, *exit = nullptr, *unlockLevels = nullptr;
    // This list and the two below grow together in buildSelection, one entry per level, so index 0
    // in each belongs to level 1.
    std::vector<engine::Ref<GameObject>> levelButtons;
    std::vector<engine::Ref<engine::Text>> buttonTimes;
    std::vector<engine::Ref<engine::Image>> buttonMedals;
    engine::Slider *volume = nullptr, *music = nullptr;
    engine::Text* storeCoins = nullptr;
    engine::Text* garageCoins = nullptr;
    // The garage's canvas, a root object of its own; the menu's canvas is passed to the build
    // functions as an argument instead.
    GameObject *canvas = nullptr, *showroom = nullptr;
    VehicleSelection_Handler* garage = nullptr;
};

engine::Slider& slider(engine::Engine& e, const char* name, GameObject* parent,
                       engine::RectLayout rect, const char* op) {
    auto& s = e.createObject(name, parent).addComponent<engine::Slider>();
    s.rect = rect;
    // Set silently and before the listener is attached, so building the slider sends no volume
    // change to the sound manager.
    s.setValueWithoutNotify(1.0f);
    // The persistent sound manager is reached by class.
    s.onValueChanged.push_back(binding(nullptr, "SoundManager_Script", op));
    return s;
}

// Binds buttons to ctl while it is still a bare object: a binding names the class and the op, and
// the components follow later, RecordsBoard in buildRecords and the menu handler in
// buildMenuScene.
void buildMainMenu(engine::Engine& e, GameObject& canvas, GameObject& ctl, Menu& m) {
    m.mainMenu = &panel(e, "main_menu_screen", &canvas, {0, 0, 1920, 1080}, "menu_background");
    GameObject* mm = m.mainMenu;
    text(e, "GameTitle", mm, {560, 80, 800, 160}, "STUNT RUN", 120);
    image(e, "CoinIcon", mm, {1560, 40, 80, 80}, "coin");
    m.storeCoins = &text(e, "storeCoinBar", mm, {1650, 40, 240, 80}, "0", 56);
    // Rewrites the text from the coin bank on each update, so the "0" above is only a starting
    // value. The garage's coin text has no such component; it is handed to the menu handler
    // instead.
    m.storeCoins->gameObject().addComponent<BalanceLabel>();
    button(e, "PlayButton", mm, {760, 380, 400, 140}, "PLAY", {binding(&ctl, kMenu, "playButton")});
    button(e, "GarageButton", mm, {760, 560, 400, 120}, "GARAGE",
           {clickSound(), binding(&ctl, kMenu, "GotoVehicle")});
    button(e, "RecordsButton", mm, {760, 710, 400, 110}, "RECORDS",
           {binding(&ctl, "RecordsBoard", "openRecords")});
    // The bottom row: wide enough for whole words at every window size.
    button(e, "SettingsButton", mm, {40, 940, 250, 110}, "SETTINGS",
           {binding(&ctl, kMenu, "settingsDialoug", true)});
    button(e, "CoinsVideoButton", mm, {1560, 140, 320, 100}, "+500 VIDEO",
           {clickSound(), binding(&ctl, kMenu, "showRewardedAd_Coins")});
    button(e, "RateButton", mm, {310, 940, 250, 110}, "RATE US",
           {binding(&ctl, kMenu, "rateUSButton")});
    button(e, "MoreGamesButton", mm, {580, 940, 250, 110}, "MORE GAMES",
           {binding(&ctl, kMenu, "MoreGames")});
    button(e, "MoreAppsButton", mm, {850, 940, 250, 110}, "MORE APPS",
           {binding(&ctl, kMenu, "moreAppsButton")});
    button(e, "MenuPrivacyButton", mm, {1120, 940, 250, 110}, "PRIVACY",
           {binding(&ctl, kMenu, "PrivacyButton")});
}

// The settings dialog, larger than the others, with three pages: sound
// (the two sliders and the privacy link), controls and picture.
void buildSettings(engine::Engine& e, GameObject& canvas, GameObject& ctl, Menu& m) {
    // The dialog comes with a standard frame and title, which the next two statements enlarge and
    // move. Both new rectangles stay centred on the 1920 wide canvas: 260 + 1400 leaves 260 on the
    // right, and 510 + 900 leaves 510.
    m.settings = &dialog(e, "settings_Dialoug", &canvas, "Settings");
    m.settings->getComponent<engine::Image>()->rect = {260, 60, 1400, 960};
    // The title is found by the dialog's own name plus "_Title", so renaming the dialog means
    // changing this lookup as well.
    m.settings->find("settings_Dialoug_Title")->getComponent<engine::Text>()->rect = {510, 80, 900,
                                                                                      80};
    // Sits on the dialog itself, not on a page, so the tabs and the picture buttons can all bind
    // to m.settings whichever page is showing.
    auto& pages = m.settings->addComponent<SettingsPages>();
    const char* const tabNames[] = {"SOUND", "CONTROLS", "PICTURE"};
    // Tab i sends i to showPage, so this order must match the order of pages.pages, set further
    // down. The tabs start at x 500, 820 and 1140, and the last ends at 1420, which centres the
    // row.
    for (int i = 0; i < 3; ++i)
        pages.tabs.emplace_back(&button(e, std::string("SettingsTab") + tabNames[i], m.settings,
                                        {500.0f + 320.0f * static_cast<float>(i), 175, 280, 80},
                                        tabNames[i],
                                        {binding(m.settings, "SettingsPages", "showPage", i)}));

    // The only page created active, so it is the one that shows until a tab is pressed; the
    // controls and picture pages start hidden.
    GameObject& sound = node(e, "SettingsSoundPage", m.settings);
    text(e, "VolumeLabel", &sound, {560, 360, 300, 60}, "Sound", 44);
    m.volume = &slider(e, "VolumeSlider", &sound, {880, 360, 480, 60}, "changeVolume");
    text(e, "MusicLabel", &sound, {560, 480, 300, 60}, "Music", 44);
    m.music = &slider(e, "MusicSlider", &sound, {880, 480, 480, 60}, "changeMusic_Vol");
    button(e, "SettingsPrivacyButton", &sound, {560, 620, 360, 100}, "PRIVACY POLICY",
           {binding(&ctl, kMenu, "privacyButton_Click")});

    GameObject& controls = node(e, "SettingsControlsPage", m.settings, false);
    auto& page = controls.addComponent<ControlsPage>();
    // The header row is at top and action i is one step further down for each row: action 0 at
    // 318, action 10 at 798. Rows are 42 high, so eleven actions end at 840, just clear of the
    // message line at 850; a twelfth would run into it.
    const float top = 270.0f, step = 48.0f;
    text(e, "ControlsActionHeader", &controls, {320, top, 380, 44}, "Action", 32);
    text(e, "ControlsKeyHeader", &controls, {730, top, 260, 44}, "Key", 32);
    text(e, "ControlsKey2Header", &controls, {1010, top, 260, 44}, "Other key", 32);
    text(e, "ControlsPadHeader", &controls, {1290, top, 300, 44}, "Gamepad", 32);
    // One row per action. The loop index is both the argument the three buttons send and their
    // position in key1Buttons, key2Buttons and padButtons, so every pass must add exactly one
    // button to each list.
    for (int i = 0; i < settings::kActionCount; ++i) {
        const settings::Action a = settings::actionAt(i);
        const std::string id(settings::infoOf(a).id);
        const float y = top + step * static_cast<float>(i + 1);
        text(e, "ControlsLabel_" + id, &controls, {320, y, 380, 42},
             std::string(settings::infoOf(a).label), 30);
        // The key and gamepad buttons are made with empty faces; ControlsPage holds references to
        // them so that it can label them with the current bindings.
        page.key1Buttons.emplace_back(
            &button(e, "ControlsKey1_" + id, &controls, {730, y, 260, 42}, "",
                    {binding(&controls, "ControlsPage", "listenKey1", i)}));
        page.key2Buttons.emplace_back(
            &button(e, "ControlsKey2_" + id, &controls, {1010, y, 260, 42}, "",
                    {binding(&controls, "ControlsPage", "listenKey2", i)}));
        page.padButtons.emplace_back(&button(e, "ControlsPad_" + id, &controls, {1290, y, 300, 42},
                                             "",
                                             {binding(&controls, "ControlsPage", "listenPad", i)}));
    }
    page.message = &text(e, "ControlsMessage", &controls, {320, 850, 1280, 44}, "", 30);
    button(e, "ControlsResetButton", &controls, {320, 910, 400, 80}, "RESET TO DEFAULTS",
           {binding(&controls, "ControlsPage", "resetControls")});

    GameObject& picture = node(e, "SettingsPicturePage", m.settings, false);
    // Makes a button with an empty face, bound to an op of the SettingsPages on the dialog. The
    // returned pointer is stored in pages, since the text on these buttons depends on the
    // setting's value; buttons with a fixed face, such as "-" and "+", are made directly and not
    // stored.
    auto pictureButton = [&](const char* name, engine::RectLayout rect, const char* op) {
        return &button(e, name, &picture, rect, "", {binding(m.settings, "SettingsPages", op)});
    };
    pages.cameraButton =
        pictureButton("PictureCameraButton", {400, 320, 520, 90}, "nextCameraMode");
    button(e, "PictureFovDownButton", &picture, {1000, 320, 100, 90}, "-",
           {binding(m.settings, "SettingsPages", "fovDown")});
    // The middle button shows the value and also steps it up, through the same op as "+".
    pages.fovButton = pictureButton("PictureFovButton", {1110, 320, 310, 90}, "fovUp");
    button(e, "PictureFovUpButton", &picture, {1430, 320, 100, 90}, "+",
           {binding(m.settings, "SettingsPages", "fovUp")});
    pages.scaleButton = pictureButton("PictureScaleButton", {400, 450, 520, 90}, "nextRenderScale");
    pages.shadowsButton =
        pictureButton("PictureShadowsButton", {1000, 450, 530, 90}, "toggleShadows");
    pages.effectsButton =
        pictureButton("PictureEffectsButton", {400, 580, 520, 90}, "toggleEffects");
    pages.ghostButton = pictureButton("PictureGhostButton", {1000, 580, 530, 90}, "toggleGhost");
    pages.fullscreenButton =
        pictureButton("PictureFullscreenButton", {400, 710, 520, 90}, "toggleFullscreen");
    pages.sizeButton = pictureButton("PictureSizeButton", {1000, 710, 530, 90}, "nextWindowSize");
    // Same order as tabNames: sound 0, controls 1, picture 2. A new page needs its entry at the
    // same index in both.
    pages.pages = {&sound, &controls, &picture};

    button(e, "SettingsCloseButton", m.settings, {1240, 910, 340, 80}, "CLOSE",
           {binding(&ctl, kMenu, "settingsDialoug", false)});
}

// Runs last of the build functions that use the menu canvas. Later objects are drawn over earlier
// ones, so the dialogs cover the panels already made there.
void buildDialogs(engine::Engine& e, GameObject& canvas, GameObject& ctl, Menu& m) {
    buildSettings(e, canvas, ctl, m);

    // The 500 in the text below is plain wording and is not read from the bank, so it has to be
    // kept in step with the coins actually granted.
    m.bonus = &dialog(e, "bonusDialogue", &canvas, "Welcome!");
    text(e, "BonusText", m.bonus, {510, 380, 900, 160},
         "Here are 500 coins to start with. Unlock a new ride in the garage!", 44);
    button(e, "WelcomeCloseButton", m.bonus, {760, 620, 400, 120}, "THANKS",
           {binding(&ctl, kMenu, "closeWelcome")});

    m.exit = &dialog(e, "exitDialogue", &canvas, "Leave the game?");
    button(e, "ExitYesButton", m.exit, {560, 620, 360, 110}, "YES",
           {clickSound(), binding(&ctl, kMenu, "Quit_Game")});
    button(e, "ExitNoButton", m.exit, {1000, 620, 360, 110}, "NO",
           {binding(&ctl, kMenu, "closeExitDialogue")});
}

// Builds the mode and level screens and the loading panel, all hidden at first. It also fills the
// three per-level lists in m that buildRecords and buildMenuScene read.
void buildSelection(engine::Engine& e, GameObject& canvas, GameObject& ctl, const Assets& assets,
                    Menu& m) {
    m.modes =
        &panel(e, "ModeSelectionScreen", &canvas, {0, 0, 1920, 1080}, "menu_background", false);
    text(e, "ModeTitle", m.modes, {660, 60, 600, 120}, "Choose a mode", 80);
    // Five modes to a row: mode 7 has i = 6, so it lands in column 1, row 1, at x 490, y 630.
    // ModeClick gets the number counted from 1. Two rows fit, since a third would start at 960 and
    // run off the 1080 high canvas.
    for (std::size_t i = 0; i < assets.modes.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        const float x = 160.0f + 330.0f * static_cast<float>(i % 5);
        const float y = 300.0f + 330.0f * static_cast<float>(i / 5);
        button(e, "ModeButton" + std::to_string(n), m.modes, {x, y, 300, 300}, assets.modes[i].name,
               {clickSound(), binding(&ctl, kMenu, "ModeClick", n)});
    }
    button(e, "ModeBackButton", m.modes, {40, 40, 160, 100}, "BACK",
           {binding(&ctl, kMenu, "backButton")});

    m.levels =
        &panel(e, "level_selection_Bigner", &canvas, {0, 0, 1920, 1080}, "menu_background", false);
    text(e, "LevelTitle", m.levels, {660, 60, 600, 120}, "Choose a level", 80);
    // Five columns, a row per group of five levels.
    for (std::size_t i = 0; i < assets.levels.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        // Level 7 has i = 6, so column 1, row 1, at x 455, y 312. Six rows, or thirty levels, end
        // at 912; a seventh would reach under the unlock button, which starts at y 940. The lock,
        // name, time and medal are all placed from this rectangle in canvas coordinates, so they
        // move with it.
        const engine::RectLayout rect{110.0f + 345.0f * static_cast<float>(i % 5),
                                      190.0f + 122.0f * static_cast<float>(i / 5), 330, 112};
        engine::Button& b = button(e, "LevelButton" + std::to_string(n), m.levels, rect, "",
                                   {binding(&ctl, kMenu, "PlayLevel", n)});
        // The lock overlay is the first child: its own button, bound to
        // nothing, keeps a press from reaching the level button beneath; its
        // shade (an image, so no button face is drawn over the level's)
        // leaves the number and the name readable, and its padlock sits in
        // the corner beside them.
        GameObject& lock = node(e, "LevelLock" + std::to_string(n), &b.gameObject());
        // Image and button both take the level button's full rectangle; a smaller one would leave
        // an edge where a press still reached the locked level.
        auto& shade = lock.addComponent<engine::Image>();
        shade.rect = rect;
        shade.color = {0.05f, 0.05f, 0.1f, 0.22f};
        lock.addComponent<engine::Button>().rect = rect;
        // The padlock starts 44 from the right edge, at x + 286, and the level name's box ends at
        // x + 282, so the two stay apart. Changing the icon's size or place means changing the
        // name's width of rect.width - 58 too.
        image(e, "LevelLockIcon" + std::to_string(n), &lock,
              {rect.x + rect.width - 44.0f, rect.y + 6.0f, 36, 36}, "lock");
        // Index i holds the button of level i + 1. The list becomes the menu handler's stuntMode.
        m.levelButtons.emplace_back(&b.gameObject());
        // Number and name on the top line, clear of the padlock; the record
        // on the line below.
        text(e, "LevelName" + std::to_string(n), &b.gameObject(),
             {rect.x + 10, rect.y + 4, rect.width - 58, 62},
             std::to_string(n) + "  " + assets.levels[i].name, 28);
        // The level's record, shown once it has one.
        m.buttonTimes.emplace_back(&text(e, "LevelBest" + std::to_string(n), &b.gameObject(),
                                         {rect.x + 14, rect.y + rect.height - 42, 170, 36}, "",
                                         26));
        // Added in step with buttonTimes above; RecordsBoard receives both lists and relies on
        // them lining up.
        m.buttonMedals.emplace_back(
            &image(e, "LevelMedal" + std::to_string(n), &b.gameObject(),
                   {rect.x + rect.width - 52, rect.y + rect.height - 48, 42, 42}, "medal"));
    }
    // The menu handler refers to objects rather than to button components here, so the GameObject
    // is kept.
    m.unlockLevels =
        &button(e, "unlockLevelsButton", m.levels, {1460, 940, 420, 110}, "UNLOCK NEXT (VIDEO)",
                {clickSound(), binding(&ctl, kMenu, "showRewardedAd")})
             .gameObject();
    button(e, "LevelBackButton", m.levels, {40, 40, 160, 100}, "BACK",
           {binding(&ctl, kMenu, "backButton")});

    m.loading = &panel(e, "loadingScreenObject", &canvas, {0, 0, 1920, 1080}, "loading", false);
    text(e, "LoadingText", m.loading, {760, 900, 400, 80}, "Loading...", 56);
}

// The records screen: every level with its best time and medal, in
// columns of up to ten, and the medal count.
void buildRecords(engine::Engine& e, GameObject& canvas, GameObject& ctl, const Assets& assets,
                  Menu& m) {
    // Adds RecordsBoard to the controller and gives it every text and image it updates. It must
    // run after buildMainMenu and buildSelection, because it copies the main menu and the
    // per-level lists out of m.
    GameObject& screen =
        panel(e, "RecordsScreen", &canvas, {0, 0, 1920, 1080}, "menu_background", false);
    text(e, "RecordsTitle", &screen, {660, 50, 600, 110}, "Records", 80);
    auto& board = ctl.addComponent<RecordsBoard>();
    board.summary = &text(e, "RecordsSummary", &screen, {560, 160, 800, 60}, "", 40);
    // An empty entry for index 0, so that the targets of level n are at targets[n]. This holds as
    // long as assets.levels runs 1, 2, 3 in order. The row lists have no such entry: level n is at
    // index n - 1 there.
    board.targets.emplace_back();
    constexpr std::size_t kPerColumn = 10;
    // Rounds up: 25 levels give (25 + 9) / 10 = 3 columns, and 30 also give 3. With no levels the
    // result would be 0, so it is raised to 1 to keep the division below valid.
    const std::size_t columns =
        std::max<std::size_t>(1, (assets.levels.size() + kPerColumn - 1) / kPerColumn);
    // Columns are at most 600 wide and together take up at most 1800, with the block centred. Two
    // columns stay 600 wide and start at 360; four shrink to 450 and start at 60.
    const float columnWidth = std::min(600.0f, 1800.0f / static_cast<float>(columns));
    const float left = (1920.0f - columnWidth * static_cast<float>(columns)) / 2.0f;
    for (std::size_t i = 0; i < assets.levels.size(); ++i) {
        const LevelData& l = assets.levels[i];
        const std::string n = std::to_string(l.number);
        // Fills downwards first: with 25 levels, the entry at i = 12 is in column 1, row 2, at x
        // 660, y 394. The tenth row ends at 958, inside the canvas.
        const float x = left + columnWidth * static_cast<float>(i / kPerColumn);
        const float y = 250.0f + 72.0f * static_cast<float>(i % kPerColumn);
        text(e, "RecordsLevel" + n, &screen, {x, y, columnWidth - 250, 60}, n + "  " + l.name, 36);
        // Time and medal are measured from the column's right edge, so only the level name gives
        // up room when the columns get narrower.
        board.rowTimes.emplace_back(
            &text(e, "RecordsTime" + n, &screen, {x + columnWidth - 250, y, 160, 60}, "", 36));
        board.rowMedals.emplace_back(
            &image(e, "RecordsMedal" + n, &screen, {x + columnWidth - 80, y + 4, 52, 52}, "medal"));
        board.targets.push_back({l.medals.gold, l.medals.silver, l.medals.bronze});
    }
    button(e, "RecordsBackButton", &screen, {40, 40, 160, 100}, "BACK",
           {binding(&ctl, "RecordsBoard", "closeRecords")});
    // Copies, because m ends with buildMenuScene while the board lives on. They let the board show
    // the records on the level buttons as well as on its own screen.
    board.buttonTimes = m.buttonTimes;
    board.buttonMedals = m.buttonMedals;
    board.recordsScreen = &screen;
    board.mainMenu = m.mainMenu;
}

// One statistics panel per vehicle: name, the three bars and the price (the
// lock state shows on the garage's lock panel, which the garage keeps).
GameObject& statsPanel(engine::Engine& e, GameObject& canvas, const VehicleData& v, int n) {
    // Created hidden, like every vehicle's panel; buildGarage collects them by vehicle index for
    // the garage handler.
    GameObject& p = panel(e, "VehicleStats" + std::to_string(n), &canvas, {40, 190, 480, 500},
                          "stats_panel", false);
    text(e, "VehicleName", &p, {60, 205, 440, 80}, v.name, 52);
    const VehicleStats stats = statsOf(v);
    // Each bar with the figure it is drawn from, under it.
    const auto figure = [](float value, const char* unit) {
        // Rounds to the nearest whole number instead of cutting off: 119.6 gives "120 km/h", where
        // a plain cast would give 119.
        return std::to_string(static_cast<int>(std::lround(value))) + unit;
    };
    char grip[16];
    // snprintf is given the buffer's size, so a very long figure is cut short instead of
    // overrunning it.
    std::snprintf(grip, sizeof grip, "grip %.1f", static_cast<double>(v.grip));
    // Each row is the label, the bar's fill and the words under it; the words are std::string, so
    // the grip buffer is copied. The mass is divided by 1000 to get tonnes: a power of 300 and a
    // mass of 1500 give 300 / 1.5 = "200 kW/t".
    const std::tuple<const char*, float, std::string> bars[] = {
        {"Speed", stats.speed, figure(v.topSpeed, " km/h")},
        {"Acceleration", stats.acceleration, figure(v.power / (v.mass / 1000.0f), " kW/t")},
        {"Handling", stats.handling, grip}};
    // The rows start at 300, 384 and 468. A row's figure ends 74 below its start, so the last one
    // ends at 542, above the price at 560; a fourth bar would need the price moved.
    float y = 300.0f;
    for (const auto& [label, value, words] : bars) {
        text(e, std::string(label) + "Label", &p, {60, y, 220, 50}, label, 34);
        image(e, std::string(label) + "BarBack", &p, {290, y + 10, 210, 30}, "bar_back");
        engine::Image& bar = image(e, std::string(label) + "Bar", &p, {290, y + 10, 210, 30},
                                   "bar_fill", {0.2f, 0.8f, 0.3f, 1.0f});
        bar.fillAmount = value;
        text(e, std::string(label) + "Figure", &p, {290, y + 42, 210, 32}, words, 24);
        y += 84.0f;
    }
    // A price of 0 marks a free vehicle and is shown as a word.
    text(e, "VehiclePrice", &p, {60, 560, 440, 60},
         v.price == 0 ? std::string("Free") : std::to_string(v.price) + " coins", 40);
    return p;
}

// Top of the showroom's turntable, below the pivot.
constexpr float kTurntableTop = -0.75f;

// The paint shop's two pickers, colorPicker[0] paints and [1] decals, at the
// right of the showroom: a cell per item with its price (or OWNED / IN USE),
// a buy button for the item on preview, and DONE.
void buildPickers(engine::Engine& e, GameObject* c, VehicleSelection_Handler& g,
                  std::vector<engine::Ref<GameObject>>& pickers) {
    // Indexed by kind, 0 for paint and 1 for decals. The pickers list is filled in the same order,
    // and the garage handler receives it as colorPicker.
    const char* names[2] = {"ColorPicker", "DeclePicker"};
    const char* titles[2] = {"PAINT", "DECALS"};
    for (int kind = 0; kind < 2; ++kind) {
        GameObject& p = panel(e, names[kind], c, {1400, 200, 490, 700}, "picker_panel", false);
        text(e, std::string(names[kind]) + "Title", &p, {1420, 215, 450, 70}, titles[kind], 48);
        const int items = kind == 0 ? paint::kColorCount : paint::kDecleCount;
        for (int i = 0; i < items; ++i) {
            // Two cells to a row: item 3 is at x 1650, y 410. Four rows end at 730, above the
            // buttons at 800, so eight items fit in a picker; a fifth row would run into BUY and
            // DONE.
            const float x = 1420.0f + 230.0f * static_cast<float>(i % 2);
            const float y = 300.0f + 110.0f * static_cast<float>(i / 2);
            const std::string n = std::to_string(i);
            // The index sent on a press is also the item's position in the label list of its kind,
            // so cells and labels must be added in the same order.
            button(e, (kind == 0 ? "PaintCell" : "DecalCell") + n, &p, {x, y, 220, 100}, "",
                   {binding(c, kGarage, kind == 0 ? "pickColor" : "pickDecle", i)});
            if (kind == 0) {
                g.colorSwatches.emplace_back(&image(e, "PaintSwatch" + n, &p,
                                                    {x + 12, y + 15, 70, 70}, "swatch",
                                                    paint::colorAt(i, engine::Color{})));
                g.colorLabels.emplace_back(
                    &text(e, "PaintPrice" + n, &p, {x + 88, y + 25, 126, 50}, "", 30));
            } else {
                text(e, "DecalName" + n, &p, {x + 8, y + 8, 204, 44}, paint::decleName(i), 30);
                g.decleLabels.emplace_back(
                    &text(e, "DecalPrice" + n, &p, {x + 8, y + 52, 204, 40}, "", 28));
            }
        }
        // Uses the same op as the garage's BACK button, so a change to backVehicleSelection
        // affects leaving a picker as well as leaving the garage.
        button(e, std::string(names[kind]) + "Done", &p, {1650, 800, 220, 90}, "DONE",
               {binding(c, kGarage, "backVehicleSelection")});
        pickers.emplace_back(&p);
    }
    // One button serves both pickers, so its parent is the garage canvas and not a picker panel.
    // It is made after both panels to be drawn over them, ends at x 1640 just left of DONE, and
    // stays hidden until the handler shows it.
    GameObject& buy =
        button(e, "paintBuyButton", c, {1420, 800, 220, 90}, "", {binding(c, kGarage, "buyPaint")})
            .gameObject();
    g.paintBuyLabel = &text(e, "paintBuyLabel", &buy, {1420, 815, 220, 60}, "BUY", 36);
    buy.setActive(false);
    g.paintBuyButton = &buy;
}

// Builds the garage as two hidden roots, a canvas for the interface and a showroom for the 3D
// scene, which the menu handler receives separately in buildMenuScene.
void buildGarage(engine::Engine& e, GameObject& ctl, const Assets& assets, Menu& m) {
    m.canvas = &node(e, "vehicleSelection_Canvas", nullptr, false);
    GameObject* c = m.canvas;
    // Added before the buttons because they are bound to this object. Its fields are filled at the
    // end of this function, which is early enough since creation handlers run only after the whole
    // build.
    auto& g = c->addComponent<VehicleSelection_Handler>();
    // The step arrows sit low at the turntable's sides, clear of the widest
    // vehicle (it spans about x 540-1420, y 325-900 of the canvas at every
    // window shape) and of the stats panel above the left one.
    GameObject& right = button(e, "rightButton", c, {1440, 720, 130, 150}, ">",
                               {binding(c, kGarage, "SelectionButtonEvent", std::string("Right"))})
                            .gameObject();
    // The two arrows share one op and differ only in the text they send. The std::string is
    // spelled out so that the argument is a string and not a bare character pointer.
    GameObject& left = button(e, "leftButton", c, {390, 720, 130, 150}, "<",
                              {binding(c, kGarage, "SelectionButtonEvent", std::string("Left"))})
                           .gameObject();
    GameObject& back = button(e, "backButton", c, {40, 40, 160, 100}, "BACK",
                              {binding(c, kGarage, "backVehicleSelection")})
                           .gameObject();
    // The glow behind the unlock button: made first, so it is drawn below
    // the button and never takes the button's press.
    GameObject& buyAnim = panel(e, "buyButtonAnim", c, {1220, 890, 440, 160}, "glow", false);
    // SELECT and UNLOCK share one rectangle, so only one of them should be active at a time;
    // UNLOCK therefore starts hidden. The glow above is 20 larger on each side of that rectangle,
    // so it has to be resized along with them.
    GameObject& select = button(e, "selectButton", c, {1240, 910, 400, 120}, "SELECT",
                                {binding(c, kGarage, "selectCurrentCar")})
                             .gameObject();
    GameObject& unlock = button(e, "unlockButton", c, {1240, 910, 400, 120}, "UNLOCK",
                                {binding(c, kGarage, "Confirmation_Dialogue")})
                             .gameObject();
    unlock.setActive(false);
    // Bound to the menu controller and not to the garage handler: the reward is the same op that
    // the main menu's video button uses.
    GameObject& videoCoins = button(e, "videoCoins", c, {1540, 150, 340, 100}, "+500 VIDEO",
                                    {clickSound(), binding(&ctl, kMenu, "showRewardedAd_Coins")})
                                 .gameObject();
    // Groups the icon and the amount under one object, so the garage handler can show or hide both
    // through coinBar.
    GameObject& coinBar = node(e, "coinBar", c);
    image(e, "GarageCoinIcon", &coinBar, {1560, 40, 80, 80}, "coin");
    m.garageCoins = &text(e, "vehicleSelectionCoinBar", &coinBar, {1650, 40, 240, 80}, "0", 56);
    GameObject& colorBuy = button(e, "colorBuyButton", c, {560, 910, 260, 120}, "PAINT",
                                  {binding(c, kGarage, "openColorPicker")})
                               .gameObject();
    GameObject& decleBuy = button(e, "decleBuyButton", c, {840, 910, 260, 120}, "DECALS",
                                  {binding(c, kGarage, "openDeclePicker")})
                               .gameObject();

    // Beside the car, under the coins: never over the vehicle or the arrows.
    GameObject& locked = panel(e, "carLocked", c, {1480, 290, 400, 170}, "lock_panel", false);
    // The order of creation sets the child indexes: icon 0, title 1, price 2. A new child of this
    // panel has to come after these three.
    image(e, "LockIcon", &locked, {1500, 315, 100, 100}, "lock");
    text(e, "LockTitle", &locked, {1610, 305, 250, 60}, "Locked", 44);
    text(e, "PriceText", &locked, {1610, 375, 250, 60}, "0", 44);  // child 2: the price

    // stats, colors and models get one entry per vehicle, in the order of assets.vehicles, so one
    // index selects all three. pickers is different: it is indexed by kind, paint then decals.
    std::vector<engine::Ref<GameObject>> stats, colors, pickers, models;
    for (std::size_t i = 0; i < assets.vehicles.size(); ++i) {
        const int n = static_cast<int>(i);
        stats.emplace_back(&statsPanel(e, *c, assets.vehicles[i], n));
        GameObject& swatches = node(e, "VehicleColors" + std::to_string(n), c, false);
        text(e, "SwatchLabel", &swatches, {60, 620, 260, 50}, "Factory colour", 30);
        image(e, "Swatch", &swatches, {330, 620, 50, 50}, "swatch", assets.vehicles[i].color);
        colors.emplace_back(&swatches);
    }
    // Comes after the vehicle loop and before the dialogs, so the pickers are drawn over the stats
    // panels and the dialogs over the pickers.
    buildPickers(e, c, g, pickers);

    GameObject& insufficient = dialog(e, "insufficientCoins", c, "Not enough coins");
    text(e, "InsufficientText", &insufficient, {510, 380, 900, 160},
         "Play levels or watch a video to earn more coins.", 40);
    button(e, "InsufficientOkButton", &insufficient, {760, 620, 400, 110}, "OK",
           {binding(c, kGarage, "notOpenStore")});
    // The second step of an unlock: UNLOCK calls Confirmation_Dialogue, and only YES here calls
    // unlockCar.
    GameObject& confirm = dialog(e, "confirmationDialogue", c, "Unlock this vehicle?");
    button(e, "ConfirmYesButton", &confirm, {560, 620, 360, 110}, "YES",
           {binding(c, kGarage, "unlockCar")});
    button(e, "ConfirmNoButton", &confirm, {1000, 620, 360, 110}, "NO",
           {binding(c, kGarage, "closeConfirmation")});

    // A root of its own, outside the canvas, because it holds 3D objects. It starts hidden like
    // the canvas, so both have to be switched on to enter the garage.
    m.showroom = &node(e, "vehicleSelection_Showroom", nullptr, false);
    GameObject& cam = node(e, "ShowroomCamera", m.showroom);
    cam.transform.setLocalPosition({0.0f, 2.6f, -10.5f});
    // Tilts the view 12 degrees down. From a height of 2.6 and a distance of 10.5 the centre of
    // the view drops about 2.2 and so passes the pivot's axis near height 0.4, above the
    // turntable.
    cam.transform.setLocalRotation(glm::angleAxis(glm::radians(12.0f), glm::vec3(1, 0, 0)));
    cam.addComponent<engine::Camera>().fieldOfView = 34.0f;
    // A key light from high at the front left, so the car's face and flank
    // are lit and its shadow falls on the turntable.
    GameObject& key = node(e, "ShowroomLight", m.showroom);
    // The vector is the way the light travels: to the right, down and into the scene. It is
    // normalized because quatLookAtLH expects a unit direction, and it must not be parallel to the
    // up vector.
    key.transform.setLocalRotation(
        glm::quatLookAtLH(glm::normalize(glm::vec3(0.45f, -0.8f, 0.5f)), glm::vec3(0, 1, 0)));
    auto& light = key.addComponent<engine::Light>();
    light.color = {1.0f, 0.97f, 0.92f, 1.0f};
    light.intensity = 1.1f;
    GameObject& floor = node(e, "ShowroomFloor", m.showroom);
    floor.transform.setLocalPosition({0.0f, kTurntableTop - 0.12f, 0.0f});
    addMesh(floor, engine::MeshKind::Plane, {80.0f, 1.0f, 80.0f}, {0.3f, 0.31f, 0.35f, 1.0f});
    // Parented to the showroom, so it stands still while the disc turns. It is 0.4 wider than the
    // disc and 0.03 lower, which leaves a dark ring visible around it.
    GameObject& rim = node(e, "TurntableRim", m.showroom);
    rim.transform.setLocalPosition({0.0f, kTurntableTop - 0.08f, 0.0f});
    addMesh(rim, engine::MeshKind::Cylinder, {7.4f, 0.1f, 7.4f}, {0.1f, 0.1f, 0.12f, 1.0f});
    // The disc and the vehicle models are children of this object, so turning it turns them
    // together; the floor, rim, camera and light stay put.
    GameObject& pivot = node(e, "pivot", m.showroom);
    // The turntable turns with the pivot, under the car.
    GameObject& disc = node(e, "Turntable", &pivot);
    // The centre lies half of the disc's 0.1 thickness below kTurntableTop, which puts the surface
    // exactly at the height the wheels are placed on.
    disc.transform.setLocalPosition({0.0f, kTurntableTop - 0.05f, 0.0f});
    addMesh(disc, engine::MeshKind::Cylinder, {7.0f, 0.1f, 7.0f}, {0.55f, 0.56f, 0.6f, 1.0f},
            "checker");
    // Builds every vehicle's model up front, all hidden and all in the same spot, so the handler
    // changes vehicle by switching objects on and off, and at most one should be active.
    for (std::size_t i = 0; i < assets.vehicles.size(); ++i) {
        GameObject& model = node(e, "VehicleModel" + std::to_string(i), &pivot, false);
        // Wheels on the turntable; turned on the pivot so the first look is
        // at the front three-quarter.
        model.transform.setLocalPosition(
            {0.0f, kTurntableTop + restHeightOf(assets.vehicles[i]), 0.0f});
        model.transform.setLocalRotation(glm::angleAxis(glm::radians(140.0f), glm::vec3(0, 1, 0)));
        buildVehicleModel(e, model, assets.vehicles[i]);
        // Ties the model to its vehicle: carNumber counts from 0 like the lists here, and
        // baseColor is the same factory colour that the swatch shows.
        auto& look = model.addComponent<VehiclePaint>();
        look.carNumber = static_cast<int>(i);
        look.baseColor = assets.vehicles[i].color;
        models.emplace_back(&model);
    }
    // A child of the showroom and not of the pivot, so the burst does not turn with the car. It
    // stays inactive until the handler uses it.
    GameObject& particles = node(e, "particles", m.showroom, false);
    particles.addComponent<engine::ParticleSystem>().kind = engine::ParticleKind::Burst;

    // One entry per vehicle, so the list can be indexed like the models.
    g.cameraLookAt_ZAxis.assign(assets.vehicles.size(), 0.0f);
    g.rightButton = &right;
    g.leftButton = &left;
    g.backButton = &back;
    g.selectButton = &select;
    g.carLocked = &locked;
    g.unlockButton = &unlock;
    g.videoCoins = &videoCoins;
    g.coinBar = &coinBar;
    g.colorBuyButton = &colorBuy;
    g.decleBuyButton = &decleBuy;
    g.buyButtonAnim = &buyAnim;
    g.pivot = &pivot;
    g.insufficientCoins = &insufficient;
    g.confirmationDialogue = &confirm;
    g.particles = &particles;
    g.showStats = true;
    // These lists are copied into the handler because the local ones end with this function.
    g.vehicleStats = stats;
    g.vehicleColors = colors;
    g.colorPicker = pickers;
    g.vehicle = models;
    m.garage = &g;
}

}  // namespace

// Builds the whole scene, then connects it. The order matters: buildRecords reads what
// buildMainMenu and buildSelection put in m, and buildDialogs comes last on the menu canvas so
// that its dialogs are drawn on top.
void buildMenuScene(engine::Engine& e, const Assets& assets) {
    buildCoinBank(e, assets);
    buildSoundManager(e, assets);
    buildConsentGate(e, assets);
    // Created now, its behaviour added once everything it points at exists:
    // creation handlers run in object order, after the build.
    GameObject& ctl = node(e, "MenuController", nullptr);
    GameObject& canvas = node(e, "MenuCanvas", nullptr);
    Menu m;
    buildMainMenu(e, canvas, ctl, m);
    buildSelection(e, canvas, ctl, assets, m);
    buildGarage(e, ctl, assets, m);
    buildRecords(e, canvas, ctl, assets, m);
    buildDialogs(e, canvas, ctl, m);

    // Added after RecordsBoard on the same object and once m is complete; from here on the
    // function only copies m into the handler's fields.
    auto& menu = ctl.addComponent<Menus_Script_Handler>();
    menu.loadingScreenObject = m.loading;
    menu.main_menu_screen = m.mainMenu;
    menu.level_selection_Bigner = m.levels;
    menu.ModeSelectionScreen = m.modes;
    menu.settings_Dialoug = m.settings;
    menu.bonusDialogue = m.bonus;
    menu.exitDialogue = m.exit;
    menu.unlockLevelsButton = m.unlockLevels;
    // The level buttons, with level 1 at index 0.
    menu.stuntMode = m.levelButtons;
    menu.volumeSilder_ref = m.volume;
    menu.musicSilder_ref = m.music;
    menu.storeCoinBar = m.storeCoins;
    menu.vehicleSelectionCoinBar = m.garageCoins;
    menu.vehicleSelection_Canvas = m.canvas;
    menu.vehicleSelection_Showroom = m.showroom;
    menu.vsh = m.garage;
    // The back key steps back in mode and level selection until the garage
    // is entered (which clears it).
    menu.notInStore = true;
    // A link from the consent assets takes precedence; an empty one falls back to the handler's
    // built-in default.
    menu.currentPrivacyLink = assets.consent.privacyPolicyLink.empty()
                                  ? std::string(Menus_Script_Handler::kDefaultPrivacyPolicyLink)
                                  : assets.consent.privacyPolicyLink;
}

}  // namespace scenes
