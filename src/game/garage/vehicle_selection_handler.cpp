/*
 * Drives the garage: one index, shownId, decides which vehicle's model, stats, price and buttons
 * are on screen. Stepping changes it and leftRight_Button_Activity redraws from it, but the offer
 * for an affordable vehicle may move it during that redraw. Unlocking and selecting check the
 * index against the list before they write coins or preferences. The paint picker is a mode on
 * top, flagged by inColorPicker, in which pickerKind and previewIndex say what is being tried on.
 * Model changes, button pauses and the purchase effect run as timed sequences that finish after
 * the call that started them.
 */
#include "game/garage/vehicle_selection_handler.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "game/audio/sound_manager_script.h"
#include "game/core/game_constant.h"
#include "game/core/my_store_handler.h"
#include "game/core/pref_keys.h"
#include "game/core/wiring.h"
#include "game/garage/paint_shop.h"
#include "game/menus/menus_script_handler.h"

void VehicleSelection_Handler::describe(engine::ClassBuilder<VehicleSelection_Handler>& c) {
    c.op("initializeData", &VehicleSelection_Handler::initializeData);
    c.op("SelectionButtonEvent", &VehicleSelection_Handler::SelectionButtonEvent);
    c.op("backVehicleSelection", &VehicleSelection_Handler::backVehicleSelection);
    c.op("ShowEnoughCoinsTo_Purchase", &VehicleSelection_Handler::ShowEnoughCoinsTo_Purchase);
    c.op("Confirmation_Dialogue", &VehicleSelection_Handler::Confirmation_Dialogue);
    c.op("unlockCar", &VehicleSelection_Handler::unlockCar);
    c.op("notOpenStore", &VehicleSelection_Handler::notOpenStore);
    c.op("closeConfirmation", &VehicleSelection_Handler::closeConfirmation);
    c.op("selectCurrentCar", &VehicleSelection_Handler::selectCurrentCar);
    c.op("openColorPicker", &VehicleSelection_Handler::openColorPicker);
    c.op("openDeclePicker", &VehicleSelection_Handler::openDeclePicker);
    c.op("pickColor", &VehicleSelection_Handler::pickColor);
    c.op("pickDecle", &VehicleSelection_Handler::pickDecle);
    c.op("buyPaint", &VehicleSelection_Handler::buyPaint);
    // Internal steps, reachable by name for the scenario runner only.
    c.op("leftRight_Button_Activity", &VehicleSelection_Handler::leftRight_Button_Activity);
    c.op("showVehicleStats", &VehicleSelection_Handler::showVehicleStats);
    c.op("showVehicle", &VehicleSelection_Handler::showVehicle);
    c.op("checkCarUnlock", &VehicleSelection_Handler::checkCarUnlock);
    c.op("ButtonsDelay", &VehicleSelection_Handler::ButtonsDelay);
    c.op("particleEffect", &VehicleSelection_Handler::particleEffect);
    c.field("shownId", &VehicleSelection_Handler::shownId);
    c.field("showStats", &VehicleSelection_Handler::showStats);
    c.field("inColorPicker", &VehicleSelection_Handler::inColorPicker);
    c.field("cameraRotateSpeed", &VehicleSelection_Handler::cameraRotateSpeed);
    c.field("x", &VehicleSelection_Handler::x);
    c.field("pickerKind", &VehicleSelection_Handler::pickerKind);
    c.field("previewIndex", &VehicleSelection_Handler::previewIndex);
}

namespace {

constexpr const char* kWho = "VehicleSelection_Handler";

void reportUnwired(const std::string& field) {
    engine::logger().error(std::string(kWho) + ": " + field + " is not wired");
}

void setShown(const engine::Ref<engine::GameObject>& object, bool shown, const char* field) {
    wiring::setShown(object, shown, kWho, field);
}

// An index out of range and an empty slot are reported alike, with the index in the message, such
// as vehicle[7], and nothing else happens.
void setShownAt(const std::vector<engine::Ref<engine::GameObject>>& list, int index, bool shown,
                const char* field) {
    if (index >= 0 && static_cast<std::size_t>(index) < list.size()) {
        if (engine::GameObject* o = list[static_cast<std::size_t>(index)].get()) {
            o->setActive(shown);
            return;
        }
    }
    reportUnwired(std::string(field) + "[" + std::to_string(index) + "]");
}

// This changes the Button's flag and not its visibility; a control can be on screen and still
// ignore presses.
void setInteractable(const engine::Ref<engine::GameObject>& object, bool on, const char* field) {
    engine::GameObject* o = object.get();
    engine::Button* button = o ? o->getComponent<engine::Button>() : nullptr;
    if (button)
        button->interactable = on;
    else
        reportUnwired(std::string(field) + " (Button)");
}

void clickSound() {
    SoundManager_Script::clickIfPresent();
}

MyStoreHandler* bank() {
    MyStoreHandler* b = MyStoreHandler::myStoreInstance.get();
    if (!b)
        engine::logger().error(std::string(kWho) +
                               ": no MyStoreHandler; the coin bank must exist before the garage");
    return b;
}

Menus_Script_Handler* menu() {
    Menus_Script_Handler* m = Menus_Script_Handler::msh.get();
    if (!m)
        engine::logger().error(std::string(kWho) + ": no Menus_Script_Handler in the scene");
    return m;
}

// The clamp makes a long frame, where t would pass 1, land on b instead of overshooting it.
float lerp01(float a, float b, float t) {
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}

// Runs its action when a timed sequence ends, also when the garage is left
// before the wait is over and the sequence is dropped with its frame.
template <class F>
struct AtSequenceEnd {
    F action;
    ~AtSequenceEnd() { action(); }
};
// Lets the braces deduce F, since the type of a lambda cannot be written out.
template <class F>
AtSequenceEnd(F) -> AtSequenceEnd<F>;

}  // namespace

// ---- queries -----------------------------------------------------------------------

std::array<int, 2> VehicleSelection_Handler::offerBand(int vehicleNumber) {
    // The number is turned into an index below, so callers must keep to this range.
    // ShowEnoughCoinsTo_Purchase does so by ending its loop at the size of kOfferFrom.
    assert(vehicleNumber >= 1 && vehicleNumber <= static_cast<int>(kOfferFrom.size()) &&
           "offer bands exist for vehicles 1 to 6 only");
    const auto n = static_cast<std::size_t>(vehicleNumber);
    // Vehicle 0 has no band, so vehicle n starts at entry n - 1 and ends one coin below the next
    // entry; the last band is open at the top. If the first two entries were 100 and 250, vehicle
    // 1 would get 100 to 249.
    const int from = kOfferFrom[n - 1];
    const int to = n < kOfferFrom.size() ? kOfferFrom[n] - 1 : INT_MAX;
    return {from, to};
}

// When nearestNumber yields no value, the number comes back unchanged and may still lie outside
// the list. shownExists covers that case before a purchase or a selection.
int VehicleSelection_Handler::nearestVehicle(int vehicleNumber) const {
    return GameConstant::nearestNumber(vehicleNumber, 0, vehicleCount() - 1,
                                       std::string(kWho) + ": vehicle")
        .value_or(vehicleNumber);
}

bool VehicleSelection_Handler::shownExists() const {
    if (shownId >= 0 && shownId < vehicleCount())
        return true;
    // Nothing is ever sold or chosen that the garage does not have.
    engine::logger().debug(std::string(kWho) + ": there is no vehicle " + std::to_string(shownId));
    return false;
}

// Vehicle 0 needs no stored key. For the others the preference is read afresh on each call, so a
// purchase counts from the next check on.
bool VehicleSelection_Handler::isUnlocked(int vehicleNumber) {
    if (vehicleNumber == 0)
        return true;
    return engine::Engine::current().prefs().getInt(keys::Car(vehicleNumber), 0) != 0;
}

// ---- engine callbacks ----------------------------------------------------------------

void VehicleSelection_Handler::onEnable() {
    if (Menus_Script_Handler* m = menu())
        m->updateAllCoins();
    // Must come before the offer: ShowEnoughCoinsTo_Purchase writes shownId when it makes one, and
    // setting the last selected vehicle afterwards would undo that.
    shownId = nearestVehicle(GameConstant::vehicleNo);
    ShowEnoughCoinsTo_Purchase();
}

void VehicleSelection_Handler::update() {
    engine::GameObject* p = pivot.get();
    if (!p)
        return;
    const engine::Input& in = engine().input();
    // The share of the way to its target that x covers this frame. With t = 0.1, x = 0 and a
    // target of 50, x becomes 5.
    const float t = engine().time().deltaTime * kTurnResponse;
    if (in.touchCount() == 1) {
        // A finger held still keeps the pivot turning at its current rate.
        const engine::Touch& touch = in.touch(0);
        if (touch.phase == engine::TouchPhase::Moved) {
            // The limit applies in both directions, so a jump of the touch point between two
            // frames cannot set an unbounded turning speed.
            const float dx = std::clamp(touch.deltaPosition.x, -kMaxDragPixels, kMaxDragPixels);
            x = lerp01(x, dx * cameraRotateSpeed, t);
        }
    } else {
        // Two or more fingers also end up here and turn the pivot as if nobody touched the screen.
        x = lerp01(x, cameraRotateSpeed * kIdleTurnFactor, t);
    }
    // Adding to the yaw of the Euler angles is a turn about the world's up
    // axis; done as such, the turn keeps its direction past 90 degrees, where
    // a round trip through Euler angles would flip it.
    const glm::quat turn = glm::angleAxis(glm::radians(-x), glm::vec3(0.0f, 1.0f, 0.0f));
    // The rotation is multiplied onto itself frame after frame; normalizing keeps rounding errors
    // from building up.
    p->transform.setRotation(glm::normalize(turn * p->transform.rotation()));
}

// ---- display -------------------------------------------------------------------------

void VehicleSelection_Handler::initializeData() {
    if (Menus_Script_Handler* m = menu())
        m->notInStore = false;
    leftRight_Button_Activity();
}

void VehicleSelection_Handler::leftRight_Button_Activity() {
    const int before = shownId;
    refreshOnce();
    // The offer may move the display to the vehicle it holds the player on;
    // show that vehicle whole rather than the panels of one and the model of
    // another.
    if (shownId != before)
        refreshOnce();
}

void VehicleSelection_Handler::refreshOnce() {
    // Vehicle 0 is never locked, so its lock panel and its select and unlock buttons are set
    // outright, not through checkCarUnlock.
    if (shownId == 0) {
        setShown(leftButton, false, "leftButton");
        setShown(carLocked, false, "carLocked");
        setShown(selectButton, true, "selectButton");
        setShown(unlockButton, false, "unlockButton");
    } else {
        setShown(leftButton, true, "leftButton");
    }
    // With 7 vehicles the right button disappears at index 6.
    setShown(rightButton, shownId != vehicleCount() - 1, "rightButton");
    if (showStats) {
        // This call can change shownId through the offer. showVehicle therefore reads the field
        // again and already gets the offered vehicle.
        showVehicleStats(shownId);
        showVehicle(shownId);
    }
    // Comes after the stats, so the lock state belongs to the index that the offer may just have
    // set.
    if (shownId != 0)
        checkCarUnlock();
}

void VehicleSelection_Handler::showVehicleStats(int vehicleId) {
    // One loop clears both lists, so vehicleColors needs at least as many entries as vehicleStats;
    // a missing one is logged by setShownAt.
    for (std::size_t i = 0; i < vehicleStats.size(); ++i) {
        setShownAt(vehicleStats, static_cast<int>(i), false, "vehicleStats");
        setShownAt(vehicleColors, static_cast<int>(i), false, "vehicleColors");
    }
    setShownAt(vehicleColors, vehicleId, true, "vehicleColors");
    setShownAt(vehicleStats, vehicleId, true, "vehicleStats");
    ShowEnoughCoinsTo_Purchase();
}

void VehicleSelection_Handler::showVehicle(int vehicleId) {
    startSequence(showVehicleRoutine(vehicleId));
}

engine::Sequence VehicleSelection_Handler::showVehicleRoutine(int vehicleId) {
    // Real time, so the game's time scale does not stretch the delay. The routine keeps the index
    // it was started with: after quick steps several may be pending, and each clears the list
    // before it shows its own model, so the last to resume decides.
    co_await engine::WaitReal{kModelDelaySeconds};
    // The count comes from vehicleStats, so both lists must have the same length for every other
    // model to be hidden.
    for (std::size_t i = 0; i < vehicleStats.size(); ++i)
        setShownAt(vehicle, static_cast<int>(i), false, "vehicle");
    setShownAt(vehicle, vehicleId, true, "vehicle");
}

void VehicleSelection_Handler::checkCarUnlock() {
    if (isUnlocked(shownId)) {
        setShown(carLocked, false, "carLocked");
        setShown(selectButton, true, "selectButton");
        setShown(unlockButton, false, "unlockButton");
        // Paint and decals are offered for owned vehicles only; openPicker makes the same check
        // for itself.
        setShown(decleBuyButton, true, "decleBuyButton");
        setShown(colorBuyButton, true, "colorBuyButton");
        return;
    }
    setShown(carLocked, true, "carLocked");
    setShown(unlockButton, true, "unlockButton");
    setShown(selectButton, false, "selectButton");
    engine::GameObject* panel = carLocked.get();
    // The price text is found by its position under the lock panel, so reordering that panel's
    // children in the scene would break the link.
    engine::GameObject* priceObject = panel ? panel->child(kPriceTextChild) : nullptr;
    engine::Text* price = priceObject ? priceObject->getComponent<engine::Text>() : nullptr;
    MyStoreHandler* b = bank();
    // Without a bank the old text stays and bank() has logged the reason, so only a missing text
    // is reported here.
    if (price && b)
        price->text = std::to_string(b->returnCostOfProduct(shownId));
    else if (!price)
        reportUnwired("carLocked child 2 (price Text)");
    setShown(decleBuyButton, false, "decleBuyButton");
    setShown(colorBuyButton, false, "colorBuyButton");
}

// ---- the affordable-vehicle offer ------------------------------------------------------

void VehicleSelection_Handler::ShowEnoughCoinsTo_Purchase() {
    // Only the first locked vehicle is ever offered.
    const int last = std::min(static_cast<int>(kOfferFrom.size()), vehicleCount() - 1);
    // 0 can stand for "none found" because vehicle 0 is never locked. The search stops at the end
    // of the garage or of the offer table, whichever comes first.
    int firstLocked = 0;
    for (int n = 1; n <= last; ++n) {
        if (!isUnlocked(n)) {
            firstLocked = n;
            break;
        }
    }
    if (firstLocked == 0)
        return;
    MyStoreHandler* b = bank();
    if (!b)
        return;
    const int balance = b->getTotalCoins();
    const auto [from, to] = offerBand(firstLocked);
    // Coins above the band bring no offer either: while vehicle 1 is the first locked one, a
    // balance that reaches the threshold of vehicle 2 leaves the player free to look around.
    if (balance < from || balance > to)
        return;
    // The offer takes the step and back controls away until the vehicle is
    // bought; a price above the band would leave the player stuck there.
    const int price = b->returnCostOfProduct(firstLocked);
    if (price > balance) {
        engine::logger().error(std::string(kWho) + ": vehicle " + std::to_string(firstLocked) +
                               " costs " + std::to_string(price) + " but its offer starts at " +
                               std::to_string(from) + "; no offer made");
        return;
    }
    shownId = firstLocked;
    // unlockCar reverses this step and the next when the purchase goes through.
    setStepAndBackInteractable(false);
    setShown(buyButtonAnim, true, "buyButtonAnim");
}

void VehicleSelection_Handler::setStepAndBackInteractable(bool on) {
    setInteractable(rightButton, on, "rightButton");
    setInteractable(leftButton, on, "leftButton");
    setInteractable(backButton, on, "backButton");
}

// ---- stepping and leaving ----------------------------------------------------------------

void VehicleSelection_Handler::SelectionButtonEvent(std::string temp) {
    clickSound();
    // The step controls are hidden at both ends of the list, which keeps
    // shownId in range.
    if (temp == "Left")
        --shownId;
    else if (temp == "Right")
        ++shownId;
    else
        return;
    // Corrected before anything is drawn, because a step can also arrive by name while its button
    // is hidden.
    shownId = nearestVehicle(shownId);
    leftRight_Button_Activity();
    ButtonsDelay();
}

void VehicleSelection_Handler::ButtonsDelay() {
    startSequence(buttonsDelayRoutine());
}

engine::Sequence VehicleSelection_Handler::buttonsDelayRoutine() {
    setInteractable(rightButton, false, "rightButton");
    setInteractable(leftButton, false, "leftButton");
    // Leaving the garage within the pause must not leave the step controls
    // dead for the next visit.
    AtSequenceEnd restore{[this] {
        setInteractable(rightButton, true, "rightButton");
        setInteractable(leftButton, true, "leftButton");
    }};
    // Nothing follows the wait: the controls come back when restore is destroyed. It has to stay a
    // named local, since a temporary would run its action at once and end the pause before it
    // began.
    co_await engine::WaitReal{kStepPauseSeconds};
}

void VehicleSelection_Handler::backVehicleSelection() {
    // In picker mode the back control closes just the picker; a further press leaves the garage.
    if (inColorPicker) {
        inColorPicker = false;
        setShown(leftButton, true, "leftButton");
        setShown(rightButton, true, "rightButton");
        setShown(videoCoins, true, "videoCoins");
        setShown(coinBar, true, "coinBar");
        setShown(selectButton, true, "selectButton");
        for (std::size_t i = 0; i < colorPicker.size(); ++i)
            setShownAt(colorPicker, static_cast<int>(i), false, "colorPicker");
        // An item looked at but not bought leaves the model as it was.
        if (VehiclePaint* p = shownPaint()) {
            // -1 sends VehiclePaint back to the stored choice. An item bought in the picker was
            // stored by buyPaint, so it stays on the model.
            p->previewColor = p->previewDecle = -1;
            p->apply();
        }
        // This button is optional: an empty reference is passed over without a log entry.
        if (engine::GameObject* b = paintBuyButton.get())
            b->setActive(false);
        return;
    }
    clickSound();
    if (Menus_Script_Handler* m = menu())
        m->backFromVehicleSelection();
}

// ---- buying and selecting -------------------------------------------------------------------

void VehicleSelection_Handler::Confirmation_Dialogue() {
    clickSound();
    MyStoreHandler* b = bank();
    if (!b || !shownExists())
        return;
    // This only picks the dialog. No coins move until unlockCar, which compares balance and price
    // again.
    if (b->getTotalCoins() < b->returnCostOfProduct(shownId))
        setShown(insufficientCoins, true, "insufficientCoins");
    else
        setShown(confirmationDialogue, true, "confirmationDialogue");
}

void VehicleSelection_Handler::notOpenStore() {
    clickSound();
    setShown(insufficientCoins, false, "insufficientCoins");
}

void VehicleSelection_Handler::closeConfirmation() {
    clickSound();
    setShown(confirmationDialogue, false, "confirmationDialogue");
}

void VehicleSelection_Handler::unlockCar() {
    clickSound();
    MyStoreHandler* b = bank();
    if (!b || !shownExists())
        return;
    // A second accept before the dialog hides (a double press) finds the
    // vehicle already bought and must not charge again.
    if (isUnlocked(shownId)) {
        setShown(confirmationDialogue, false, "confirmationDialogue");
        return;
    }
    const int balance = b->getTotalCoins();
    // Equal amounts are enough: a balance of 500 against a price of 500 goes through and leaves 0,
    // while a price of 501 leads to the insufficient-coins dialog.
    const int price = b->returnCostOfProduct(shownId);
    // The balance may have changed since the dialog opened; never go below 0.
    if (balance < price) {
        setShown(confirmationDialogue, false, "confirmationDialogue");
        setShown(insufficientCoins, true, "insufficientCoins");
        return;
    }
    // Started after the last check, so a refused purchase shows no effect.
    particleEffect();
    b->setTotalCoins(balance - price);
    // Set by hand here, because checkCarUnlock would still find the vehicle locked: the key it
    // reads is written after these calls.
    setShown(carLocked, false, "carLocked");
    setShown(selectButton, true, "selectButton");
    setShown(unlockButton, false, "unlockButton");
    engine().prefs().setInt(keys::Car(shownId), 1);
    // Runs after the charge, so the coin displays can pick up the reduced balance.
    if (Menus_Script_Handler* m = menu())
        m->updateAllCoins();
    setShown(confirmationDialogue, false, "confirmationDialogue");
    // Ends an offer that took these controls away. It runs after every completed purchase, whether
    // an offer led to it or not.
    setStepAndBackInteractable(true);
    setShown(buyButtonAnim, false, "buyButtonAnim");
}

void VehicleSelection_Handler::particleEffect() {
    startSequence(particleEffectRoutine());
}

engine::Sequence VehicleSelection_Handler::particleEffectRoutine() {
    setShown(particles, true, "particles");
    if (engine::GameObject* p = particles.get())
        if (auto* system = p->getComponent<engine::ParticleSystem>())
            system->play();
    if (SoundManager_Script* sm = SoundManager_Script::_instance.get())
        sm->CarUnlockedSound();
    // Leaving the garage within the effect must not leave it on screen for
    // the next visit.
    AtSequenceEnd hide{[this] {
        if (engine::GameObject* p = particles.get())
            p->setActive(false);
    }};
    // Game time here, unlike the button pause and the model delay, so the effect lasts longer when
    // the game runs slowed down.
    co_await engine::WaitGame{kParticleSeconds};
}

void VehicleSelection_Handler::selectCurrentCar() {
    clickSound();
    if (!shownExists())
        return;
    // The static value serves the running game, and onEnable reads it to reopen the garage at this
    // vehicle; the preference stores the same number. Both are set before the menu takes over in
    // playButton.
    GameConstant::vehicleNo = shownId;
    engine().prefs().setInt(keys::selectedCar, GameConstant::vehicleNo);
    if (Menus_Script_Handler* m = menu())
        m->playButton();
}

// ---- paint shop ------------------------------------------------------------------------

VehiclePaint* VehicleSelection_Handler::shownPaint() const {
    // Null when the list has no such model or the model carries no VehiclePaint. Callers then skip
    // the preview, while choosing and buying still work.
    if (shownId < 0 || static_cast<std::size_t>(shownId) >= vehicle.size())
        return nullptr;
    engine::GameObject* model = vehicle[static_cast<std::size_t>(shownId)].get();
    return model ? model->getComponent<VehiclePaint>() : nullptr;
}

void VehicleSelection_Handler::openColorPicker() {
    // 0 means colours and 1 decals. The same number picks the panel in colorPicker and is kept in
    // pickerKind.
    openPicker(0);
}

void VehicleSelection_Handler::openDeclePicker() {
    openPicker(1);
}

void VehicleSelection_Handler::openPicker(int kind) {
    clickSound();
    if (!isUnlocked(shownId))
        return;  // the controls show only for owned vehicles
    // Picker mode hides what the back control shows again; the coin display
    // stays, so the player sees what a paint costs against what they have.
    inColorPicker = true;
    setShown(leftButton, false, "leftButton");
    setShown(rightButton, false, "rightButton");
    setShown(videoCoins, false, "videoCoins");
    setShown(selectButton, false, "selectButton");
    // The panel whose index equals kind is shown and the rest are hidden, so kind 1 turns panel 0
    // off and panel 1 on.
    for (std::size_t i = 0; i < colorPicker.size(); ++i)
        setShownAt(colorPicker, static_cast<int>(i), static_cast<int>(i) == kind, "colorPicker");
    pickerKind = kind;
    const paint::Kind k = kind == 0 ? paint::Kind::Color : paint::Kind::Decle;
    // Both previews are dropped, so going from colours straight to decals does not leave an
    // unbought colour on the model.
    if (VehiclePaint* p = shownPaint()) {
        p->previewColor = p->previewDecle = -1;
        p->apply();
    }
    // The picker opens on what the vehicle wears. That item is owned, so refreshPicker starts with
    // the buy button hidden.
    previewIndex = paint::chosen(k, shownId);
    refreshPicker();
}

void VehicleSelection_Handler::pickColor(int index) {
    pick(0, index);
}

void VehicleSelection_Handler::pickDecle(int index) {
    pick(1, index);
}

void VehicleSelection_Handler::pick(int kind, int index) {
    clickSound();
    const paint::Kind k = kind == 0 ? paint::Kind::Color : paint::Kind::Decle;
    // A pick outside picker mode is dropped, so a call by name cannot change a vehicle's paint
    // from the normal garage view.
    if (!inColorPicker || index < 0 || index >= paint::count(k))
        return;
    pickerKind = kind;
    previewIndex = index;
    // For an item not owned, choose stores nothing and returns false. The result can be ignored,
    // as refreshPicker still previews the item and shows the buy button.
    paint::choose(k, shownId, index);  // owned items are chosen at once
    refreshPicker();
}

void VehicleSelection_Handler::buyPaint() {
    clickSound();
    if (!inColorPicker)
        return;
    const paint::Kind k = pickerKind == 0 ? paint::Kind::Color : paint::Kind::Decle;
    // Buys the previewed item, so the player pays for what the model is showing.
    switch (paint::buy(k, shownId, previewIndex)) {
        case paint::Purchase::Bought:
            // buy records ownership alone. Without this step the label would read OWNED, and the
            // old paint would return on leaving the picker.
            paint::choose(k, shownId, previewIndex);
            if (SoundManager_Script* sm = SoundManager_Script::_instance.get())
                sm->CarUnlockedSound();
            if (Menus_Script_Handler* m = menu())
                m->updateAllCoins();
            break;
        case paint::Purchase::TooFewCoins:
            setShown(insufficientCoins, true, "insufficientCoins");
            break;
        // AlreadyOwned, NoSuchItem and NoBank have moved no coins, so the redraw below is all they
        // need.
        default:
            break;
    }
    refreshPicker();
}

void VehicleSelection_Handler::refreshPicker() {
    const paint::Kind k = pickerKind == 0 ? paint::Kind::Color : paint::Kind::Decle;
    const auto& labels = pickerKind == 0 ? colorLabels : decleLabels;
    // The labels follow this stored choice, while the buy button and the model follow
    // previewIndex. The two differ while an unowned item is tried on.
    const int chosen = paint::chosen(k, shownId);
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (engine::Text* t = labels[i].get()) {
            const int n = static_cast<int>(i);
            // The chosen item is owned too, so IN USE must be tested first. With items 0 and 2
            // owned and 2 chosen, the first four labels read OWNED, a price, IN USE and a price.
            t->text = n == chosen                   ? std::string("IN USE")
                      : paint::owned(k, shownId, n) ? std::string("OWNED")
                                                    : std::to_string(paint::price(k, n));
        }
    const bool forSale = !paint::owned(k, shownId, previewIndex);
    if (engine::GameObject* b = paintBuyButton.get())
        b->setActive(forSale);
    if (engine::Text* t = paintBuyLabel.get())
        t->text = "BUY  " + std::to_string(paint::price(k, previewIndex));
    // Only the preview of the current kind is written. The other keeps its value, -1 after
    // openPicker, and so goes on showing the stored choice.
    if (VehiclePaint* p = shownPaint()) {
        (pickerKind == 0 ? p->previewColor : p->previewDecle) = previewIndex;
        p->apply();
        // Swatch 0 stands for the vehicle's own paint, which can differ from model to model, so
        // its colour is taken from the shown one at each refresh.
        if (!colorSwatches.empty())
            if (engine::Image* factory = colorSwatches[0].get())
                factory->color = p->baseColor;
    }
}
