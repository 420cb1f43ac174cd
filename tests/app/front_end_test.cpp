/*
 * Plays the part of the window host around FrontEnd: pointer, key and pad events go in through its
 * methods, frame() runs one engine frame between beforeFrame and afterFrame, and the outcome is
 * read from the engine's input, the mobile controls, the toasts or a Recorder that buttons call.
 * Widget clicks take effect during the pointer calls themselves, while touches and pedals show up
 * only after a frame. Pointer positions are window pixels but widgets and layouts are in canvas
 * units, so the tests convert between the two. The sdk services are shared by the whole process
 * and are reset around each test.
 */
#include "app/front_end.h"

#include <gtest/gtest.h>

#include "kit/camera_rig.h"
#include "kit/vehicle_controller.h"
#include "recorder.h"
#include "sdk/services.h"

namespace app {
namespace {

using apptest::bindTo;
using apptest::Recorder;

class FrontEndTest : public ::testing::Test {
  protected:
    // Members are initialised before this body runs, so services is already bound when the reset
    // happens; the reset has to leave that same object in place.
    FrontEndTest() { sdk::resetServices(); }
    ~FrontEndTest() override { sdk::resetServices(); }

    sdk::Services& services = sdk::services();
    engine::Engine engine;
    // The object's name matters: button() binds its clicks to "Recorder" by name.
    Recorder& recorder = engine.createObject("Recorder").addComponent<Recorder>();
    FrontEnd front{services};

    // 1280 / 1920 and 720 / 1080 both give 2/3, so the canvas fills the window without bars and a
    // canvas x of 300 is window x 200.
    void SetUp() override { front.setWindowSize(1280, 720); }  // canvas scale 2/3

    // One host frame. The order matters: beforeFrame hands over the input gathered since the last
    // frame, which the engine's frame then sees, and afterFrame collects what that frame left
    // behind.
    void frame() {
        front.beforeFrame(engine, 0.016f);
        engine.frame(0.016);
        front.afterFrame(engine);
    }
    // Press and release at one point with no frame between, which is enough for a widget's click
    // but leaves no pedal held.
    void click(glm::vec2 window) {
        front.pointerDown(engine, TouchTracker::kMouseKey, window);
        front.pointerUp(engine, TouchTracker::kMouseKey, window);
    }
    // Makes a button whose clicks are counted in recorder.calls. The rectangle is in canvas units,
    // and the engine keeps the component.
    engine::Button& button(engine::RectLayout rect) {
        auto& b = engine.createObject("Button").addComponent<engine::Button>();
        b.rect = rect;
        b.onClick.push_back(bindTo("Recorder", "hit"));
        return b;
    }
    // Layout rectangles are in canvas units, so a point taken from one has to pass through here
    // before it is used as a pointer position.
    glm::vec2 windowPoint(glm::vec2 canvas) const { return front.mapping().toWindow(canvas); }
};

// A link the game refuses, and one whose opener is missing, each show the
// player a toast instead of nothing.
TEST_F(FrontEndTest, ALinkThatCannotOpenShowsAToast) {
    engine::Device& device = engine.device();
    // The empty address is refused, and the notice about it becomes a toast during the next frame.
    device.openURL("");
    frame();
    ASSERT_NE(front.toasts().current(), nullptr);
    EXPECT_EQ(*front.toasts().current(), engine::kLinkNotOpenedNotice);

    // The callback captures the poster rather than the device, and posts the same notice the
    // refused link gave.
    device.setUrlOpener(engine::spawnUrlOpener(
        "stuntrun-no-such-opener", false,
        [post = device.noticePoster()] { post(std::string(engine::kLinkNotOpenedNotice)); }));
    // True although no such program exists: the link was accepted, and the failure is reported
    // through the callback instead.
    EXPECT_TRUE(device.openURL("https://example.org"));
    frame();
    // Two, because the first toast is still up after two short frames and pending() counts it as
    // well.
    EXPECT_EQ(front.toasts().pending(), 2u);
}

TEST_F(FrontEndTest, MouseIsOneTouchWithDeltasAndPhases) {
    front.pointerDown(engine, TouchTracker::kMouseKey, {640, 360});
    frame();
    ASSERT_EQ(engine.input().touchCount(), 1);
    EXPECT_EQ(engine.input().touch(0).phase, engine::TouchPhase::Began);
    EXPECT_EQ(engine.input().touch(0).position, glm::vec2(640, 360));

    // The delta is the new position minus the old, (600 - 640, 370 - 360) = (-40, 10), in window
    // pixels.
    front.pointerMove(TouchTracker::kMouseKey, {600, 370});
    frame();
    ASSERT_EQ(engine.input().touchCount(), 1);
    EXPECT_EQ(engine.input().touch(0).phase, engine::TouchPhase::Moved);
    EXPECT_EQ(engine.input().touch(0).deltaPosition, glm::vec2(-40, 10));

    front.pointerUp(engine, TouchTracker::kMouseKey, {600, 370});
    // A released touch stays in the list for one frame with phase Ended, so that the game can see
    // it, and is gone in the next.
    frame();
    ASSERT_EQ(engine.input().touchCount(), 1);
    EXPECT_EQ(engine.input().touch(0).phase, engine::TouchPhase::Ended);
    frame();
    EXPECT_EQ(engine.input().touchCount(), 0);
}

TEST_F(FrontEndTest, FingersAreSeparateTouches) {
    // The host's finger numbers can be any values; the engine sees small ids given from 0, here 11
    // as 0 and 12 as 1.
    front.pointerDown(engine, 11, {100, 100});
    front.pointerDown(engine, 12, {900, 500});
    frame();
    ASSERT_EQ(engine.input().touchCount(), 2);
    EXPECT_EQ(engine.input().touch(0).id, 0);
    EXPECT_EQ(engine.input().touch(1).id, 1);
    EXPECT_EQ(engine.input().touch(1).position, glm::vec2(900, 500));
}

TEST_F(FrontEndTest, ClickInWindowPixelsReachesTheCanvasButton) {
    button({300, 300, 300, 150});  // window 200..400 x 200..300
    // Window 210 is canvas 315, just inside the button. Taken as canvas units without scaling it
    // would miss, since the button starts at 300.
    click({210, 210});
    EXPECT_EQ(recorder.calls.size(), 1u);
    click({410, 210});  // canvas x 615: beside it
    EXPECT_EQ(recorder.calls.size(), 1u);
}

TEST_F(FrontEndTest, ModalAdBlocksWidgetsAndTouches) {
    // The button covers the whole canvas, so a press that got past the ad would be recorded
    // wherever it landed.
    button({0, 0, 1920, 1080});
    services.mediation.showInterstitial(2);
    ASSERT_TRUE(services.mediation.interstitialShowing());
    front.pointerDown(engine, TouchTracker::kMouseKey, {640, 360});
    frame();
    EXPECT_EQ(engine.input().touchCount(), 0);
    front.pointerUp(engine, TouchTracker::kMouseKey, {640, 360});
    EXPECT_TRUE(recorder.calls.empty());

    services.setAdsEnabled(false);  // the card goes; input flows again
    click({640, 360});
    EXPECT_EQ(recorder.calls.size(), 1u);
}

// The utility class's exit dialog is an ad (the game asks its own
// question): its close button, Enter or the back key dismiss it, and
// nothing on it quits the game.
TEST_F(FrontEndTest, ExitAdClosesByItsButtonEnterOrTheBackKey) {
    // A failed ASSERT inside the lambda leaves only the lambda, not the test.
    auto show = [&] {
        ASSERT_TRUE(
            services.android.callStatic(services.android.utilityClassName(), "showExitDialog"));
        ASSERT_TRUE(services.android.exitDialogShowing());
    };
    const ExitAdLayout l;
    // Ten units in from the corner of the close button, and below it a point on the card away from
    // that button.
    const glm::vec2 close = windowPoint({l.close.x + 10, l.close.y + 10});
    const glm::vec2 onCard = windowPoint({l.panel.x + 300, l.panel.y + 500});
    show();
    click(onCard);
    EXPECT_TRUE(services.android.exitDialogShowing()) << "the card itself is no button";
    click(close);
    EXPECT_FALSE(services.android.exitDialogShowing());
    EXPECT_FALSE(engine.device().quitRequested());

    show();
    front.key(engine, HostKey::Back);  // back closes the ad, not the game
    EXPECT_FALSE(services.android.exitDialogShowing());
    frame();
    EXPECT_FALSE(engine.input().backKeyDown());

    // The same key with no ad up does reach the game, so it was the ad that took the first press.
    front.key(engine, HostKey::Back);
    frame();
    EXPECT_TRUE(engine.input().backKeyDown());

    show();
    // Pressed on the close button but released on the card: nothing.
    front.pointerDown(engine, TouchTracker::kMouseKey, close);
    front.pointerUp(engine, TouchTracker::kMouseKey, onCard);
    EXPECT_TRUE(services.android.exitDialogShowing());
    // The true result tells the host that the key was used.
    EXPECT_TRUE(front.key(engine, HostKey::Confirm));
    EXPECT_FALSE(services.android.exitDialogShowing());
    EXPECT_FALSE(engine.device().quitRequested());
}

TEST_F(FrontEndTest, DrivingControlsTakeTheirFingersAndWriteTheControls) {
    auto& mobile = engine.createObject("Controls").addComponent<kit::MobileControls>();
    // A full-screen picture under the controls does not block them.
    engine.createObject("Backdrop").addComponent<engine::Image>().rect = {0, 0, 1920, 1080};
    // The front end takes notice of the new controls during a frame, so controlsShown() is asked
    // only after one.
    frame();
    ASSERT_TRUE(front.controlsShown());

    // The pedals' places depend on the controller type, so the layout is taken from the component
    // itself.
    const DriveLayout l = DriveLayout::forController(mobile.controllerType);
    const engine::RectLayout gas = l.button(DriveButton::Gas);
    front.pointerDown(engine, 5, windowPoint({gas.x + 20, gas.y + 20}));
    frame();
    EXPECT_TRUE(mobile.gasPressed);
    EXPECT_EQ(engine.input().touchCount(), 1);  // the game still sees the finger
    front.pointerUp(engine, 5, windowPoint({gas.x + 20, gas.y + 20}));
    frame();
    EXPECT_FALSE(mobile.gasPressed);

    // Keys are a state that lasts until the next setKeys, not an event. That is why the brake
    // comes back by itself once the ad below is gone.
    front.setKeys(DriveKeys{.brake = true});
    frame();
    EXPECT_TRUE(mobile.brakePressed);

    // An ad lets go of everything, held keys included, and hides the pedals.
    services.mediation.showInterstitial(1);
    frame();
    EXPECT_FALSE(front.controlsShown());
    EXPECT_FALSE(mobile.brakePressed);
    services.setAdsEnabled(false);
    frame();
    EXPECT_TRUE(mobile.brakePressed);

    mobile.gameObject().setActive(false);
    frame();
    EXPECT_FALSE(front.controlsShown());
}

TEST_F(FrontEndTest, AButtonUnderAPedalTakesThePress) {
    auto& mobile = engine.createObject("Controls").addComponent<kit::MobileControls>();
    frame();
    const engine::RectLayout gas =
        DriveLayout::forController(mobile.controllerType).button(DriveButton::Gas);
    // Shares its top left corner with the gas pedal, so the point 20 units in lies on both.
    auto& start = button({gas.x, gas.y, 120, 120});  // the game's start button
    click(windowPoint({gas.x + 20, gas.y + 20}));
    EXPECT_EQ(recorder.calls.size(), 1u);
    frame();
    EXPECT_FALSE(mobile.gasPressed);

    start.gameObject().setActive(false);  // once started, the pedal is free
    // The finger stays down over the frame this time, so the pedal is held when the controls are
    // written.
    front.pointerDown(engine, 9, windowPoint({gas.x + 20, gas.y + 20}));
    frame();
    EXPECT_TRUE(mobile.gasPressed);
    EXPECT_EQ(recorder.calls.size(), 1u);
}

TEST_F(FrontEndTest, VibrationsAreCountedOncePerFrame) {
    engine.device().vibrate();
    engine.device().vibrate();
    // Returns the vibrations asked for since the last call and starts again from none, so the
    // second call gives 0.
    EXPECT_EQ(front.afterFrame(engine), 2);
    EXPECT_EQ(front.afterFrame(engine), 0);
}

TEST_F(FrontEndTest, HostActionsReachTheirBehaviours) {
    // Without them nothing happens and nothing breaks.
    EXPECT_FALSE(cycleCamera(engine));
    EXPECT_FALSE(resetPlayerVehicle(engine));
    EXPECT_FALSE(pauseGameplay(engine));

    auto& car = engine.createObject("Car");
    auto& vehicle = car.addComponent<kit::VehicleController>();
    auto& ai = engine.createObject("Rival").addComponent<kit::VehicleController>();
    // The rival carries the same component as the player's car, and its reset count has to stay at
    // 0 below.
    ai.computerDriven = true;
    auto& rig = engine.createObject("Camera").addComponent<kit::CameraRig>();
    rig.setPlayerVehicle(car);
    auto& gameplay =
        engine.createObject("Gameplay").addComponent<apptest::GamePlayScript_Handler>();

    // Key and pad button lead to the same action, so the mode goes from 0 to 1 and then to 2.
    front.key(engine, HostKey::Camera);
    EXPECT_EQ(rig.cameraMode, 1);
    front.padButton(engine, PadButton::Y);
    EXPECT_EQ(rig.cameraMode, 2);
    front.key(engine, HostKey::Reset);
    EXPECT_EQ(vehicle.resets(), 1);
    EXPECT_EQ(ai.resets(), 0);
    front.key(engine, HostKey::Pause);
    front.padButton(engine, PadButton::Start);
    EXPECT_EQ(gameplay.pauses, 2);
}

}  // namespace
}  // namespace app
