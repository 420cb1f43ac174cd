/*
 * Builds a menu scene object by object through the engine, then assigns the created objects to the
 * controllers' fields by hand. buildMenuScene does the whole job and calls buildGarage partway,
 * once the menu panels exist. Both leave handles in a MenuScene, so tests can look at objects
 * without searching by name. MenuTest registers the builder as scene 1, loads it and runs one
 * frame. Options are read each time the scene loads, so tests change them, the prefs and the
 * statics before openMenu.
 */
#pragma once
// A small menu scene built in code, the way the scene builder wires it: coin
// bank, sound manager, the menu controller on an object of its own, its
// panels, and the garage with the garage controller on its canvas. Scene 2 is
// an empty stand-in for the gameplay scene.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/ui.h"
#include "game/audio/sound_manager_script.h"
#include "game/core/my_store_handler.h"
#include "game/game_test.h"
#include "game/garage/vehicle_selection_handler.h"
#include "game/menus/menus_script_handler.h"
#include "game/services/consent_script.h"

namespace gametest {

using engine::GameObject;
using engine::Ref;

// The index is the vehicle number: seven entries build seven vehicles, and vehicle 0 costs
// nothing.
inline const std::vector<int> kVehiclePrices = {0, 3000, 5000, 8000, 15000, 20000, 25000};

struct MenuSceneOptions {
    // Buttons are named from 1 but stored from 0: with 5 levels, index 0 is Level1 and index 4 is
    // Level5.
    int levels = 5;
    std::vector<int> prices = kVehiclePrices;  // one vehicle per price
    int videoReward = 250;
    bool showStats = true;
    bool notInStore = true;
    bool consentGateFirst = false;  // a consent gate created before the menu controller
};

// Handles to everything the tests look at; filled by the scene builder.
struct MenuScene {
    Ref<Menus_Script_Handler> menu;
    Ref<VehicleSelection_Handler> garage;
    // Stays empty unless consentGateFirst is set.
    Ref<ConsentScript> consent;

    Ref<GameObject> loading, mainMenu, levelList, modeSelection, settings, bonus, exitDialog;
    Ref<GameObject> unlockLevels;
    std::vector<Ref<GameObject>> levelButtons;
    Ref<engine::Slider> volumeSlider, musicSlider;
    // These sit on different screens, one under the main menu and one under the garage canvas, yet
    // should show the same balance.
    Ref<engine::Text> storeCoins, garageCoins;

    Ref<GameObject> canvas, showroom;
    // Children of the canvas, except pivot and particles, which belong to the showroom.
    Ref<GameObject> right, left, select, carLocked, unlock, videoCoins, coinBar, colorBuy, decleBuy,
        back, buyAnim, pivot, insufficient, confirmation, particles;
    Ref<engine::Text> priceText;
    // Stats, colors and models hold one entry per price; pickers holds two whatever the number of
    // vehicles.
    std::vector<Ref<GameObject>> stats, colors, pickers, models;

    // Relies on the lock being the button's first child, so nothing may be added to a level button
    // before it. A level index out of range throws.
    GameObject& lockOf(int level) const { return *levelButtons.at(level)->child(0); }
    // An empty handle counts as hidden. The object's own flag is read, so an active child of a
    // hidden panel still counts as shown.
    static bool shown(const Ref<GameObject>& o) { return o && o->activeSelf(); }
    // Needs a handle made by button(); neither the handle nor the component is checked.
    static bool interactable(const Ref<GameObject>& o) {
        return o->getComponent<engine::Button>()->interactable;
    }
};

inline Ref<GameObject> panel(engine::Engine& e, const char* name, bool active,
                             GameObject* parent = nullptr) {
    GameObject& o = e.createObject(name, parent);
    o.setActive(active);
    return Ref<GameObject>(o);
}

inline Ref<GameObject> button(engine::Engine& e, const char* name, GameObject* parent,
                              bool active = true) {
    GameObject& o = e.createObject(name, parent);
    o.addComponent<engine::Button>();
    o.setActive(active);
    return Ref<GameObject>(o);
}

// Canvas and showroom start hidden, as the menu is what opens them. Expects a freshly reset
// MenuScene, because the per-vehicle vectors are appended to and not cleared here.
inline void buildGarage(engine::Engine& e, const MenuSceneOptions& opt, MenuScene& s) {
    s.canvas = panel(e, "vehicleSelection_Canvas", false);
    s.showroom = panel(e, "vehicleSelection_Showroom", false);
    GameObject* c = s.canvas.get();
    s.right = button(e, "rightButton", c);
    s.left = button(e, "leftButton", c);
    s.select = button(e, "selectButton", c);
    s.unlock = button(e, "unlockButton", c);
    s.back = button(e, "backButton", c);
    s.videoCoins = button(e, "videoCoins", c);
    s.coinBar = panel(e, "coinBar", true, c);
    s.colorBuy = button(e, "colorBuyButton", c);
    s.decleBuy = button(e, "decleBuyButton", c);
    s.buyAnim = panel(e, "buyButtonAnim", false, c);
    s.insufficient = panel(e, "insufficientCoins", false, c);
    s.confirmation = panel(e, "confirmationDialogue", false, c);
    s.carLocked = panel(e, "carLocked", false, c);
    // Icon and title become children 0 and 1 of the locked panel, which makes the price text child
    // 2. Keep this order.
    e.createObject("LockIcon", s.carLocked.get());
    e.createObject("LockTitle", s.carLocked.get());
    s.priceText =
        Ref<engine::Text>(e.createObject("Price", s.carLocked.get()).addComponent<engine::Text>());
    s.pivot = panel(e, "pivot", true, s.showroom.get());
    s.particles = panel(e, "particles", false, s.showroom.get());
    s.particles->addComponent<engine::ParticleSystem>();

    const int vehicles = static_cast<int>(opt.prices.size());
    // The three vectors grow together, so one index means the same vehicle in each. Models go
    // under the pivot, the other panels under the canvas.
    for (int i = 0; i < vehicles; ++i) {
        const std::string n = std::to_string(i);
        s.stats.push_back(panel(e, ("Stats" + n).c_str(), false, c));
        s.colors.push_back(panel(e, ("Colors" + n).c_str(), false, c));
        s.models.push_back(panel(e, ("Vehicle" + n).c_str(), false, s.pivot.get()));
    }
    for (int i = 0; i < 2; ++i)
        s.pickers.push_back(panel(e, ("ColorPicker" + std::to_string(i)).c_str(), false, c));

    auto& g = c->addComponent<VehicleSelection_Handler>();
    // One entry per vehicle, so the vehicle number is a valid index here too.
    g.cameraLookAt_ZAxis.assign(static_cast<std::size_t>(vehicles), 0.0f);
    g.rightButton = s.right;
    g.leftButton = s.left;
    g.selectButton = s.select;
    g.carLocked = s.carLocked;
    g.unlockButton = s.unlock;
    g.videoCoins = s.videoCoins;
    g.coinBar = s.coinBar;
    g.colorBuyButton = s.colorBuy;
    g.decleBuyButton = s.decleBuy;
    g.showStats = opt.showStats;
    g.vehicleStats = s.stats;
    g.vehicleColors = s.colors;
    g.colorPicker = s.pickers;
    g.vehicle = s.models;
    g.backButton = s.back;
    g.buyButtonAnim = s.buyAnim;
    g.pivot = s.pivot;
    g.insufficientCoins = s.insufficient;
    g.confirmationDialogue = s.confirmation;
    g.particles = s.particles;
    s.garage = Ref<VehicleSelection_Handler>(g);
}

inline void buildMenuScene(engine::Engine& e, const MenuSceneOptions& opt, MenuScene& s) {
    // Drops the handles of an earlier load. Without this, a second load with 5 levels would leave
    // 10 level buttons, the first five belonging to the scene that is gone.
    s = MenuScene{};
    auto& bank = e.createObject("MyStoreHandler").addComponent<MyStoreHandler>();
    // The same list sizes the garage, so each vehicle has a price in the bank.
    bank.costOfProduct = opt.prices;
    bank.videoReward = opt.videoReward;
    SoundManager_Script::createDefault(e);

    if (opt.consentGateFirst) {
        GameObject& gate = e.createObject("ConsentScript");
        panel(e, "ConsentDialog", false, &gate);
        s.consent = Ref<ConsentScript>(gate.addComponent<ConsentScript>());
    }

    // The object is created here, but its component is added last, when every panel, slider and
    // text it is given exists.
    GameObject& controller = e.createObject("MenuController");
    s.loading = panel(e, "loadingScreenObject", false);
    // Of the screens below, the main menu is the one that starts visible.
    s.mainMenu = panel(e, "main_menu_screen", true);
    s.levelList = panel(e, "level_selection_Bigner", false);
    s.modeSelection = panel(e, "ModeSelectionScreen", false);
    s.settings = panel(e, "settings_Dialoug", false);
    s.bonus = panel(e, "bonusDialogue", false);
    s.exitDialog = panel(e, "exitDialogue", false);
    s.unlockLevels = button(e, "unlockLevelsButton", s.levelList.get());
    for (int i = 0; i < opt.levels; ++i) {
        Ref<GameObject> b = button(e, ("Level" + std::to_string(i + 1)).c_str(), s.levelList.get());
        // Locks start showing, so a hidden lock in a test means the menu cleared it.
        panel(e, "Lock", true, b.get());
        s.levelButtons.push_back(b);
    }
    GameObject& settingsPanel = *s.settings;
    s.volumeSlider = Ref<engine::Slider>(
        e.createObject("VolumeSlider", &settingsPanel).addComponent<engine::Slider>());
    s.musicSlider = Ref<engine::Slider>(
        e.createObject("MusicSlider", &settingsPanel).addComponent<engine::Slider>());
    s.storeCoins = Ref<engine::Text>(
        e.createObject("storeCoinBar", s.mainMenu.get()).addComponent<engine::Text>());
    // Must come before the garage coin text, which needs the canvas as its parent.
    buildGarage(e, opt, s);
    s.garageCoins = Ref<engine::Text>(
        e.createObject("vehicleSelectionCoinBar", s.canvas.get()).addComponent<engine::Text>());

    auto& m = controller.addComponent<Menus_Script_Handler>();
    m.loadingScreenObject = s.loading;
    m.main_menu_screen = s.mainMenu;
    m.level_selection_Bigner = s.levelList;
    m.ModeSelectionScreen = s.modeSelection;
    m.settings_Dialoug = s.settings;
    m.volumeSilder_ref = s.volumeSlider;
    m.musicSilder_ref = s.musicSlider;
    m.notInStore = opt.notInStore;
    // Differs from the built-in privacy address, so a test can tell which of the two a button
    // opened.
    m.currentPrivacyLink = "https://menu.example/current-privacy";
    m.vehicleSelection_Canvas = s.canvas;
    m.vehicleSelection_Showroom = s.showroom;
    m.storeCoinBar = s.storeCoins;
    m.vehicleSelectionCoinBar = s.garageCoins;
    m.vsh = s.garage;
    m.bonusDialogue = s.bonus;
    m.exitDialogue = s.exitDialog;
    // Same order as the buttons, so the position in this list is the level's stored index.
    m.stuntMode = s.levelButtons;
    m.unlockLevelsButton = s.unlockLevels;
    s.menu = Ref<Menus_Script_Handler>(m);
}

// Opens the menu scene on the current store and statics and runs its first
// frame. Set prefs and GameConstant before calling.
class MenuTest : public GameTest {
  protected:
    // A test of the very first launch deletes newDownload again before it opens the menu.
    void SetUp() override {
        GameTest::SetUp();
        // Later launches by default: the first-run bonus has been paid and
        // the consent question answered.
        prefs().setInt("newDownload", 1);
        consentAnswered();
    }

    // Can be called again after a process restart. The builder captures this fixture, so a plain
    // reload of scene 1 also refreshes the handles.
    void openMenu() {
        eng().setScene(1, [this](engine::Engine& e) { buildMenuScene(e, opt, s); });
        eng().setScene(2, [](engine::Engine& e) { e.createObject("GameplayStandIn"); });
        eng().loadSceneNow(1);
        frames(1);
    }

    // Valid while scene 1 is loaded; the handle is not checked.
    Menus_Script_Handler& menu() { return *s.menu; }
    VehicleSelection_Handler& garage() { return *s.garage; }
    // Goes through the static instance and not the scene handles, so the balance can still be read
    // after a change to scene 2.
    MyStoreHandler& bank() { return *MyStoreHandler::myStoreInstance; }

    // Button clicks played so far (the effects channel's plays of buttonClick).
    int clicks() {
        // Counts over the whole event log, so a test of one action compares with a count taken
        // just before it.
        int n = 0;
        for (const engine::AudioEvent& ev : eng().audio().events())
            if (ev.action == "play" && ev.clip == "buttonClick")
                ++n;
        return n;
    }

    void pressBack() {
        // The press is queued first and seen by the frame that follows.
        eng().input().pressBack();
        frames(1);
    }

    // Frames run at 60 per second. The added half rounds to the nearest frame instead of cutting
    // off: 0.9 s gives 54 frames even if the product lands just under 54.
    void seconds(double s) { frames(static_cast<int>(s * 60.0 + 0.5)); }

    MenuSceneOptions opt;
    MenuScene s;
};

}  // namespace gametest
