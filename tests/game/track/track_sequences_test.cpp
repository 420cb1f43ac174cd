// The timed sequences the vehicle's volumes start: outcome requests, the
// gravity flight, stunt slow motion and the finish crowd, on their clocks.

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/audio/sound_manager_script.h"
#include "track_scene.h"

namespace gametest {
namespace {

// Checks when the sequences started by trigger volumes act, and on which clock. Each test finishes
// the intro with loadTrack(), drives the vehicle into a volume, then advances frames and reads the
// saved level, the canvases, the time scale or the number of running sequences. Completion, stunt
// and crowd waits run on real time, while the fail wait runs on game time. Most delays are sampled
// just before and just after they are due.
class TrackSequenceTest : public TrackTest {
  protected:
    // Reads the saved progress: level 1 is being played, so completing it moves the selection to
    // 2. A missing key counts as 1, not completed.
    bool completed() { return prefs().getInt("Selected_level", 1) == 2; }
    bool failed() { return scene.fail->activeSelf(); }
};

// ---- outcome requests ----------------------------------------------------------

struct PauseCase {
    const char* name;
    float timeScale;  // held from the entry on
};

void PrintTo(const PauseCase& c, std::ostream* os) {
    *os << c.name;
}

class FinishLineTest : public TrackSequenceTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(FinishLineTest, CompletesSixRealSecondsLaterWhateverTheTimeScale) {
    loadTrack();
    // Raised by hand so that the finish line can be seen to clear it.
    gp().IsGameStarted = true;
    driveInto(volume("Levelcomplete", 60.0f));
    // Changed after the entry on purpose. driveInto() insists on a physics step within ten frames,
    // and with game time nearly stopped none would come.
    eng().time().timeScale = GetParam().timeScale;
    EXPECT_FALSE(scene.controls->activeSelf());
    EXPECT_FALSE(gp().IsGameStarted);
    EXPECT_EQ(rig().cameraMode, kit::CameraRig::kCinematic);

    // 5.95 s and then 6.05 s lie on either side of the six-second wait. Until then neither the
    // request nor the outcome latch may be set.
    runFor(5.95);
    EXPECT_FALSE(gp().level_complete_test);
    EXPECT_FALSE(gp().level_complete_or_fail_event);
    runFor(0.1);
    EXPECT_TRUE(completed());
    EXPECT_TRUE(scene.completeCanvas->activeSelf());
    EXPECT_FALSE(failed());
}

// The three scales would put a wait on game time at 6 s, 10 s or practically never, so passing all
// three needs a real clock.
INSTANTIATE_TEST_SUITE_P(Clocks, FinishLineTest,
                         ::testing::Values(PauseCase{"Running", 1.0f},
                                           PauseCase{"SlowMotion", 0.6f},
                                           PauseCase{"Paused", 0.00001f}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailCase {
    const char* name;
    float timeScale;
    double notBefore;  // s real time after the entry: no failure yet
    // A positive value must be larger than notBefore, because the test runs for the difference
    // between the two.
    double by;         // s real time after the entry: failed; 0 = not while held
};

void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.name;
}

class FailVolumeTest : public TrackSequenceTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FailVolumeTest, FailsAfterOneSecondOfGameTime) {
    const FailCase& c = GetParam();
    loadTrack();
    driveInto(volume("LevelFail", 60.0f));
    eng().time().timeScale = c.timeScale;
    runFor(c.notBefore);
    EXPECT_FALSE(failed());
    EXPECT_FALSE(gp().level_fail_test);
    // Cases that fail while the scale is held end here; the held ones go on to the resume check.
    if (c.by > 0.0) {
        runFor(c.by - c.notBefore);
        EXPECT_TRUE(failed());
        return;
    }
    // Held: play resumes with most of the second still to come.
    eng().time().timeScale = 1.0f;
    runFor(0.9);
    EXPECT_FALSE(failed());
    runFor(0.2);
    EXPECT_TRUE(failed());
}

// At scale 0.6 one second of game time lasts 1.67 s of real time, which lies between the limits
// 1.6 and 1.75.
INSTANTIATE_TEST_SUITE_P(Clocks, FailVolumeTest,
                         ::testing::Values(FailCase{"Running", 1.0f, 0.95, 1.05},
                                           FailCase{"SlowMotion", 0.6f, 1.6, 1.75},
                                           FailCase{"Paused", 0.00001f, 30.0, 0.0},
                                           FailCase{"Stopped", 0.0f, 30.0, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrackSequenceTest, FinishThenFailWithinASecondEndsInFailure) {
    loadTrack();
    driveInto(volume("Levelcomplete", 60.0f));
    // The fail volume is entered about 0.5 s after the finish line, so its one-second wait ends
    // near 1.5 s, long before the completion is due at 6 s.
    runFor(0.5);
    driveInto(volume("LevelFail", 80.0f));
    runFor(1.1);
    EXPECT_TRUE(failed());
    EXPECT_EQ(events("User_Failed_LevelNo_1_Day"), 1);

    // The completion request still comes, 6 s after the finish line, and is
    // turned away by the outcome latch.
    runFor(5.0);
    EXPECT_FALSE(gp().level_complete_test) << "the request was served";
    EXPECT_FALSE(completed());
    EXPECT_FALSE(scene.completeCanvas->activeSelf());
    // The late request must leave no trace: no saved status, no completion event and no canvas,
    // besides the unchanged level selection.
    EXPECT_FALSE(prefs().hasKey("LEVEL_STATUS_0_1"));
    EXPECT_EQ(events("User_Completed_LevelNo_1_Day"), 0);
}

// ---- gravity flight -------------------------------------------------------------

TEST_F(TrackSequenceTest, GravityFlightThenLandingThenCompletion) {
    loadTrack();
    driveInto(volume("Gravity", 60.0f));
    const float startY = car().transform.position().y;
    // loadTrack() clears the log at its end, so this count covers the entry alone.
    EXPECT_EQ(engine::logger().count("gravity+++++++++"), 1u);
    EXPECT_TRUE(endCamera->activeSelf());
    EXPECT_FALSE(body().useGravity);
    EXPECT_TRUE(push().enabled());

    // Carried by the push alone, out of the volume and upwards; leaving the
    // volume undoes nothing.
    runFor(3.95);
    EXPECT_FALSE(body().useGravity);
    EXPECT_TRUE(endCamera->activeSelf());
    EXPECT_TRUE(push().enabled());
    EXPECT_GT(car().transform.position().y, startY + 5.0f);
    // A push of 4 N on a mass of 1 gives 4 m/s², so the speed should be about 15.8 m/s.
    EXPECT_NEAR(body().velocity().y, kLift * 3.95f, 1.5f) << "the push, and no gravity";

    runFor(0.1);
    EXPECT_TRUE(body().useGravity);
    EXPECT_FALSE(endCamera->activeSelf());
    EXPECT_FALSE(push().enabled());
    // Taken right after gravity returns, while the vehicle is still rising, as the base for the
    // fall measured below.
    const float landingSpeed = body().velocity().y;

    runFor(2.9);
    EXPECT_LT(body().velocity().y, landingSpeed - 20.0f) << "gravity pulls the vehicle down again";
    EXPECT_FALSE(gp().level_complete_or_fail_event);
    // Completion comes three seconds after the flight ends, seven after the entry: the runs so far
    // add up to 6.95 s, and this one passes the mark.
    runFor(0.1);
    EXPECT_TRUE(completed());
    EXPECT_EQ(handler().runningSequences(), 0u);
}

// ---- stunt slow motion ---------------------------------------------------------

constexpr double kSlowFrame = 1.0 / 30.0;

TEST_F(TrackSequenceTest, StuntSlowsForOnePointTwoRealSecondsThenRampsBack) {
    loadTrack();
    driveInto(volume("Stunt", 60.0f));
    EXPECT_EQ(timeScale(), 0.6f);
    EXPECT_EQ(rig().cameraMode, kit::CameraRig::kCinematic);

    // A steady 30 frames per second: the 36th frame ends the 1.2 s.
    for (int i = 1; i < 36; ++i) {
        // Asserts instead of expecting, so an early end is reported once with its frame and not
        // for each frame after it.
        eng().frame(kSlowFrame);
        ASSERT_EQ(timeScale(), 0.6f) << "frame " << i;
        ASSERT_EQ(rig().cameraMode, kit::CameraRig::kCinematic) << "frame " << i;
    }

    // The first entry is the value before the 36th frame. That frame already takes the first ramp
    // step, so the first difference is checked like the others.
    std::vector<float> ramp{timeScale()};
    for (int i = 0; i < 60 && handler().runningSequences() > 0; ++i) {
        eng().frame(kSlowFrame);
        ramp.push_back(timeScale());
    }
    EXPECT_EQ(rig().cameraMode, kit::CameraRig::kThirdPerson);
    EXPECT_EQ(handler().runningSequences(), 0u);
    // 0.6, 0.6167, 0.6333 … each frame half its real duration higher.
    const float stepUp = 0.5f * static_cast<float>(kSlowFrame);
    for (std::size_t i = 1; i < ramp.size(); ++i) {
        if (ramp[i - 1] >= 1.0f) {
            EXPECT_EQ(ramp[i], ramp[i - 1]) << "no step after reaching 1, frame " << i;
            continue;
        }
        EXPECT_NEAR(ramp[i] - ramp[i - 1], stepUp, 1e-5f) << "frame " << i;
    }
    // From 0.6 to 1.0 takes 24 steps. The range leaves room for rounding just below 1 and for a
    // last frame that finds 1 reached and adds nothing.
    const std::size_t steps = ramp.size() - 1;
    EXPECT_GE(steps, 24u);
    EXPECT_LE(steps, 26u) << "about 0.8 s of real time";
    EXPECT_GE(timeScale(), 1.0f);
    // The check for 1 comes before the addition, so the last step may overshoot. The value is not
    // pulled back to 1 afterwards, and code comparing the scale with 1 has to allow for that.
    EXPECT_LT(timeScale(), 1.0f + stepUp) << "unclamped, but by less than one step";

    const float settled = timeScale();
    runFor(1.0);
    EXPECT_EQ(timeScale(), settled) << "left where the ramp put it";
}

TEST_F(TrackSequenceTest, OverlappingStuntsShareTheRampAndClimbTwiceAsFast) {
    loadTrack();
    engine::GameObject& first = volume("Stunt", 60.0f);
    engine::GameObject& second = volume("Stunt", 90.0f);
    driveInto(first);
    runFor(0.6);
    driveInto(second);
    // The second entry sets the same slow scale and does not multiply it.
    EXPECT_EQ(timeScale(), 0.6f);
    EXPECT_EQ(handler().runningSequences(), 2u);

    // The first run switches back and ramps while the second one's slow
    // motion still lasts.
    int guard = 0;
    // The camera switching back marks the end of the first slow phase. The guard bounds the wait
    // to about two seconds.
    while (rig().cameraMode == kit::CameraRig::kCinematic && guard++ < 120)
        frames(1);
    ASSERT_EQ(rig().cameraMode, kit::CameraRig::kThirdPerson);
    EXPECT_EQ(handler().runningSequences(), 2u);

    const float single = 0.5f * static_cast<float>(kFrame);
    std::vector<float> ramp{timeScale()};
    // The frame that switches the camera also takes the first ramp step, so the recording starts
    // one step above 0.6.
    EXPECT_NEAR(ramp[0], 0.6f + single, 1e-5f);
    for (int i = 0; i < 120 && handler().runningSequences() > 0; ++i) {
        frames(1);
        ramp.push_back(timeScale());
    }
    ASSERT_EQ(handler().runningSequences(), 0u);

    std::size_t singles = 0, doubles = 0;
    for (std::size_t i = 1; i < ramp.size(); ++i) {
        const float d = ramp[i] - ramp[i - 1];
        // Tested first, because a frame after the end matches neither step size and would
        // otherwise be reported as a failure.
        if (ramp[i - 1] >= 1.0f) {
            EXPECT_EQ(d, 0.0f) << "a ramp that finds 1 reached adds nothing";
        } else if (std::abs(d - single) < 1e-5f) {
            // Once both ramps run, one alone only where the other's step reached 1.
            EXPECT_TRUE(doubles == 0 || ramp[i] >= 1.0f) << "frame " << i;
            ++singles;
        } else if (std::abs(d - 2.0f * single) < 1e-5f) {
            ++doubles;
        } else {
            ADD_FAILURE() << "step of " << d << " at frame " << i;
        }
    }
    // About 0.6 s alone (0.6 → 0.9), then both ramps cover the last 0.1.
    EXPECT_NEAR(static_cast<double>(singles), 35.0, 3.0);
    // Two ramps add 0.0167 per frame, so the remaining 0.1 takes about six frames.
    EXPECT_GE(doubles, 5u);
    EXPECT_LE(doubles, 7u);
    EXPECT_GE(timeScale(), 1.0f);
    // Both ramps can pass their check in the same frame, so the overshoot may be up to two single
    // steps.
    EXPECT_LT(timeScale(), 1.0f + 2.0f * single);
}

// ---- finish crowd ------------------------------------------------------------------

struct CrowdCase {
    const char* name;
    bool soundManager;
    float timeScale;
};

void PrintTo(const CrowdCase& c, std::ostream* os) {
    *os << c.name;
}

class FinishCrowdTest : public TrackSequenceTest,
                        public ::testing::WithParamInterface<CrowdCase> {};

TEST_P(FinishCrowdTest, CheersWhenThereIsASoundManagerAndTurnsForOneRealSecond) {
    const CrowdCase& c = GetParam();
    // An option of the scene, so it has to be set before loadTrack() builds it.
    opt.withSoundManager = c.soundManager;
    loadTrack();
    SoundManager_Script* sm = SoundManager_Script::_instance.get();
    ASSERT_EQ(sm != nullptr, c.soundManager);
    if (sm) {
        // Establishes the starting state, without which the enabled listener further down would
        // say nothing about the finish trigger.
        ASSERT_FALSE(sm->listener()->enabled()) << "start-up switches the listener off";
    }
    // Drops the sounds of start-up and intro, so the checks below see only what the trigger plays.
    eng().audio().clearEvents();

    driveInto(volume("FinishTrigger", 60.0f));
    eng().time().timeScale = c.timeScale;
    EXPECT_TRUE(handlerFlag("turn"));
    if (sm) {
        engine::AudioSource& music = *sm->musicSource();
        EXPECT_EQ(music.clip, sm->crowd);
        EXPECT_FLOAT_EQ(music.volume, 0.07f);
        EXPECT_TRUE(music.loop);
        EXPECT_TRUE(music.isPlaying());
        EXPECT_TRUE(sm->listener()->enabled());
        EXPECT_EQ(plays("crowd"), 1);
    } else {
        // Without a manager the cheer is skipped silently, but the turn still runs, as the checks
        // after this branch require.
        EXPECT_TRUE(eng().audio().events().empty());
    }

    // Frames of 1/60 s make the 60th end the second. Counting frames gives an exact limit, where
    // the other tests leave a margin around the due time.
    frames(59);
    EXPECT_TRUE(handlerFlag("turn"));
    frames(1);
    EXPECT_FALSE(handlerFlag("turn")) << "exactly one second of real time";
    EXPECT_EQ(handler().runningSequences(), 0u);
}

// The paused case shows that the turn is timed in real seconds.
INSTANTIATE_TEST_SUITE_P(Crowd, FinishCrowdTest,
                         ::testing::Values(CrowdCase{"WithSoundManager", true, 1.0f},
                                           CrowdCase{"WithoutSoundManager", false, 1.0f},
                                           CrowdCase{"Paused", true, 0.00001f}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- runs belong to the vehicle ------------------------------------------------

TEST_F(TrackSequenceTest, DeactivatingTheVehicleEndsEveryRun) {
    loadTrack();
    driveInto(volume("Levelcomplete", 60.0f));
    driveInto(volume("Gravity", 80.0f));
    // Both runs must be going before the switch-off, or the zero after it would be meaningless.
    EXPECT_EQ(handler().runningSequences(), 2u);
    car().setActive(false);
    EXPECT_EQ(handler().runningSequences(), 0u);
    // Past both due times, 6 s for the finish line and 7 s for the flight's own completion, so a
    // run that survived would have made its request by now.
    runFor(8.0);
    EXPECT_FALSE(gp().level_complete_or_fail_event);
    EXPECT_FALSE(gp().level_complete_test);
}

}  // namespace
}  // namespace gametest
