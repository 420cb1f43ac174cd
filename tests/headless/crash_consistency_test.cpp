// Kills the game at random moments of a scripted run that earns coins and
// completes levels, restarts it on the same saved data each time, and checks
// that nothing the game had been told was saved (every frame's writes, once
// the frame ended) is lost. About 30 s of wall time in any build: the kills
// are timed by the clock, not by frames.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "engine/prefs/preferences.h"
#include "harness.h"
#include "headless/runner.h"

namespace headlesstest {
namespace {

constexpr int kLevels = 5;  // the first levels are enough to earn and unlock
// Under the sanitizers each run is many times slower; fewer kills still
// land across the whole of a level.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kKills = 20;
#else
constexpr int kKills = 50;
#endif

// What the game has been told is saved, after a frame.
struct Saved {
    std::int64_t coins = 0;
    std::uint64_t unlocked = 0;  // bit n: LEVEL_STATUS_0_n holds 1
};

Saved readSaved(engine::PreferencesStore& prefs) {
    Saved s;
    s.coins = prefs.getInt("totalCoins_Earned", 0);
    for (int n = 1; n <= kLevels; ++n)
        if (prefs.getInt("LEVEL_STATUS_0_" + std::to_string(n), 0) == 1)
            s.unlocked |= std::uint64_t{1} << n;
    return s;
}

// Plays the first levels over and over: the finish line, the completion
// flow, its coin count (a write every frame) and the next level's unlock.
std::string scenario() {
    std::ostringstream s;
    s << "pref set newDownload int 1\npref set ConsentAccepted int 1\n"
         "pref set rateDialoug_show int 1\n";
    for (int round = 0; round < 8; ++round)
        for (int level = 1; level <= kLevels; ++level)
            s << "pref set Selected_level int " << level
              << "\nscene 2\nadvance 20\nenter Levelcomplete\nadvance 9\n";
    return s.str();
}

// The game in a child process, reporting after every frame.
[[noreturn]] void playAndReport(const std::filesystem::path& dataDir, int report) {
    headless::HostOptions options = memoryHost();
    options.memoryPrefs = false;
    options.dataDir = dataDir.string();
    std::ostringstream quiet;
    options.notices = &quiet;
    int code = 0;
    try {
        headless::Host host(options);
        std::ostringstream out;
        headless::Runner runner(out);
        runner.setAfterFrame([&] {
            engine::PreferencesStore& prefs = host.engine().prefs();
            if (!prefs.saveProblem().empty())
                return;
            const Saved s = readSaved(prefs);
            if (write(report, &s, sizeof s) != sizeof s)
                _exit(4);
        });
        code = runner.runScript(host, scenario()) == headless::kExitOk ? 0 : 3;
    } catch (...) {
        code = 5;
    }
    _exit(code);
}

TEST(CrashConsistency, KillsAtRandomMomentsLoseNothingSaved) {
    TempDir dir;
    std::mt19937 rng(20261224);
    std::uniform_int_distribution<int> delayMs(20, 1200);
    int kills = 0, runs = 0;
    Saved lastSeen;
    while (kills < kKills) {
        ASSERT_LT(++runs, kKills * 2) << "the game kept finishing before the kill";
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            close(pipeEnds[0]);
            playAndReport(dir.path(), pipeEnds[1]);
        }
        close(pipeEnds[1]);
        Saved told;
        bool heard = false;
        const auto readReports = [&](int timeoutMs) {
            pollfd p{pipeEnds[0], POLLIN, 0};
            while (poll(&p, 1, timeoutMs) > 0) {
                Saved s;
                if (read(pipeEnds[0], &s, sizeof s) != sizeof s)
                    return;
                told = s;
                heard = true;
                timeoutMs = 0;
            }
        };
        using Clock = std::chrono::steady_clock;
        auto killAt = Clock::now() + std::chrono::milliseconds(delayMs(rng));
        // Every fifth run is killed just after coins start to come in (a
        // completion's count-up), however slow the build: progress is made
        // and the kill lands among its writes.
        if (runs % 5 == 0) {
            const auto giveUp = Clock::now() + std::chrono::seconds(60);
            while (!(heard && told.coins > lastSeen.coins) && Clock::now() < giveUp)
                readReports(10);
            killAt = Clock::now() + std::chrono::milliseconds(delayMs(rng) / 4);
        }
        while (Clock::now() < killAt) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(killAt - Clock::now());
            readReports(static_cast<int>(std::max<long>(1, left.count())));
        }
        kill(child, SIGKILL);
        readReports(0);  // reports already in the pipe came before the kill
        readReports(50);
        close(pipeEnds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            ++kills;
        else
            ASSERT_EQ(WEXITSTATUS(status), 0) << "the scripted run failed on its own";

        auto opened = engine::openSqlitePreferences((dir.path() / "prefs.sqlite3").string());
        EXPECT_EQ(opened.notice, "") << "kill " << kills << " damaged the saved data";
        const Saved stored = readSaved(*opened.store);
        if (heard) {
            EXPECT_GE(stored.coins, told.coins) << "kill " << kills << " lost coins";
            EXPECT_EQ(stored.unlocked & told.unlocked, told.unlocked)
                << "kill " << kills << " lost an unlocked level";
        }
        // Nothing saved in an earlier run is lost either.
        EXPECT_GE(stored.coins, lastSeen.coins);
        EXPECT_EQ(stored.unlocked & lastSeen.unlocked, lastSeen.unlocked);
        lastSeen = stored;
    }
    // The runs made progress: coins were earned and levels unlocked.
    EXPECT_GT(lastSeen.coins, 0);
    EXPECT_NE(lastSeen.unlocked, 0u);
}

}  // namespace
}  // namespace headlesstest
