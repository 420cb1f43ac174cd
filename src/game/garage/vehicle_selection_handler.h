#pragma once
// The garage: one vehicle at a time with its statistics and colour panels,
// stepping left and right, the lock panel with the price, the showroom pivot
// turned by touch, the affordable-vehicle offer, buying with coins and
// choosing the vehicle for play.
//
// It must sit on the garage's canvas (vehicleSelection_Canvas of the menu
// controller) or below it: its enable step runs each time the garage is
// shown, and its pivot turns only while the garage is on screen.

#include <array>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/reflect.h"
#include "engine/sequence.h"
#include "engine/ui.h"

class VehiclePaint;

class VehicleSelection_Handler : public engine::Behaviour {
    STUNT_BEHAVIOUR(VehicleSelection_Handler)

    // Lowest balance of each vehicle's offer band, vehicles 1 to 6. The band of
    // vehicle n ends just below the next vehicle's start; the last one is
    // open. Each start is that vehicle's price, so a player held by the offer
    // can always pay.
    static constexpr std::array<int, 6> kOfferFrom = {3000, 5000, 8000, 15000, 20000, 25000};
    static constexpr int kPriceTextChild = 2;          // child of carLocked carrying the price
    static constexpr double kModelDelaySeconds = 0.1;  // real time
    static constexpr double kStepPauseSeconds = 1.0;   // real time
    static constexpr double kParticleSeconds = 2.0;    // game time
    static constexpr float kMaxDragPixels = 2.0f;      // per frame, either way
    static constexpr float kTurnResponse = 5.0f;       // per second
    static constexpr float kIdleTurnFactor = 0.01f;

    // ---- showroom ----------------------------------------------------------------
    int shownId = 0;                        // vehicle on display, counting from 0
    std::vector<float> cameraLookAt_ZAxis;  // one per vehicle; its length is the vehicle count
    engine::Ref<engine::GameObject> rightButton;     // with a Button: next vehicle
    engine::Ref<engine::GameObject> leftButton;      // with a Button: previous vehicle
    engine::Ref<engine::GameObject> selectButton;    // chooses an unlocked vehicle
    engine::Ref<engine::GameObject> carLocked;       // lock panel; child 2 has the price Text
    engine::Ref<engine::GameObject> unlockButton;    // buys a locked vehicle
    engine::Ref<engine::GameObject> videoCoins;      // coins for a video
    engine::Ref<engine::GameObject> coinBar;         // the garage's coin display group
    engine::Ref<engine::GameObject> colorBuyButton;  // unlocked vehicles only
    engine::Ref<engine::GameObject> decleBuyButton;  // unlocked vehicles only
    bool showStats = false;                          // stepping refreshes the panels and the model
    bool inColorPicker = false;                      // colour-picker mode, left by the back control
    std::vector<engine::Ref<engine::GameObject>> vehicleStats;   // bounds the panel and model loops
    std::vector<engine::Ref<engine::GameObject>> vehicleColors;  // per vehicle
    std::vector<engine::Ref<engine::GameObject>> colorPicker;    // colour-picker panels
    std::vector<engine::Ref<engine::GameObject>> vehicle;        // model of each vehicle
    engine::Ref<engine::GameObject> backButton;                  // with a Button: leaves the garage
    engine::Ref<engine::GameObject> buyButtonAnim;  // attention animation during the offer
    engine::Ref<engine::GameObject> pivot;          // turned by touch
    float cameraRotateSpeed = 5.0f;                 // turning factor
    float x = 0.0f;                                 // turning rate, degrees per frame

    // ---- buying ------------------------------------------------------------------
    engine::Ref<engine::GameObject> insufficientCoins;     // the balance is too low
    engine::Ref<engine::GameObject> confirmationDialogue;  // confirm the purchase
    engine::Ref<engine::GameObject> particles;             // celebration after an unlock

    // ---- paint shop -----------------------------------------------------------------
    // The picker panels are colorPicker[0] (paints) and colorPicker[1] (decals).
    std::vector<engine::Ref<engine::Text>> colorLabels;     // per paint: its price or "OWNED"
    std::vector<engine::Ref<engine::Text>> decleLabels;     // per decal
    std::vector<engine::Ref<engine::Image>> colorSwatches;  // per paint; 0 takes the car's own
    engine::Ref<engine::GameObject> paintBuyButton;         // buys the item on preview
    engine::Ref<engine::Text> paintBuyLabel;                // "BUY 500"
    int pickerKind = 0;                                     // 0 paints, 1 decals
    int previewIndex = 0;                                   // the item on the model

    // Ends the sequences while the fields their clean-up touches still exist.
    ~VehicleSelection_Handler() override { stopAllSequences(); }

    // ---- engine callbacks ----------------------------------------------------------
    void onEnable() override;  // coin displays, shownId from the selected vehicle, the offer
    void update() override;    // turns the pivot

    // ---- operations ------------------------------------------------------------------
    void initializeData();                        // garage opened: refreshes everything
    void SelectionButtonEvent(std::string temp);  // "Left" or "Right": one vehicle
    void backVehicleSelection();                  // leaves colour-picker mode or the garage
    // Jumps to the first locked vehicle and holds the player there when the
    // balance lies in that vehicle's band.
    void ShowEnoughCoinsTo_Purchase();
    void Confirmation_Dialogue();  // the confirmation or the not-enough-coins dialog
    void unlockCar();              // buys the vehicle on display
    void notOpenStore();           // closes the not-enough-coins dialog
    void closeConfirmation();      // the confirmation's "no" control
    void selectCurrentCar();       // chooses the vehicle on display, then mode selection
    void openColorPicker();        // paints of the vehicle on display
    void openDeclePicker();        // decals of the vehicle on display
    void pickColor(int index);     // shows it; chooses it when owned
    void pickDecle(int index);
    void buyPaint();  // buys the item on preview and chooses it

    int vehicleCount() const { return static_cast<int>(cameraLookAt_ZAxis.size()); }
    // The garage's vehicle for a stored number (the nearest that exists).
    int nearestVehicle(int vehicleNumber) const;
    // False, with a debug line, when shownId names no vehicle of the garage.
    bool shownExists() const;
    // Balance range of vehicle n's offer: [first, last]; last is INT_MAX for
    // the final band. n from 1 to 6.
    static std::array<int, 2> offerBand(int vehicleNumber);
    static bool isUnlocked(int vehicleNumber);  // vehicle 0 always is

  private:
    void openPicker(int kind);
    void pick(int kind, int index);
    void refreshPicker();
    VehiclePaint* shownPaint() const;
    void leftRight_Button_Activity();
    void refreshOnce();
    void showVehicleStats(int vehicleId);
    void showVehicle(int vehicleId);  // starts the model sequence
    void checkCarUnlock();
    void ButtonsDelay();    // starts the step-controls pause
    void particleEffect();  // starts the unlock effect

    engine::Sequence showVehicleRoutine(int vehicleId);
    engine::Sequence buttonsDelayRoutine();
    engine::Sequence particleEffectRoutine();

    void setStepAndBackInteractable(bool on);
};
