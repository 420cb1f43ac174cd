// The vehicle's trigger handling: what each tagged volume does the moment the
// vehicle drives into it, and what leaving a volume does.

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "game/core/game_constant.h"
#include "game/track/check_point_respawn.h"
#include "track_scene.h"

namespace gametest {
namespace {

// Everything an entry can change at once, read right after the step that
// delivered it.
struct Observed {
    // These initial values are not expectations: observe overwrites every field, and the test
    // compares against a reading taken before the entry.
    bool nosActive = false;
    int nosCount = 0;
    bool latestNosIsVolume = false;
    bool volumeActive = true;
    bool tutorialShown = false;
    float timeScale = 1.0f;
    bool controlsShown = true;
    bool gameStarted = true;
    bool mainCameraShown = true;
    int cameraMode = 0;
    bool frameAnimationEnabled = false;
    bool once = false;
    bool turn = false;
    bool endCameraShown = false;
    bool gravity = true;
    bool pushEnabled = false;
    std::size_t sequences = 0;
    std::size_t gravityLines = 0;

    // The defaulted comparison takes in new fields by itself, but observe and PrintTo have to be
    // extended by hand. Floats are compared exactly, so time scales must match to the bit.
    bool operator==(const Observed&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Observed. Without it a failed comparison would not name the fields.
void PrintTo(const Observed& o, std::ostream* os) {
    *os << "{nosActive " << o.nosActive << ", nosCount " << o.nosCount << ", latestNos "
        << o.latestNosIsVolume << ", volume " << o.volumeActive << ", tutorial " << o.tutorialShown
        << ", timeScale " << o.timeScale << ", controls " << o.controlsShown << ", started "
        << o.gameStarted << ", mainCamera " << o.mainCameraShown << ", cameraMode " << o.cameraMode
        << ", frameAnimation " << o.frameAnimationEnabled << ", once " << o.once << ", turn "
        << o.turn << ", endCamera " << o.endCameraShown << ", gravity " << o.gravity << ", push "
        << o.pushEnabled << ", sequences " << o.sequences << ", gravityLines " << o.gravityLines
        << "}";
}

struct TagCase {
    const char* tag;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*expect)(Observed&);  // the changes from the untouched state
};

// The quotes make the empty tag and the trailing space in "Stunt " visible in the output.
void PrintTo(const TagCase& c, std::ostream* os) {
    *os << '"' << c.tag << '"';
}

class EnterTagTest : public TrackTest, public ::testing::WithParamInterface<TagCase> {
  protected:
    // Takes the volume and the animation as arguments because each test run builds its own; the
    // rest is read from the track scene and the shared state.
    Observed observe(engine::GameObject& vol, engine::Animation& frameAnim) {
        Observed o;
        o.nosActive = gp().isNosActive;
        o.nosCount = GameConstant::nosCount;
        // Compares addresses, so another pick-up remembered by the controller would not count.
        o.latestNosIsVolume = gp().latestNos.get() == &vol;
        o.volumeActive = vol.activeSelf();
        o.tutorialShown = scene.tutorial->activeSelf();
        o.timeScale = timeScale();
        o.controlsShown = scene.controls->activeSelf();
        o.gameStarted = gp().IsGameStarted;
        o.mainCameraShown = scene.camera->activeSelf();
        o.cameraMode = rig().cameraMode;
        o.frameAnimationEnabled = frameAnim.enabled();
        o.once = handlerFlag("once");
        o.turn = handlerFlag("turn");
        o.endCameraShown = endCamera->activeSelf();
        o.gravity = body().useGravity;
        o.pushEnabled = push().enabled();
        // Counts sequences still running, which is how an entry with a delayed outcome shows up
        // straight away.
        o.sequences = handler().runningSequences();
        o.gravityLines = engine::logger().count(FinishLineHandler::kGravityLine);
        return o;
    }
};

// Every volume stands inside a frame with a switched-off Animation, so only
// a door volume may switch it on.
TEST_P(EnterTagTest, EachTagHasItsOwnEffectOnly) {
    const TagCase& c = GetParam();
    loadTrack();
    // The count is static and could carry over from elsewhere, so it is set before the baseline is
    // read.
    GameConstant::nosCount = 0;
    // Has to be true beforehand, or the change to false made by Levelcomplete could not be seen.
    gp().IsGameStarted = true;
    engine::GameObject& frame = eng().createObject("Frame");
    auto& frameAnim = frame.addComponent<engine::Animation>();
    frameAnim.clips.push_back({"Open", 2.0f});
    frameAnim.setEnabled(false);
    engine::GameObject& vol = volume(c.tag, 60.0f, &frame);
    step();

    const Observed before = observe(vol, frameAnim);
    // The expectation is the baseline plus the changes named by the case. Any field the case
    // leaves out must therefore stay as it was, which is what catches side effects; for the tags
    // with an empty function nothing at all may change.
    Observed expected = before;
    c.expect(expected);
    driveInto(vol);
    EXPECT_EQ(observe(vol, frameAnim), expected);
}

// Levelcomplete, LevelFail, Stunt, Gravity and FinishTrigger each start one sequence, and the
// table covers just their immediate effects. LevelFail has no other effect at this point; its
// panel appears later, as the last test shows.
INSTANTIATE_TEST_SUITE_P(
    Tags, EnterTagTest,
    ::testing::Values(TagCase{"Levelcomplete",
                              [](Observed& o) {
                                  o.controlsShown = false;
                                  o.gameStarted = false;
                                  o.cameraMode = 4;
                                  o.sequences = 1;
                              }},
                      TagCase{"LevelFail", [](Observed& o) { o.sequences = 1; }},
                      TagCase{"NosPickUp",
                              [](Observed& o) {
                                  o.nosCount = 1;
                                  o.latestNosIsVolume = true;
                                  o.volumeActive = false;
                              }},
                      TagCase{"boost", [](Observed& o) { o.nosActive = true; }},
                      TagCase{"Stunt",
                              [](Observed& o) {
                                  o.timeScale = 0.6f;
                                  // The same mode that StuntShowsAHiddenCameraRig names
                                  // kCinematic.
                                  o.cameraMode = 4;
                                  o.sequences = 1;
                              }},
                      TagCase{"Gravity",
                              [](Observed& o) {
                                  o.endCameraShown = true;
                                  o.gravity = false;
                                  o.pushEnabled = true;
                                  o.sequences = 1;
                                  o.gravityLines = 1;
                              }},
                      TagCase{"FinishTrigger",
                              [](Observed& o) {
                                  o.turn = true;
                                  o.sequences = 1;
                              }},
                      TagCase{"door", [](Observed& o) { o.frameAnimationEnabled = true; }},
                      TagCase{"ColorChange", [](Observed& o) { o.once = true; }},
                      TagCase{"tutorial",
                              [](Observed& o) {
                                  o.tutorialShown = true;
                                  // Very small but not zero, so game time still creeps forward
                                  // behind the overlay.
                                  o.timeScale = 0.00001f;
                                  o.volumeActive = false;
                              }},
                      // Only the exact spelling counts.
                      TagCase{"Player", [](Observed&) {}}, TagCase{"Start", [](Observed&) {}},
                      TagCase{"Untagged", [](Observed&) {}}, TagCase{"Boost", [](Observed&) {}},
                      TagCase{"Door", [](Observed&) {}}, TagCase{"levelcomplete", [](Observed&) {}},
                      TagCase{"LEVELFAIL", [](Observed&) {}},
                      TagCase{"nospickup", [](Observed&) {}}, TagCase{"Tutorial", [](Observed&) {}},
                      TagCase{"Stunt ", [](Observed&) {}}, TagCase{"", [](Observed&) {}}));

// The stunt sets the camera mode only through the rig on the controller's
// camera object; a stunt also shows that object when it was hidden.
TEST_F(TrackTest, StuntShowsAHiddenCameraRig) {
    loadTrack();
    // Hidden before the entry, so the stunt has to switch the object on as well as set its mode.
    scene.camera->setActive(false);
    driveInto(volume("Stunt", 60.0f));
    EXPECT_TRUE(scene.camera->activeSelf());
    EXPECT_EQ(rig().cameraMode, kit::CameraRig::kCinematic);
}

TEST_F(TrackTest, BoostHoldsFromEntryToExitWithOneDebugLine) {
    loadTrack();
    engine::GameObject& boost = volume("boost", 60.0f);
    engine::GameObject& stunt = volume("Stunt", 90.0f);
    // The expected line names both the vehicle and the volume, so it is built from the volume's
    // actual name.
    const std::string line = "FinishLineHandler: Bus0 left boost volume " + boost.name;

    driveInto(boost);
    EXPECT_TRUE(gp().isNosActive);
    runFor(1.0);
    EXPECT_TRUE(gp().isNosActive) << "staying inside keeps the boost";
    EXPECT_EQ(engine::logger().count(line), 0u);

    driveHome();
    EXPECT_FALSE(gp().isNosActive);
    EXPECT_EQ(engine::logger().count(line), 1u);

    // Leaving any other volume undoes nothing and says nothing.
    driveInto(stunt);
    // Set by hand, since a stunt does not switch the boost on. An exit handler that ignored the
    // tag would clear it here.
    gp().isNosActive = true;
    driveHome();
    EXPECT_TRUE(gp().isNosActive);
    // Searches for the general wording instead of the full line, so an exit line naming the stunt
    // volume would be counted too. The single match is the exit from the boost volume above.
    std::size_t exitLines = 0;
    for (const engine::LogLine& l : engine::logger().lines())
        exitLines += l.text.find("left boost") != std::string::npos;
    EXPECT_EQ(exitLines, 1u);
}

TEST_F(TrackTest, ThreeNitroPickUpsCountThreeAndTheLastIsRemembered) {
    loadTrack();
    GameConstant::nosCount = 0;
    engine::GameObject& a = volume("NosPickUp", 60.0f);
    engine::GameObject& b = volume("NosPickUp", 80.0f);
    engine::GameObject& c = volume("NosPickUp", 100.0f);
    driveInto(a);
    driveInto(b);
    driveInto(c);
    EXPECT_EQ(GameConstant::nosCount, 3);
    EXPECT_EQ(gp().latestNos.get(), &c);
    EXPECT_FALSE(a.activeSelf() || b.activeSelf() || c.activeSelf());

    // A collected pick-up is gone: driving over its place again adds nothing.
    driveHome();
    // The first pick-up is inactive by now. If it still reacted, the count would rise to 4 and the
    // remembered pick-up would change from c to a.
    driveInto(a);
    EXPECT_EQ(GameConstant::nosCount, 3);
    EXPECT_EQ(gp().latestNos.get(), &c);
}

TEST_F(TrackTest, TutorialFreezesOnceUntilTheOverlayIsClosed) {
    loadTrack();
    engine::GameObject& tutorial = volume("tutorial", 60.0f);
    driveInto(tutorial);
    EXPECT_EQ(timeScale(), 0.00001f);
    EXPECT_TRUE(scene.tutorial->activeSelf());
    EXPECT_FALSE(tutorial.activeSelf());

    runFor(5.0);
    EXPECT_EQ(timeScale(), 0.00001f) << "only the overlay's close control ends the freeze";

    // Closing the overlay sets the time scale to exactly 1 and hides the panel in one action.
    press("TutorialOFF");
    EXPECT_EQ(timeScale(), 1.0f);
    EXPECT_FALSE(scene.tutorial->activeSelf());

    // The volume is spent for this scene load.
    driveHome();
    // The entry switched the volume off and closing the overlay does not switch it on again, so
    // the second pass must not freeze the game.
    driveInto(tutorial);
    EXPECT_EQ(timeScale(), 1.0f);
    EXPECT_FALSE(scene.tutorial->activeSelf());
}

// A revive behind the tutorial overlay waits in game time, so the vehicle
// hangs at the respawn point until the overlay is closed.
TEST_F(TrackTest, RevivedVehicleStaysFrozenBehindTheTutorial) {
    loadTrack();
    engine::GameObject& start = eng().createObject("StartMarker");
    start.tag = "Start";
    // The revived vehicle has to end up at exactly this position, so the marker stands well away
    // from the tutorial volume.
    start.transform.setLocalPosition({200.0f, 0.5f, 0.0f});
    engine::GameObject& zone = eng().createObject("FallZone");
    zone.transform.setLocalPosition({0.0f, -60.0f, 0.0f});
    zone.addComponent<engine::BoxCollider>(glm::vec3(400.0f, 10.0f, 400.0f)).setTrigger(true);
    auto& fallZone = zone.addComponent<CheckPoint_Respawn>();
    // Steps once with the new objects in place before the vehicle is driven.
    step();

    driveInto(volume("tutorial", 60.0f));
    ASSERT_EQ(timeScale(), 0.00001f);
    // Physics all but stands still behind the overlay: the catch is handed
    // over directly.
    fallZone.onTriggerEnter(carCollider());
    EXPECT_EQ(gp().FailCount, 1);
    EXPECT_EQ(car().transform.position(), start.transform.position());
    EXPECT_TRUE(body().isKinematic);

    // At a time scale of 0.00001, five seconds add about 0.00005 s of game time, far short of the
    // 0.1 s the release needs.
    runFor(5.0);
    EXPECT_TRUE(body().isKinematic) << "0.1 s of game time has not passed";

    press("TutorialOFF");
    // Once time runs normally the two checks bracket the delay: after 0.05 s the body is still
    // held, and after 0.15 s in all it has been released.
    runFor(0.05);
    EXPECT_TRUE(body().isKinematic);
    runFor(0.1);
    EXPECT_FALSE(body().isKinematic);
}

// The flag is a latch, not a toggle: a second volume leaves it set. Unlike pick-ups and tutorial
// volumes, these volumes stay active after use.
TEST_F(TrackTest, ColorChangeIsLatchedAndShowsNothing) {
    loadTrack();
    engine::GameObject& first = volume("ColorChange", 60.0f);
    engine::GameObject& second = volume("ColorChange", 80.0f);
    EXPECT_FALSE(handlerFlag("once"));
    driveInto(first);
    EXPECT_TRUE(handlerFlag("once"));
    driveInto(second);
    EXPECT_TRUE(handlerFlag("once"));
    EXPECT_TRUE(first.activeSelf() && second.activeSelf());
    EXPECT_EQ(handler().runningSequences(), 0u);
}

TEST_F(TrackTest, DoorOpensOnceWhenItsVolumeIsEntered) {
    loadTrack();
    engine::GameObject& door = eng().createObject("Door");
    auto& anim = door.addComponent<engine::Animation>();
    anim.clips.push_back({"DoorOpen", 1.5f});
    // Switched off so that the clip does not start by itself; entering the volume enables the
    // component, and that is what starts DoorOpen.
    anim.setEnabled(false);
    engine::GameObject& vol = volume("door", 60.0f, &door);
    step();
    EXPECT_FALSE(anim.isPlaying());

    driveInto(vol);
    EXPECT_TRUE(anim.enabled());
    EXPECT_TRUE(anim.isPlaying());
    EXPECT_EQ(anim.current(), "DoorOpen");

    // Through it and back: an open door stays open and does not swing again.
    driveHome();
    // Longer than the 1.5 s clip, so the swing is over before the second entry and a restart would
    // add another item to the history.
    runFor(2.0);
    driveInto(vol);
    EXPECT_TRUE(anim.enabled());
    EXPECT_EQ(anim.history(), std::vector<std::string>{"DoorOpen"});
}

// Covers both ways the lookup can come up empty: a volume with no parent, and one whose parent has
// no Animation. The entry must pass without an effect in either case.
TEST_F(TrackTest, DoorVolumeWithoutAnAnimatedParentIsHarmless) {
    loadTrack();
    engine::GameObject& loose = volume("door", 60.0f);
    engine::GameObject& plain = eng().createObject("Wall");
    engine::GameObject& child = volume("door", 80.0f, &plain);
    driveInto(loose);
    driveInto(child);
    EXPECT_TRUE(loose.activeSelf() && child.activeSelf());
    EXPECT_EQ(handler().runningSequences(), 0u);
}

// A vehicle with two trigger-reporting colliders starts a sequence once per
// collider; the outcome latch downstream keeps the level's result single.
TEST_F(TrackTest, EveryColliderOfTheVehicleStartsItsOwnRun) {
    loadTrack();
    // A child of the vehicle, so its collider reports to the same handler as the vehicle's own and
    // a single drive into the volume gives two entries.
    engine::GameObject& roof = eng().createObject("Roof", &car());
    roof.transform.setLocalPosition({0.0f, 0.8f, 0.0f});
    roof.addComponent<engine::BoxCollider>(glm::vec3(1.5f, 0.5f, 2.0f));
    step();
    driveInto(volume("LevelFail", 60.0f));
    // Two is the intended number here: the handler does not filter repeated entries, so anything
    // after the sequences must cope with running twice.
    EXPECT_EQ(handler().runningSequences(), 2u);
    runFor(1.1);
    EXPECT_TRUE(scene.fail->activeSelf());
    // Both sequences have had time to reach their outcome by now, yet the failure event is sent
    // once.
    EXPECT_EQ(events("User_Failed_LevelNo_1_Day"), 1);
}

}  // namespace
}  // namespace gametest
