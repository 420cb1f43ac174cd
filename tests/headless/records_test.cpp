// Records through the real game: the outcome notification, best times and
// the ghost across restarts of the process, and the ghost never touching the
// track.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/physics/colliders.h"
#include "game/gameplay/game_play_script_handler.h"
#include "game/records/ghost.h"
#include "game/records/level_outcome.h"
#include "game/records/records.h"
#include "game/records/run_records.h"
#include "harness.h"

namespace headlesstest {
namespace {

headless::HostOptions level2(const TempDir* data = nullptr) {
    headless::HostOptions o = memoryHost();
    o.startScene = scenes::kGameplayScene;
    o.selectedLevel = 2;
    if (data) {
        o.memoryPrefs = false;
        o.dataDir = data->path().string();
    }
    return o;
}

// Skips the cut-scene, starts the engine, waits `seconds` and crosses the
// finish line; the completion follows 6 s of real time later.
std::string finishAfter(double seconds) {
    return "frames 1\nclick skipbutton\nadvance 2.1\nclick engineButton\nadvance " +
           std::to_string(seconds) + "\nenter Levelcomplete\nadvance 6.2\n";
}

RunRecords& recordsOf(headless::Host& host) {
    RunRecords* r = host.engine().findObjectOfType<RunRecords>();
    if (!r)
        throw std::runtime_error("no RunRecords in the gameplay scene");
    return *r;
}

TEST(LevelOutcome, IsRaisedOnceWithTheDrivingTimeAndFalls) {
    Session s(level2());
    std::vector<records::LevelOutcome> seen;
    auto sub = records::levelOutcomes().subscribe(
        [&](const records::LevelOutcome& o) { seen.push_back(o); });
    ASSERT_EQ(s.run(finishAfter(3.0) +
                    // Later requests meet the outcome latch: no second outcome.
                    "call GamePlayScript_Handler.level_fail_dailoug\n"
                    "call GamePlayScript_Handler.level_complete_dailoug\n"),
              headless::kExitOk)
        << s.output();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].level, 2);
    EXPECT_TRUE(seen[0].completed);
    // From the engine start to the finish line, not to the dialog.
    EXPECT_NEAR(seen[0].drivingSeconds, 3.0, 1.5 / 60);
    EXPECT_EQ(seen[0].falls, 0);
}

TEST(LevelOutcome, AFailureIsRaisedWithTheFallsOfTheRun) {
    Session s(level2());
    std::vector<records::LevelOutcome> seen;
    auto sub = records::levelOutcomes().subscribe(
        [&](const records::LevelOutcome& o) { seen.push_back(o); });
    ASSERT_EQ(s.run("frames 1\nclick skipbutton\nadvance 2.1\nclick engineButton\nadvance 1\n"),
              headless::kExitOk);
    GamePlayScript_Handler::gph->FailCount = 2;
    ASSERT_EQ(s.run("call GamePlayScript_Handler.SkipButton_Time\nframes 2\n"), headless::kExitOk)
        << s.output();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].completed);
    EXPECT_EQ(seen[0].falls, 2);
    EXPECT_NEAR(seen[0].drivingSeconds, 1.0, 2.5 / 60);
    // A failed run sets no record.
    EXPECT_FALSE(records::BestTimes(s.host->engine().prefs()).best(2).has_value());
}

// Each run is a process of its own over one data folder: the best time and
// the ghost change only after a faster run.
TEST(Records, OnlyAFasterRunReplacesTheBestTimeAndTheGhostAcrossRestarts) {
    TempDir data;
    struct Run {
        double seconds;
        bool newBest;
        double best;
    };
    const Run runs[] = {{5.0, true, 5.0}, {3.0, true, 3.0}, {4.0, false, 3.0}};
    for (const Run& run : runs) {
        Session s(level2(&data));
        ASSERT_EQ(s.run(finishAfter(run.seconds)), headless::kExitOk) << s.output();
        RunRecords& rec = recordsOf(*s.host);
        ASSERT_TRUE(rec.lastResult()) << run.seconds;
        EXPECT_EQ(rec.lastResult()->newBest, run.newBest) << run.seconds;
        EXPECT_EQ(rec.ghostSaved(), run.newBest) << run.seconds;
        const auto best = records::BestTimes(s.host->engine().prefs()).best(2);
        ASSERT_TRUE(best);
        EXPECT_NEAR(*best, run.best, 1.5 / 60) << run.seconds;
        // The ghost on disk is the best run's: 50 samples a second.
        std::string error;
        const auto ghost = records::ghostStore().load(2, &error);
        ASSERT_TRUE(ghost) << error;
        EXPECT_NEAR(static_cast<double>(ghost->samples.size()), run.best * 50, 3.0) << run.seconds;
        EXPECT_NEAR(ghost->drivingSeconds, *best, 1e-4);
        if (run.newBest) {
            // What was recorded is what reads back, sample for sample.
            ASSERT_EQ(ghost->samples.size(), rec.recording().size());
            for (std::size_t i = 0; i < ghost->samples.size(); ++i)
                ASSERT_LE(glm::length(ghost->samples[i].position - rec.recording()[i].position),
                          records::kGhostPositionStep)
                    << "sample " << i;
        }
    }
    // The completion dialog of the slower run says so.
    Session last(level2(&data));
    ASSERT_EQ(last.run(finishAfter(3.5) + "dump texts\n"), headless::kExitOk);
    const nlohmann::json texts = last.lastDump()["texts"];
    EXPECT_THAT(texts["RecordTimeText"].get<std::string>(), ::testing::StartsWith("Time 0:03.5"));
    EXPECT_THAT(texts["RecordTimeText"].get<std::string>(), ::testing::HasSubstr("Best 0:03.0"));
}

// A ghost parked on the spawn point and then inside the finish volume: the
// player's car at rest and the level behave as if it were not there.
TEST(Records, TheGhostNeverCollidesAndNeverTriggersAVolume) {
    auto drive = [](bool withGhost) {
        Session s(level2());
        if (withGhost) {
            records::GhostRun run;
            run.level = 2;
            for (int i = 0; i < 400; ++i) {
                records::GhostSample sample;
                sample.position =
                    i < 200 ? glm::vec3(0.0f, 0.9f, 0.5f) : glm::vec3(0.0f, 2.0f, 440.0f);
                run.samples.push_back(sample);
            }
            run.drivingSeconds = 8.0f;
            std::string error;
            EXPECT_TRUE(records::ghostStore().save(run, &error)) << error;
        }
        EXPECT_EQ(s.run("frames 1\nclick skipbutton\nadvance 2.1\nclick engineButton\n"
                        "autopilot on\nadvance 2\nautopilot off\nadvance 4\n"
                        "dump vehicle ghost fields\n"),
                  headless::kExitOk)
            << s.output();
        return s.lastDump();
    };
    const nlohmann::json without = drive(false);
    const nlohmann::json with = drive(true);
    ASSERT_TRUE(with["ghost"]["shown"].is_object()) << with["ghost"];
    // Drawn in the vehicle's look, made when it first showed.
    EXPECT_EQ(with["ghost"]["shown"]["meshes"], true);
    EXPECT_EQ(with["ghost"]["shown"]["colliders"], false);
    EXPECT_EQ(with["ghost"]["shown"]["bodies"], false);
    // The ghost sits in the finish volume now…
    EXPECT_NEAR(with["ghost"]["shown"]["position"][2].get<double>(), 440.0, 0.01);
    // …and nothing finished, while the car drove exactly the same.
    const nlohmann::json& gp = with["fields"]["GamePlayScript_Handler"];
    EXPECT_EQ(gp["level_complete_test"], false);
    EXPECT_EQ(gp["level_complete_or_fail_event"], false);
    EXPECT_EQ(with["vehicle"]["position"], without["vehicle"]["position"]);
    EXPECT_EQ(with["vehicle"]["speed"], without["vehicle"]["speed"]);
}

// The ghost drives on the level's clock: still before the engine start, at
// the sample of each physics step after it, held while the game is paused.
TEST(Records, TheGhostKeepsStepWithTheLevelsClock) {
    Session s(level2());
    records::GhostRun run;
    run.level = 2;
    for (int i = 0; i < 1000; ++i) {
        records::GhostSample sample;
        sample.position = {3.0f, 0.7f, 10.0f * static_cast<float>(i) * run.stepSeconds};
        run.samples.push_back(sample);
    }
    run.drivingSeconds = 20.0f;
    ASSERT_TRUE(records::ghostStore().save(run, nullptr));
    auto ghostZ = [&] {
        EXPECT_EQ(s.run("dump ghost\n"), headless::kExitOk);
        return s.lastDump()["ghost"]["shown"]["position"][2].get<double>();
    };
    auto clock = [&] { return s.lastDump()["ghost"]["clock"].get<double>(); };

    ASSERT_EQ(s.run("frames 1\nclick skipbutton\nadvance 2.1\n"), headless::kExitOk);
    EXPECT_NEAR(ghostZ(), 0.0, 1e-3) << "waits at its start before the engine starts";
    ASSERT_EQ(s.run("click engineButton\nadvance 2\n"), headless::kExitOk);
    const double z = ghostZ();
    EXPECT_NEAR(clock(), 2.0, 2.5 / 60);
    EXPECT_NEAR(z, 10.0 * clock(), 1e-3) << "at the sample of the clock";
    // The pause freezes the game a moment after the press.
    ASSERT_EQ(s.run("call GamePlayScript_Handler.pause_game_play\nadvance 3\n"), headless::kExitOk);
    ghostZ();
    const double pausedClock = clock();
    EXPECT_LT(pausedClock, 3.0);
    ASSERT_EQ(s.run("advance 3\n"), headless::kExitOk);
    EXPECT_NEAR(ghostZ(), 10.0 * pausedClock, 1e-3);
    EXPECT_NEAR(clock(), pausedClock, 1e-3) << "held while paused";
}

TEST(Records, TheGhostSettingOffShowsNone) {
    TempDir data;
    {
        Session s(level2(&data));
        ASSERT_EQ(s.run(finishAfter(2.0)), headless::kExitOk);
        s.host->engine().prefs().setInt("cfg_ghost", 0);
    }
    Session s(level2(&data));
    ASSERT_EQ(s.run("frames 1\ndump ghost\n"), headless::kExitOk);
    const nlohmann::json ghost = s.lastDump()["ghost"];
    EXPECT_EQ(ghost["enabled"], false);
    EXPECT_TRUE(ghost["shown"].is_null());
    EXPECT_TRUE(ghost["stored"].is_object()) << "kept, only not shown";
}

}  // namespace
}  // namespace headlesstest
