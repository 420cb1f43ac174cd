// Best times, medals and the ghost file, on the real store and real files.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "game/game_test.h"
#include "game/records/ghost.h"
#include "game/records/level_outcome.h"
#include "game/records/records.h"

namespace gametest {
namespace {

using records::Medal;

const records::MedalTargets kTargets{30.0f, 36.0f, 45.0f};

// ---- best times ------------------------------------------------------------------

class BestTimeTest : public GameTest {};

// A run's time replaces the best only when it is strictly faster; a
// restart of the process keeps it.
TEST_F(BestTimeTest, OnlyAFasterRunReplacesTheBestAndItSurvivesARestart) {
    useFileStore();
    struct Run {
        float seconds;
        bool newBest;
        float bestAfter;
    };
    const Run runs[] = {
        {41.5f, true, 41.5f},   // the first finished run
        {44.0f, false, 41.5f},  // slower
        {41.5f, false, 41.5f},  // a tie is no new best
        {38.25f, true, 38.25f},
        {0.0f, false, 38.25f},  // never a usable time
        {-3.0f, false, 38.25f},
        {std::numeric_limits<float>::quiet_NaN(), false, 38.25f},
        {std::numeric_limits<float>::infinity(), false, 38.25f},
    };
    for (const Run& run : runs) {
        records::BestTimes best(prefs());
        const records::RunResult r = best.offer(4, run.seconds, kTargets);
        EXPECT_EQ(r.newBest, run.newBest) << run.seconds;
        EXPECT_FLOAT_EQ(r.best, run.bestAfter) << run.seconds;
        restartProcess();
        ASSERT_EQ(records::BestTimes(prefs()).best(4), run.bestAfter) << "after " << run.seconds;
    }
    // Kept under a key of its own; other levels are untouched.
    EXPECT_FLOAT_EQ(prefs().getFloat("rec_best_time_4"), 38.25f);
    EXPECT_FALSE(records::BestTimes(prefs()).best(3).has_value());
}

// Values the game never writes read as no best time (and a real run then
// replaces them).
TEST_F(BestTimeTest, AStoredValueThatIsNoTimeReadsAsNone) {
    prefs().setString("rec_best_time_1", "fast");
    prefs().setFloat("rec_best_time_2", -1.0f);
    prefs().setFloat("rec_best_time_3", std::numeric_limits<float>::infinity());
    records::BestTimes best(prefs());
    for (int level : {1, 2, 3}) {
        EXPECT_FALSE(best.best(level).has_value()) << level;
        EXPECT_TRUE(best.offer(level, 50.0f, kTargets).newBest) << level;
        EXPECT_EQ(best.best(level), 50.0f) << level;
    }
}

// ---- medals ------------------------------------------------------------------------

TEST(Medals, FollowTheTargetsAtTheirEdges) {
    struct Case {
        float seconds;
        Medal medal;
        std::optional<float> next;
    };
    auto above = [](float t) { return std::nextafter(t, 1e9f); };
    const Case cases[] = {
        {12.0f, Medal::Gold, std::nullopt},
        {30.0f, Medal::Gold, std::nullopt},  // exactly on gold
        {above(30.0f), Medal::Silver, 30.0f},
        {36.0f, Medal::Silver, 30.0f},
        {above(36.0f), Medal::Bronze, 36.0f},
        {45.0f, Medal::Bronze, 36.0f},
        {above(45.0f), Medal::None, 45.0f},
        {600.0f, Medal::None, 45.0f},
        {0.0f, Medal::None, 45.0f},  // no run
    };
    for (const Case& c : cases) {
        const Medal m = records::medalFor(c.seconds, kTargets);
        EXPECT_EQ(m, c.medal) << c.seconds;
        EXPECT_EQ(records::nextMedalTarget(m, kTargets), c.next) << c.seconds;
    }
}

TEST(Medals, TimesShowRoundedDownToHundredths) {
    EXPECT_EQ(records::formatTime(41.359f), "0:41.35");
    EXPECT_EQ(records::formatTime(125.0f), "2:05.00");
    EXPECT_EQ(records::formatTime(0.0f), "0:00.00");
    EXPECT_EQ(records::formatTime(std::numeric_limits<float>::quiet_NaN()), "-:--.--");
}

// ---- the outcome event ---------------------------------------------------------------

TEST(OutcomeEvent, ASubscriptionEndsWithItsOwnerAndMayOutliveTheEvent) {
    records::OutcomeEvent event;
    std::vector<int> seen;
    auto a = event.subscribe([&](const records::LevelOutcome& o) { seen.push_back(o.level); });
    {
        auto b = event.subscribe([&](const records::LevelOutcome& o) { seen.push_back(-o.level); });
        event.raise({3, true, 40.0, 0});
    }
    event.raise({4, false, 12.0, 1});
    EXPECT_EQ(seen, (std::vector<int>{3, -3, 4}));
    EXPECT_EQ(event.subscriberCount(), 1u);
    // Moved, the subscription still ends once.
    auto moved = std::move(a);
    event.raise({5, true, 1.0, 0});
    moved.reset();
    event.raise({6, true, 1.0, 0});
    EXPECT_EQ(seen.back(), 5);

    std::optional<engine::Subscription> late;
    {
        records::OutcomeEvent shortLived;
        late = shortLived.subscribe([](const records::LevelOutcome&) {});
    }
    EXPECT_FALSE(late->active());
    late.reset();  // no harm after the event is gone
}

// A handler that ends its own and a later subscription mid-raise: the later
// one is skipped.
TEST(OutcomeEvent, AHandlerMayEndSubscriptionsWhileItRuns) {
    records::OutcomeEvent event;
    engine::Subscription first, second;
    int secondCalls = 0;
    first = event.subscribe([&](const records::LevelOutcome&) {
        first.reset();
        second.reset();
    });
    second = event.subscribe([&](const records::LevelOutcome&) { ++secondCalls; });
    event.raise({1, true, 1.0, 0});
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(event.subscriberCount(), 0u);
}

// ---- ghost files ----------------------------------------------------------------------

records::GhostRun sampleRun(int samples, int level = 2) {
    records::GhostRun run;
    run.level = level;
    run.vehicle = 3;
    run.stepSeconds = 0.02f;
    run.drivingSeconds = static_cast<float>(samples) * 0.02f;
    for (int i = 0; i < samples; ++i) {
        const float t = static_cast<float>(i) * 0.02f;
        records::GhostSample s;
        s.position = {3.0f * std::sin(t), 0.7f + 0.5f * std::sin(t * 3.0f), 22.0f * t};
        // Turning all the way round, so the rotation's sign flips on the way.
        s.rotation = glm::angleAxis(t * 1.3f, glm::normalize(glm::vec3(0.1f, 1.0f, 0.05f)));
        run.samples.push_back(s);
    }
    return run;
}

class GhostFileTest : public ::testing::Test {
  protected:
    std::filesystem::path dir_ = std::filesystem::temp_directory_path() /
                                 ("stuntrun_ghost_" + std::to_string(::getpid()) + "_" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path file() const { return dir_ / "ghosts" / "level_2.ghost"; }
};

void expectSameSamples(const records::GhostRun& written, const records::GhostRun& read) {
    ASSERT_EQ(read.samples.size(), written.samples.size());
    EXPECT_EQ(read.level, written.level);
    EXPECT_EQ(read.vehicle, written.vehicle);
    EXPECT_FLOAT_EQ(read.stepSeconds, written.stepSeconds);
    EXPECT_FLOAT_EQ(read.drivingSeconds, written.drivingSeconds);
    for (std::size_t i = 0; i < read.samples.size(); ++i) {
        const auto& a = written.samples[i];
        const auto& b = read.samples[i];
        ASSERT_LE(glm::length(a.position - b.position), 0.001f) << "sample " << i;
        // The same turn (either sign of the quaternion), to the format's rounding.
        ASSERT_GE(std::abs(glm::dot(glm::normalize(a.rotation), b.rotation)), 1.0f - 1e-6f)
            << "sample " << i;
    }
}

TEST_F(GhostFileTest, ReadsBackSampleForSample) {
    const records::GhostRun run = sampleRun(3000);
    std::string error;
    ASSERT_TRUE(records::writeGhostFile(file(), run, &error)) << error;
    const auto read = records::readGhostFile(file(), &error);
    ASSERT_TRUE(read) << error;
    expectSameSamples(run, *read);
    // Compressed: well under the 28 bytes a raw sample takes.
    EXPECT_LT(std::filesystem::file_size(file()), run.samples.size() * 12);
    // Played back between samples, the placement lies between them.
    const records::GhostSample mid = records::sampleAt(*read, 0.01 + 100 * 0.02);
    EXPECT_NEAR(mid.position.z, 22.0f * (100.5f * 0.02f), 0.01f);
    EXPECT_EQ(records::sampleAt(*read, -5.0).position, read->samples.front().position);
    EXPECT_EQ(records::sampleAt(*read, 1e6).position, read->samples.back().position);
}

// Whatever a damaged or foreign file holds, it reads as no ghost with a
// reason, never as a wrong one.
TEST_F(GhostFileTest, ADamagedFileIsNoGhost) {
    const std::vector<std::uint8_t> good = records::encodeGhost(sampleRun(200));
    struct Damage {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> apply;
    };
    const Damage damages[] = {
        {"empty", [](auto& b) { b.clear(); }},
        {"cut in the header", [](auto& b) { b.resize(20); }},
        {"cut in the samples", [](auto& b) { b.resize(b.size() - 7); }},
        {"a byte flipped in the samples", [](auto& b) { b[b.size() / 2] ^= 0x40; }},
        {"another magic", [](auto& b) { b[0] = 'X'; }},
        {"a later version", [](auto& b) { b[8] = 9; }},
        {"a huge sample count", [](auto& b) { b[28] = b[29] = b[30] = b[31] = 0xFF; }},
        {"bytes after the end", [](auto& b) { b.push_back(0); }},
        {"a step of zero", [](auto& b) { b[20] = b[21] = b[22] = b[23] = 0; }},
    };
    for (const Damage& d : damages) {
        std::vector<std::uint8_t> bytes = good;
        d.apply(bytes);
        std::string error;
        EXPECT_FALSE(records::decodeGhost(bytes, &error).has_value()) << d.what;
        EXPECT_FALSE(error.empty()) << d.what;
    }
}

// The process is killed in the middle of writing a new ghost: the previous
// ghost is read back whole, and the next write still succeeds.
TEST_F(GhostFileTest, AKillDuringTheWriteLeavesThePreviousGhostWhole) {
    const records::GhostRun previous = sampleRun(1500);
    std::string error;
    ASSERT_TRUE(records::writeGhostFile(file(), previous, &error)) << error;
    const records::GhostRun next = sampleRun(40000);  // several pieces long

    for (std::size_t killAfter : {std::size_t{4096}, std::size_t{3 * 4096}}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            records::writeGhostFile(file(), next, nullptr, [killAfter](std::size_t written) {
                if (written >= killAfter)
                    ::raise(SIGKILL);
            });
            ::_exit(0);  // not reached: the hook kills first
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed mid-write";
        const auto read = records::readGhostFile(file(), &error);
        ASSERT_TRUE(read) << error;
        expectSameSamples(previous, *read);
    }
    ASSERT_TRUE(records::writeGhostFile(file(), next, &error)) << error;
    const auto read = records::readGhostFile(file(), &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->samples.size(), next.samples.size());
    // The killed writes' temporary files are gone with the next write.
    for (const auto& entry : std::filesystem::directory_iterator(file().parent_path()))
        EXPECT_EQ(entry.path(), file());
}

TEST_F(GhostFileTest, TheFolderStoreKeepsOneGhostPerLevel) {
    auto store = records::makeFolderGhostStore(dir_ / "ghosts");
    std::string error;
    EXPECT_FALSE(store->load(2, &error));
    EXPECT_EQ(error, "") << "no ghost yet is no error";
    ASSERT_TRUE(store->save(sampleRun(50, 2), &error)) << error;
    ASSERT_TRUE(store->save(sampleRun(70, 5), &error)) << error;
    EXPECT_EQ(store->load(2, &error)->samples.size(), 50u);
    EXPECT_EQ(store->load(5, &error)->samples.size(), 70u);
    // A file copied over another level's name is not taken for that level.
    std::filesystem::copy_file(dir_ / "ghosts" / "level_5.ghost",
                               dir_ / "ghosts" / "level_7.ghost");
    EXPECT_FALSE(store->load(7, &error));
    EXPECT_NE(error, "");
    store->remove(2);
    EXPECT_FALSE(store->load(2, &error));
    // No temporary file is left behind.
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "ghosts"))
        EXPECT_EQ(entry.path().extension(), ".ghost") << entry.path();
}

}  // namespace
}  // namespace gametest
