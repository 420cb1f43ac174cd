// The runner's play commands (touch, autopilot, enter, exit, teleport), its
// render, invokes, vehicle and showroom sections, and the autopilot player
// behind `--autopilot`.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/input.h"
#include "engine/log.h"
#include "engine/physics/rigid_body.h"
#include "game/core/game_constant.h"
#include "game/gameplay/game_play_script_handler.h"
#include "harness.h"
#include "headless/autopilot.h"
#include "kit/computer_driver.h"
#include "scenes/scene_behaviours.h"
#include "scenes/track_route.h"

namespace headlesstest {
namespace {

using ::testing::HasSubstr;

// Records the touches of every frame.
class TouchProbe : public engine::Behaviour {
    // The macro has to declare describe(), since the class body holds no other declaration for the
    // definition that follows the class.
    STUNT_BEHAVIOUR(TouchProbe)

    struct Seen {
        // A frame without a finger is stored with count 0; its phase and vectors are then mere
        // filler that readers have to skip.
        int count;
        engine::TouchPhase phase;
        glm::vec2 position, delta;
    };
    // Adds one entry per call, so the length of seen equals the number of updates the script
    // caused. touch(0) is read only after the count is known not to be 0.
    void update() override {
        const engine::Input& in = engine().input();
        if (in.touchCount() == 0)
            seen.push_back({0, engine::TouchPhase::Ended, {}, {}});
        else
            seen.push_back({in.touchCount(), in.touch(0).phase, in.touch(0).position,
                            in.touch(0).deltaPosition});
    }
    std::vector<Seen> seen;
};

// Nothing is registered with the builder: the tests read seen straight from the component.
void TouchProbe::describe(engine::ClassBuilder<TouchProbe>&) {}

// Traces one finger through five frames. Going down gives Began at (100, 200), the plain frame
// Stationary, and the move by (5, -3) gives Moved at (105, 197). The lifting frame still reports
// one touch, Ended at the last position with no delta; the count drops to 0 a frame later.
TEST(RunnerTouch, OneFingerGoesDownMovesRestsAndLifts) {
    Session s;
    // Added before the script runs, so that the frame of "touch down" is already recorded.
    auto& probe = s.host->engine().createObject("probe").addComponent<TouchProbe>();
    ASSERT_EQ(s.run("touch down 100 200\nframes 1\ntouch move 5 -3\ntouch up\nframes 1"),
              headless::kExitOk)
        << s.output();
    using P = engine::TouchPhase;
    // This has to stop the test on a mismatch, because the loop below indexes five entries.
    ASSERT_EQ(probe.seen.size(), 5u);  // one frame per touch line
    const struct {
        int count;
        P phase;
        glm::vec2 position, delta;
    } want[] = {{1, P::Began, {100, 200}, {0, 0}},
                {1, P::Stationary, {100, 200}, {0, 0}},
                {1, P::Moved, {105, 197}, {5, -3}},
                {1, P::Ended, {105, 197}, {0, 0}},
                {0, P::Ended, {0, 0}, {0, 0}}};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        EXPECT_EQ(probe.seen[i].count, want[i].count);
        // Without a finger the probe stored filler values, so there is nothing more to compare.
        if (want[i].count == 0)
            continue;
        EXPECT_EQ(probe.seen[i].phase, want[i].phase);
        // Exact comparison holds here because these small whole numbers and their sums have exact
        // float values.
        EXPECT_EQ(probe.seen[i].position, want[i].position);
        EXPECT_EQ(probe.seen[i].delta, want[i].delta);
    }
}

// One faulty script, the exit code it must give and a piece of text that must occur in the output.
struct BadTouch {
    const char* script;
    int exitCode;
    const char* message;
    // GoogleTest finds this function by its name and prints the script for a failing case instead
    // of the raw bytes of the struct.
    friend void PrintTo(const BadTouch& c, std::ostream* os) { *os << c.script; }
};

class RunnerTouchErrors : public ::testing::TestWithParam<BadTouch> {};

// A fresh Session per case keeps a finger left down by one script from affecting the next.
TEST_P(RunnerTouchErrors, SayWhatIsWrong) {
    Session s;
    EXPECT_EQ(s.run(GetParam().script), GetParam().exitCode);
    EXPECT_THAT(s.output(), HasSubstr(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Runner, RunnerTouchErrors,
    ::testing::Values(BadTouch{"touch move 1 1", 2, "line 1: touch move: no finger is down"},
                      BadTouch{"touch up", 2, "line 1: touch up: no finger is down"},
                      BadTouch{"touch down 1 1\ntouch down 2 2", 2,
                               "line 2: touch down: a finger is already down"},
                      BadTouch{"touch left", 2,
                               "touch: expected 'down', 'move' or 'up' for the touch action"},
                      BadTouch{"touch down 1", 2, "touch: expected Y, found the end of the line"},
                      BadTouch{"touch up 3", 2, "touch: unexpected '3' after the last argument"}));

// ---- the gameplay scene --------------------------------------------------------------

// Level 2 with its cut-scene skipped: the vehicle is on the track at once.
headless::HostOptions gameplay(int level = 2) {
    // Starts from the in-memory host and changes just the scene and the level. Levels count from 1
    // here but from 0 in the assets, so level 1 is levels[0].
    headless::HostOptions o = memoryHost();
    o.startScene = scenes::kGameplayScene;
    o.selectedLevel = level;
    return o;
}

constexpr const char* kOnTrack = "frames 1\nclick skipbutton\nclick engineButton\n";

TEST(RunnerVolumes, TheVehiclesHandlersReactToTheTag) {
    Session s(gameplay());
    // The order matters, since the steps share one level. Entering NosPickUp twice must count 2,
    // so a repeated tag is not swallowed. The tutorial brings the time scale down to 0.00001, so
    // its OK button is clicked before the finish is entered, which then hides the controls and
    // sets camera mode 4.
    ASSERT_EQ(s.run(std::string(kOnTrack) +
                    "enter boost\n"
                    "expect fields.GamePlayScript_Handler.isNosActive == true\n"
                    "exit boost\n"
                    "expect fields.GamePlayScript_Handler.isNosActive == false\n"
                    "expect log contains \"FinishLineHandler: Vehicle0 left boost volume "
                    "SyntheticVolume_boost\"\n"
                    "enter NosPickUp\n"
                    "enter NosPickUp\n"
                    "expect game_constant.nosCount == 2\n"
                    "expect active.SyntheticVolume_boost == false\n"
                    "enter ColorChange\n"
                    "expect fields.FinishLineHandler.once == true\n"
                    "enter tutorial\n"
                    "expect active.tutorialimage == true\n"
                    "expect time_scale == 0.00001\n"
                    "click TutorialOkButton\n"
                    "enter Levelcomplete\n"
                    "expect active.controls == false\n"
                    "expect vehicle.camera_mode == 4\n"),
              headless::kExitOk)
        << s.output();
    // The object is expected to be switched off by now, so the search has to reach inactive
    // objects as well.
    engine::GameObject* synthetic = s.host->engine().findNamed("SyntheticVolume_NosPickUp", true);
    ASSERT_NE(synthetic, nullptr);
    EXPECT_EQ(synthetic->tag, "NosPickUp");
    EXPECT_FALSE(synthetic->activeSelf());
}

TEST(RunnerVolumes, AFailVolumeFailsTheLevelASecondLater) {
    Session s(gameplay());
    // The two waits bracket the delay: after 0.9 s the dialog must still be hidden, after 0.9 +
    // 0.2 = 1.1 s it must be up. The selected level has to stay 2 after the failure.
    ASSERT_EQ(s.run(std::string(kOnTrack) + "enter LevelFail\n"
                                            "advance-game 0.9\n"
                                            "expect active.level_fail == false\n"
                                            "advance-game 0.2\n"
                                            "expect active.level_fail == true\n"
                                            "expect prefs.Selected_level == 2\n"),
              headless::kExitOk)
        << s.output();
}

// Off the side of the road the car drops into the fall zone under the level:
// the first fall is revived for free at the last checkpoint, the second asks
// for a video.
TEST(RunnerFalls, FirstFallRevivesFreeSecondOffersTheRevive) {
    Session s(gameplay());
    // Each teleport puts the car at x = 80, beside the road, and 3 s of game time must cover the
    // drop and what follows. After the first fall, x below 10 shows that the car was brought back,
    // and y above -2 that it is not still dropping. The second, identical fall must raise the
    // dialog and stop the game instead.
    ASSERT_EQ(s.run(std::string(kOnTrack) + "autopilot on\n"
                                            "advance 3\n"
                                            "teleport 80 3 40\n"
                                            "advance-game 3\n"
                                            "expect fields.GamePlayScript_Handler.FailCount == 1\n"
                                            "expect active.WatchVideoDialogue_Revive == false\n"
                                            "expect vehicle.position.0 < 10\n"
                                            "expect vehicle.position.1 > -2\n"
                                            "expect game_constant.respawnCount == 2\n"
                                            "teleport 80 3 40\n"
                                            "advance-game 3\n"
                                            "expect fields.GamePlayScript_Handler.FailCount == 2\n"
                                            "expect active.WatchVideoDialogue_Revive == true\n"
                                            "expect fields.GamePlayScript_Handler.IsGameStarted "
                                            "== false\n"),
              headless::kExitOk)
        << s.output();
}

TEST(RunnerTeleport, PutsTheVehicleThereAtRest) {
    Session s(gameplay());
    // The position is compared exactly before a frame runs, since physics moves the car from then
    // on. One frame later it must have begun to drop, so it is not pinned in the air, while z and
    // speed show that it got no forward motion from before the teleport.
    ASSERT_EQ(s.run(std::string(kOnTrack) + "advance 1\n"
                                            "teleport 0 36 120\n"
                                            "expect vehicle.position == [0, 36, 120]\n"
                                            "frames 1\n"
                                            "expect vehicle.position.1 < 36\n"
                                            "expect vehicle.position.2 < 120.1\n"
                                            "expect vehicle.speed < 1\n"),
              headless::kExitOk)
        << s.output();
}

TEST(RunnerAutopilot, DrivesThePlayersVehicleOnTheLevelsRouteUntilSwitchedOff) {
    Session s(gameplay());
    // Switching off must also clear the throttle, or the last input would go on driving the car.
    // After switching on again the next waypoint must be at least 1: a route begun anew at
    // waypoint 0 would fail here.
    ASSERT_EQ(s.run(std::string(kOnTrack) + "autopilot on\n"
                                            "expect vehicle.computer_driven == true\n"
                                            "expect vehicle.autopilot.on == true\n"
                                            "expect vehicle.autopilot.waypoints > 100\n"
                                            "advance 4\n"
                                            "expect vehicle.speed > 30\n"
                                            "expect vehicle.position.2 > 20\n"
                                            "expect vehicle.autopilot.next_waypoint >= 1\n"
                                            "autopilot off\n"
                                            "expect vehicle.computer_driven == false\n"
                                            "expect fields.VehicleController.throttleInput == 0\n"
                                            "autopilot on\n"
                                            "expect vehicle.autopilot.next_waypoint >= 1\n"),
              headless::kExitOk)
        << s.output();
}

struct NotOnTrack {
    headless::HostOptions options;
    const char* line;
    const char* message;
};

TEST(RunnerPlayErrors, VehicleCommandsNeedTheVehicleOnTheTrack) {
    // The commands fail at two different stages: the plain host has no gameplay controller at all,
    // while the gameplay host has one but its cut-scene has not been skipped, so Vehicle0 is not
    // on the track.
    const NotOnTrack cases[] = {
        {memoryHost(), "autopilot on", "autopilot: no gameplay controller"},
        {memoryHost(), "teleport 0 1 2", "teleport: no gameplay controller"},
        {gameplay(), "enter boost", "enter: the player's vehicle Vehicle0 is not on the track yet"},
        {gameplay(), "autopilot on",
         "autopilot: the player's vehicle Vehicle0 is not on the track"},
    };
    for (const NotOnTrack& c : cases) {
        Session s(c.options);
        EXPECT_EQ(s.run(c.line), headless::kExitBadScript) << c.line;
        EXPECT_THAT(s.output(), HasSubstr(std::string("line 1: ") + c.message));
    }
    // The car is not on the track in this session either, yet the errors name the bad argument, so
    // arguments must be checked before the vehicle. The second run also shows that a session can
    // go on after a failed script.
    Session s(gameplay());
    EXPECT_EQ(s.run("teleport 0 one 2"), headless::kExitBadScript);
    EXPECT_THAT(s.output(), HasSubstr("teleport: expected a number for Y, found 'one'"));
    EXPECT_EQ(s.run("autopilot maybe"), headless::kExitBadScript);
    EXPECT_THAT(s.output(), HasSubstr("autopilot: expected 'on' or 'off' for the switch"));
}

// ---- dump sections ---------------------------------------------------------------------

TEST(RunnerRender, ShowsTheSettingsTheGameplaySceneChose) {
    struct Case {
        int memory, quality;
        float farClip;
    };
    // The two memory sizes sit on either side of the limit: 2048 MB still gets quality 0 and a far
    // clip of 350, one more megabyte gets quality 2 and 500.
    for (const Case c : {Case{2048, 0, 350}, Case{2049, 2, 500}}) {
        headless::HostOptions o = gameplay();
        Session s(o);
        // Mode and memory are set once the session exists, so the scene has to be loaded again
        // below to take them up. Modes count from 1 here: mode 5 is modes[4].
        GameConstant::ModeNo = 5;
        s.host->engine().device().systemMemoryMB = c.memory;
        s.host->engine().loadSceneNow(scenes::kGameplayScene);
        const scenes::ModeData& snow = s.host->assets().modes[4];
        ASSERT_EQ(s.run("dump render"), headless::kExitOk) << s.output();
        const nlohmann::json r = s.lastDump()["render"];
        EXPECT_EQ(r["quality"], c.quality);
        EXPECT_EQ(r["far_clip"], c.farClip);
        EXPECT_EQ(r["field_of_view"], 60);
        EXPECT_EQ(r["camera"], "RenderCamera");
        EXPECT_EQ(r["skybox"], snow.skybox);
        const engine::Color& g = snow.ambientGround;
        const float ground[] = {g.r, g.g, g.b, g.a};
        // The size is checked first because the loop reads four components, in the order r, g, b,
        // a.
        ASSERT_EQ(r["ambient_ground"].size(), 4u);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(r["ambient_ground"][i].get<float>(), ground[i], 1e-6) << i;
        EXPECT_EQ(r["ambient_sky"].size(), 4u);
        EXPECT_TRUE(s.host->engine().findNamed("snowfallParticles")->activeInHierarchy());
    }
    {
        // Once the level's light is switched on, its sun from level_1.json.
        Session one(gameplay(1));
        ASSERT_EQ(one.run("frames 1\ndump render"), headless::kExitOk) << one.output();
        const engine::Color& c = one.host->assets().levels[0].sunColor;
        const float sun[] = {c.r, c.g, c.b, c.a};
        const nlohmann::json drawn = one.lastDump()["render"]["sun_color"];
        // A null JSON value has size 0, so a sun that was never drawn stops the test here, with
        // the value printed.
        ASSERT_EQ(drawn.size(), 4u) << drawn;
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(drawn[i].get<float>(), sun[i], 1e-6) << i;
    }
    Session menu;  // the earlier sessions are gone
    ASSERT_EQ(menu.run("dump render"), headless::kExitOk);
    // The menu must report null, not values left over from the gameplay sessions above.
    EXPECT_TRUE(menu.lastDump()["render"]["far_clip"].is_null());
    EXPECT_TRUE(menu.lastDump()["render"]["sun_color"].is_null());
}

TEST(RunnerInvokes, ListTheTrainOfLevelThreeAndNothingElsewhere) {
    {
        Session train(gameplay(3));
        // One frame lets the level set up its repeating call. Both sections are dumped together so
        // that they share one moment of the clock.
        ASSERT_EQ(train.run("frames 1\n"
                            "expect invokes.GamePlayScript_Handler.TrainEngine.interval == 10\n"
                            "expect invokes.GamePlayScript_Handler.TrainEngine.pending == 1\n"
                            "dump invokes game_time"),
                  headless::kExitOk)
            << train.output();
        const nlohmann::json d = train.lastDump();
        // With game_time at t, the next call is due at t + 10, a full interval ahead.
        EXPECT_NEAR(d["invokes"]["GamePlayScript_Handler"]["TrainEngine"]["next_at"].get<double>(),
                    d["game_time"].get<double>() + 10.0, 1e-6);
    }
    Session dry(gameplay(4));
    // In another level the handler's name must be missing from the section altogether, not present
    // with an empty list.
    ASSERT_EQ(dry.run("frames 1\nexpect invokes !contains GamePlayScript_Handler"),
              headless::kExitOk)
        << dry.output();
}

TEST(RunnerVehicle, ShowsThePlayersVehicleOnlyInTheGameplayScene) {
    {
        Session s(gameplay());
        // The single changeCamera call has to move the camera mode from 0 to 1. The showroom
        // section is null here, just as the vehicle section is null in the menu below.
        ASSERT_EQ(s.run(std::string(kOnTrack) + "expect vehicle.name == Vehicle0\n"
                                                "expect vehicle.active == true\n"
                                                "expect vehicle.kinematic == false\n"
                                                "expect vehicle.nitro == 100\n"
                                                "expect vehicle.can_control == true\n"
                                                "expect vehicle.camera_mode == 0\n"
                                                "call GamePlayScript_Handler.changeCamera\n"
                                                "expect vehicle.camera_mode == 1\n"
                                                "expect vehicle.autopilot.on == false\n"
                                                "expect showroom == null\n"),
                  headless::kExitOk)
            << s.output();
    }
    Session menu;
    ASSERT_EQ(menu.run("expect vehicle == null\nexpect showroom.shown_id == 0"), headless::kExitOk)
        << menu.output();
}

TEST(RunnerShowroom, FollowsThePivotTurning) {
    Session s;
    s.returningPlayer();
    // The yaw is 0 on arrival and falls below -1 within two seconds although the turn rate is
    // positive, so the pivot turns towards negative yaw.
    ASSERT_EQ(s.run("frames 2\n"
                    "click GarageButton\n"
                    "expect showroom.pivot_yaw == 0\n"
                    "advance 2\n"
                    "expect showroom.pivot_yaw < -1\n"
                    "expect showroom.turn_rate > 0\n"),
              headless::kExitOk)
        << s.output();
}

// ---- the autopilot player ----------------------------------------------------------------

TEST(AutopilotPlayer, PlaysAStraightLevelToItsCompletion) {
    headless::Host host(gameplay(1));
    // Plays the whole level on a bare host, without a script; the host stays alive, so its prefs
    // can be read afterwards.
    const headless::AutopilotResult r = headless::playWithAutopilot(host);
    EXPECT_EQ(r.outcome, headless::AutopilotResult::Outcome::Completed) << headless::describe(r);
    EXPECT_EQ(r.level, 1);
    EXPECT_EQ(r.levelName, "First Jump");
    EXPECT_EQ(r.falls, 0);
    // The drive itself and the 6 s between finish line and completion.
    EXPECT_GT(r.gameSeconds, 15.0);
    // The last number of the key is the level, and the value 1 marks it as passed.
    EXPECT_EQ(host.engine().prefs().getInt("LEVEL_STATUS_0_1"), 1);
    EXPECT_THAT(headless::describe(r), HasSubstr("level 1 First Jump: completed, time "));
}

// The tracks are made to be driven: every shipped level, start to finish,
// with the first vehicle and the last, through the real physics, cleanly:
// no fall, no flip, no getting stuck. Under the sanitizers, whose runs are
// many times slower, the first level of each group of five stands for its
// group.
TEST(AutopilotPlayer, DrivesEveryShippedLevelToItsFinishWithTheFirstAndLastVehicle) {
    // Loaded just for the counts, so levels and vehicles added to the assets are covered without a
    // change here.
    const scenes::Assets assets = scenes::loadAssets(sourceData());
    const int levels = static_cast<int>(assets.levels.size());
    const int lastVehicle = static_cast<int>(assets.vehicles.size()) - 1;
#if defined(__SANITIZE_ADDRESS__)
    // Plays levels 1, 6, 11 and so on.
    const int step = 5;
#else
    const int step = 1;
#endif
    for (int vehicle : {0, lastVehicle})
        for (int level = 1; level <= levels; level += step) {
            headless::HostOptions options = gameplay(level);
            options.selectedVehicle = vehicle;
            // A new host for each run, so no run starts from the prefs or scene of the one before.
            headless::Host host(options);
            const headless::AutopilotResult r = headless::playWithAutopilot(host);
            const std::string what =
                "vehicle " + std::to_string(vehicle) + ", " + headless::describe(r);
            EXPECT_EQ(r.outcome, headless::AutopilotResult::Outcome::Completed) << what;
            EXPECT_EQ(r.falls, 0) << what;
            // gph is a static pointer to the handler of the running scene, so it has to be read
            // while this host is still alive.
            const engine::GameObject* car = GamePlayScript_Handler::gph->currentBus();
            ASSERT_NE(car, nullptr) << what;
            // A car that got stuck and was reset could still finish, so the outcome alone would
            // not reveal it.
            EXPECT_EQ(car->getComponent<kit::ComputerDriver>()->stuckResets(), 0) << what;
            // The completion flow ran: the level is stored as passed.
            EXPECT_EQ(host.engine().prefs().getInt("LEVEL_STATUS_0_" + std::to_string(level)), 1)
                << what;
            // Its dialog is up; after level 3 the rating dialog comes first.
            EXPECT_TRUE(host.engine().findNamed("LevelCompleteCanvas") != nullptr ||
                        (level == 3 && host.engine().findNamed("rate_us_dialoug") != nullptr))
                << what;
        }
}

// Level 2's second jump comes 186 m after its first checkpoint, round a
// bend. A run that is knocked off the road over the jump's gap starts again
// at the checkpoint at a standstill: the autopilot takes up its route from
// there (not from where it fell), builds up the jump's speed and finishes
// without a second fall, losing little more than the stretch it drives again.
TEST(AutopilotPlayer, PicksItsRouteUpAgainAfterARespawnAtACheckpoint) {
    constexpr int kLevel = 2;
    struct Run {
        // A value of -1 means "not yet"; the loop sets each time once, on the first frame that
        // meets its condition.
        double passedCheckpoint = -1, respawned = -1, ended = -1;  // game clock, s
        headless::AutopilotResult result;
    };
    // Drives the level; with `knockOff`, shoves the car off the side of the
    // road as it flies over the second jump's gap.
    auto drive = [](bool knockOff) {
        headless::Host host(gameplay(kLevel));
        const scenes::LevelData& level = host.assets().levels[kLevel - 1];
        const float checkpoint = level.checkpoints.at(0).at.along;
        // The lip is where the ramp of piece 5 ends: the start of the piece along the track plus
        // its ramp length. This relies on track->pieces and trackPieces having the same order.
        const float lip =
            level.track->pieces.at(5).startDistance + level.trackPieces.at(5).rampLength;
        // The frames are stepped by hand here, not through playWithAutopilot, so that the test can
        // move the car between them.
        headless::AutopilotPlayer player(host);
        engine::Engine& e = host.engine();
        Run run;
        bool knocked = false;
        // The limit of 400 s on the game clock ends a run that never finishes; the checks on its
        // outcome then fail.
        while (!player.done() && e.time().time < 400.0) {
            e.frame(1.0 / 60.0);
            // The player takes its turn after each frame, and the car is inspected after that.
            player.afterFrame();
            engine::GameObject* car = GamePlayScript_Handler::gph->currentBus();
            if (!car)
                continue;
            const glm::vec3 p = car->transform.position();
            const float along = scenes::distanceAlong(*level.track, p);
            // Only the first passage counts: when the car comes by again after its fall, the time
            // is already set and stays.
            if (run.passedCheckpoint < 0 && along > checkpoint && along < checkpoint + 30.0f)
                run.passedCheckpoint = e.time().time;
            // With the lip at 200 m, the shove comes between 206 m and 230 m, over the gap. The
            // knocked flag keeps it to one time, as the car has to clear the same jump on its
            // second try.
            if (knockOff && !knocked && along > lip + 6.0f && along < lip + 30.0f) {
                // The shift follows the track's own sideways direction at this point, so it leaves
                // the road whichever way the track is heading.
                const scenes::TrackFrame f = level.track->frameAt(along);
                car->transform.setPosition(p + f.right() * 30.0f);
                knocked = true;
            }
            // The first frame with a FailCount of 1 is taken as the start of the second attempt.
            if (run.respawned < 0 && GamePlayScript_Handler::gph->FailCount == 1)
                run.respawned = e.time().time;
        }
        // Result and time are copied out here because the player and the host end with this
        // lambda.
        run.result = player.result();
        run.ended = e.time().time;
        return run;
    };
    const Run clean = drive(false);
    // The clean run is the yardstick for the other, so there is no point in going on if it fails.
    ASSERT_EQ(clean.result.outcome, headless::AutopilotResult::Outcome::Completed)
        << headless::describe(clean.result);
    // A value still at -1 would lengthen the measured stretch and make the time limit below too
    // generous.
    ASSERT_GT(clean.passedCheckpoint, 0.0);
    const Run fell = drive(true);
    const std::string what = headless::describe(fell.result);
    EXPECT_EQ(fell.result.outcome, headless::AutopilotResult::Outcome::Completed) << what;
    // Exactly one fall: the shove was counted, and the jump was cleared on the second try.
    EXPECT_EQ(fell.result.falls, 1) << what;
    // For example, if the clean run passes the checkpoint at 20 s and ends at 50 s, the other has
    // to end less than 34 s after its respawn.
    ASSERT_GT(fell.respawned, 0.0) << what;
    // From the checkpoint to the finish: the clean run's time, and a few
    // seconds for the run-up from a standstill.
    EXPECT_LT(fell.ended - fell.respawned, clean.ended - clean.passedCheckpoint + 4.0) << what;
}

// On the way, the door opens in time and the crates beside the road break.
TEST(AutopilotPlayer, OpensTheDoorAndBreaksTheCratesOfTheGatehouse) {
    headless::Host host(gameplay(11));
    // The level has to be played out first, since the door and the crates are inspected in the
    // state the run left them in.
    ASSERT_EQ(headless::playWithAutopilot(host).outcome,
              headless::AutopilotResult::Outcome::Completed);
    engine::GameObject& level = *host.engine().findNamed("Level_11", true);
    auto* door = level.find("Door_0")->getComponent<scenes::DoorMotion>();
    ASSERT_NE(door, nullptr);
    // A fraction of 1 is a fully open door.
    EXPECT_FLOAT_EQ(door->openFraction(), 1.0f);
    engine::GameObject* crates = level.find("Breakable_0");
    ASSERT_NE(crates, nullptr);
    // Without this check an empty group would let the loop below pass without testing anything.
    ASSERT_GT(crates->childCount(), 0u);
    // A crate that is no longer kinematic is moved by the physics, which is taken here as the sign
    // that it broke.
    for (engine::GameObject* crate : crates->children())
        EXPECT_FALSE(crate->getComponent<engine::RigidBody>()->isKinematic) << crate->name;
}

TEST(AutopilotPlayer, GivesUpAfterItsTimeAndRefusesOtherScenes) {
    {
        headless::Host host(gameplay(1));
        const headless::AutopilotResult r = headless::playWithAutopilot(host, 5.0);
        EXPECT_EQ(r.outcome, headless::AutopilotResult::Outcome::TimedOut);
        // Time is checked between frames, so the run may overshoot by up to one frame of 1/60 s,
        // ending by about 5.017 s; the 1e-9 allows for rounding.
        EXPECT_NEAR(r.realSeconds, 5.0, 1.0 / 60 + 1e-9);
        EXPECT_THAT(headless::describe(r), HasSubstr("timed out"));
    }
    headless::Host menu(memoryHost());
    // A host outside the gameplay scene has no level to play, so the call has to throw instead of
    // returning a result.
    EXPECT_THROW(headless::playWithAutopilot(menu), headless::HostError);
}

}  // namespace
}  // namespace headlesstest
