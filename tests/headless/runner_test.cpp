/*
 * Runs short scripts through the headless scenario runner and checks the exit code, the printed
 * text and the game state they leave behind. A test builds a Session, which brings a host with the
 * game engine and a runner, and hands script text to run(); it then reads output(), lastDump() or
 * the engine itself. Script lines are counted from 1, blank and comment lines included, and
 * messages name the line by that number. Preparations such as addProbe() and addTestCommands()
 * have to come before the run() that uses them. The ad, analytics and mediation fakes are reached
 * through sdk::services(), not through the host, so commands and assertions meet in that shared
 * state.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "game/services/ads_utility.h"
#include "harness.h"
#include "sdk/services.h"

namespace headlesstest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A behaviour of the test's own, for the argument kinds the game's
// foundation classes do not take and for watching the back key.
class Probe : public engine::Behaviour {
    // The macro has to declare describe(), since the class body does not and the definition below
    // needs it.
    STUNT_BEHAVIOUR(Probe)

    void update() override {
        // Notes the frame number at each update that sees the key down, so a key held for two
        // frames would leave two entries.
        if (engine().input().backKeyDown())
            backFrames.push_back(engine().frameCount());
    }
    // Takes a string, the argument kind that needs quoting and escapes in a script.
    void Say(std::string s) { said = std::move(s); }
    // Takes no argument; the count shows that the call ran exactly once.
    void Hit() { ++hits; }

    int hits = 0;
    std::string said;
    // Frame numbers rather than a counter, so a test can check in which frame the key was down as
    // well as how often.
    std::vector<std::uint64_t> backFrames;
};

// The names given here are the ones a script writes after the dot, as in `call Probe.Say "text"`.
// An operation left out of this list could not be expected to be found by `call`.
void Probe::describe(engine::ClassBuilder<Probe>& c) {
    c.op("Say", &Probe::Say);
    c.op("Hit", &Probe::Hit);
    c.field("hits", &Probe::hits);
    c.field("said", &Probe::said);
}

// Call it before the script runs: `call` looks for a live behaviour of the class, and the probe
// must exist in the frames it is to watch. The reference points into the session's engine, so use
// it only while the session lives.
Probe& addProbe(Session& s) {
    return s.host->engine().createObject("probe").addComponent<Probe>();
}

// `timescale X` and `say TEXT`: test-only commands, plugged in the way later
// work adds its own.
void addTestCommands(Session& s) {
    // A command has two halves. The outer lambda reads the arguments and returns the inner one,
    // which does the work when the line's turn comes. Wrong arguments can thus be refused before
    // any line has changed the game.
    s.runner.addCommand("timescale", [](headless::Args& a, const headless::Runner&) {
        // Read here and captured by copy, because the returned lambda runs later and must not
        // depend on the argument reader.
        const float scale = static_cast<float>(a.number("X"));
        return [scale](headless::Runner& r) { r.engine().time().timeScale = scale; };
    });
    // The text goes through the engine's logger instead of straight to the output, so a test can
    // see how the runner prints log lines.
    s.runner.addCommand("say", [](headless::Args& a, const headless::Runner&) {
        const std::string text = a.word("TEXT");
        return [text](headless::Runner&) { engine::logger().debug(text); };
    });
}

// ---- time ------------------------------------------------------------------

struct ClockCase {
    // May hold several lines; a `framerate` line in front changes the frame length for the lines
    // after it.
    const char* script;
    std::uint64_t frames;
    double realSeconds;
    // GoogleTest finds PrintTo by argument-dependent lookup and shows the script when a case
    // fails, instead of the raw bytes of the struct.
    friend void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.script; }
};

// Has no members of its own; it ties the parameter type to the test and to the list of cases.
class TimeCommands : public ::testing::TestWithParam<ClockCase> {};

// Frames are compared exactly, real time with a small tolerance, because adding 1/60 again and
// again does not give an exact decimal.
TEST_P(TimeCommands, RunTheExpectedFrames) {
    Session s;
    ASSERT_EQ(s.run(GetParam().script), headless::kExitOk) << s.output();
    EXPECT_EQ(s.host->engine().frameCount(), GetParam().frames);
    EXPECT_NEAR(s.host->engine().time().realtime, GetParam().realSeconds, 1e-9);
}

// Without a `framerate` line a frame lasts 1/60 s, so `frames 3` takes 0.05 s and `advance 0.5`
// needs 0.5 * 60 = 30 frames. At 30 frames a second, `advance 1` also needs 30 frames, and `frames
// 3` takes 3/30 = 0.1 s. `frames 0` is allowed and leaves the clock alone.
INSTANTIATE_TEST_SUITE_P(Runner, TimeCommands,
                         ::testing::Values(ClockCase{"frames 3", 3, 3.0 / 60},
                                           ClockCase{"frames 0", 0, 0.0},
                                           ClockCase{"advance 0.5", 30, 0.5},
                                           ClockCase{"framerate 30\nadvance 1", 30, 1.0},
                                           ClockCase{"framerate 30\nframes 3", 3, 0.1}));

// At half speed a frame adds 1/120 s of game time, so one game second takes about 120 frames, or 2
// s of real time. The upper bounds allow one frame more, since rounding in the sum may leave the
// 120th frame just short of the mark.
TEST(RunnerTime, AdvanceGameRunsUntilGameTimeHasPassed) {
    Session s;
    addTestCommands(s);
    ASSERT_EQ(s.run("timescale 0.5\nadvance-game 1"), headless::kExitOk) << s.output();
    const engine::Time& t = s.host->engine().time();
    EXPECT_GE(t.time, 1.0 - 1e-6);
    EXPECT_LT(t.time, 1.0 + 0.5 / 60 + 1e-6);  // stops at the first frame past the mark
    EXPECT_NEAR(t.realtime, 2.0, 1.0 / 60 + 1e-9);
}

// 120 frames of 1/60 s at this scale add up to about 0.00002 s of game time, so the mark is out of
// reach and the limit of 2 real seconds ends the wait. This counts as a failed scenario, not as a
// bad script, and the `frames 5` after it must not run.
TEST(RunnerTime, AdvanceGameFailsWhenTheRealTimeLimitRunsOut) {
    Session s;
    addTestCommands(s);
    EXPECT_EQ(s.run("timescale 0.00001\nadvance-game 1 max 2\nframes 5"), headless::kExitFailed);
    EXPECT_THAT(s.output(), HasSubstr("line 2: advance-game 1: only"));
    EXPECT_THAT(s.output(), HasSubstr("in 2 s of real time"));
    EXPECT_THAT(s.output(), Not(HasSubstr("[3]")));
    EXPECT_EQ(s.host->engine().frameCount(), 120u);  // 2 s at 60 fps, nothing after
}

// Without `max` the limit is 600 s of real time, which is 36000 frames at 60 a second. It keeps a
// script from hanging when game time hardly moves.
TEST(RunnerTime, AdvanceGameGivesUpAfterTenMinutesByDefault) {
    Session s;
    addTestCommands(s);
    EXPECT_EQ(s.run("timescale 0.00001\nadvance-game 1"), headless::kExitFailed);
    EXPECT_NEAR(s.host->engine().time().realtime, 600.0, 1.0 / 60 + 1e-6);
}

// ---- scene -----------------------------------------------------------------

TEST(RunnerScene, SceneReloadsAndRunsItsFirstFrame) {
    // The click answers the consent question and starts the services once; the reload then has to
    // find that answer in the saved data.
    Session s;
    ASSERT_EQ(s.run("frames 1\nclick NoButton\nscene 1"), headless::kExitOk) << s.output();
    engine::Engine& e = s.host->engine();
    // One frame from `frames 1` and one run by `scene 1` itself. The count goes on across the
    // reload instead of starting again at 0.
    EXPECT_EQ(e.frameCount(), 2u);
    // The rebuilt gate ran its first frame: answered, so it started the services again.
    int inits = 0;
    // The log also covers the time before the reload, so the total is two: one from the click and
    // one from the rebuilt gate. The comparison yields a bool, which adds 0 or 1.
    for (const auto& c : sdk::services().adLog.calls())
        inits += c.op == "initialize";
    EXPECT_EQ(inits, 2);
}

// The argument is a proper whole number, so the refusal is about the scene list and not about the
// form of the line. It still ends with the bad script code.
TEST(RunnerScene, UnknownBuildIndexIsABadLine) {
    Session s;
    EXPECT_EQ(s.run("frames 1\nscene 7"), headless::kExitBadScript);
    EXPECT_THAT(s.output(), HasSubstr("line 2: scene: build index 7 is not in the build"));
}

// ---- call ------------------------------------------------------------------

TEST(RunnerCall, PassesEachArgumentKind) {
    Session s;
    Probe& probe = addProbe(s);
    ASSERT_EQ(s.run("call MyStoreHandler.setTotalCoins 1200\n"
                    "call SoundManager_Script.AudioListinerVolume 0.4\n"
                    "call SoundManager_Script.AudioListinerMusic 0\n"  // an int fits a float
                    "call ConsentScript.InitilizedSDKs true\n"
                    "call Probe.Say \"a \\\"b\\\" \\\\c # not a comment\"\n"
                    "call Probe.Hit"),
              headless::kExitOk)
        << s.output();
    engine::Engine& e = s.host->engine();
    EXPECT_EQ(e.prefs().getInt("totalCoins_Earned"), 1200);
    EXPECT_FLOAT_EQ(e.audio().listenerVolume, 0.4f);
    // nlohmann::json turns a list of pairs that start with a string into an object, and {true}
    // into an array of one element. The comparison is therefore with the whole record, service
    // name included.
    EXPECT_EQ(sdk::services().adLog.toJson()[0],
              (nlohmann::json{{"service", "mediation"}, {"op", "initialize"}, {"args", {true}}}));
    EXPECT_EQ(probe.said, "a \"b\" \\c # not a comment");
    EXPECT_EQ(probe.hits, 1);
}

struct BadLineCase {
    const char* line;
    const char* message;
    friend void PrintTo(const BadLineCase& c, std::ostream* os) { *os << c.line; }
};

class RunnerBadLines : public ::testing::TestWithParam<BadLineCase> {};

// Each bad line comes second, so the number in the message is checked too.
TEST_P(RunnerBadLines, StopWithExitTwoAndSayWhy) {
    Session s;
    s.returningPlayer();
    // The last `frames 1` is there to show that the runner stops: its echo would begin with [3].
    const std::string script = std::string("frames 1\n") + GetParam().line + "\nframes 1";
    EXPECT_EQ(s.run(script), headless::kExitBadScript);
    EXPECT_THAT(s.output(), HasSubstr(std::string("line 2: ") + GetParam().message));
    EXPECT_THAT(s.output(), Not(HasSubstr("[3]")));
    // Several cases name setTotalCoins or InitilizedSDKs with a wrong argument. The missing keys
    // show that the operation was not run with a converted or default value.
    EXPECT_FALSE(s.host->engine().prefs().hasKey("totalCoins_Earned"));
    EXPECT_FALSE(s.host->engine().prefs().hasKey("ConsentAccepted"));
}

// Some cases also fix the order of the checks. This test adds no Probe, yet the Probe lines
// complain about the string, so the text is read before the class is looked up. `expect prefs.n <
// abc` is refused for its VALUE although no n was set. In the last case {"op": has six characters,
// so the JSON error is at column 7, where the value should start.
INSTANTIATE_TEST_SUITE_P(
    Runner, RunnerBadLines,
    ::testing::Values(
        BadLineCase{"bogus 3", "unknown command 'bogus'"},
        BadLineCase{"frames abc",
                    "frames: expected a whole number of 0 or more for N, found 'abc'"},
        BadLineCase{"frames -1", "frames: expected a whole number of 0 or more for N"},
        BadLineCase{"frames 2 3", "frames: unexpected '3' after the last argument"},
        BadLineCase{"advance", "advance: expected S, found the end of the line"},
        BadLineCase{"advance-game 1 limit 3",
                    "advance-game: expected 'max' for the word before R, found 'limit'"},
        BadLineCase{"framerate 0", "framerate: expected a number greater than 0 for F"},
        BadLineCase{"call MyStoreHandler",
                    "call: expected Class.operation, found 'MyStoreHandler'"},
        BadLineCase{"call Nobody.run", "call: no live behaviour of class Nobody (live classes: "},
        BadLineCase{"call MyStoreHandler.spend 3", "call: MyStoreHandler has no operation spend"},
        BadLineCase{"call MyStoreHandler.setTotalCoins \"5\"",
                    "call: MyStoreHandler.setTotalCoins takes an int, found the string \"5\""},
        BadLineCase{"call MyStoreHandler.setTotalCoins 1.5",
                    "call: MyStoreHandler.setTotalCoins takes an int, found the float 1.5"},
        BadLineCase{"call MyStoreHandler.setTotalCoins",
                    "call: MyStoreHandler.setTotalCoins takes an int, found no argument"},
        BadLineCase{
            "call SoundManager_Script.buttonClickSound 3",
            "call: SoundManager_Script.buttonClickSound takes no argument, found the int 3"},
        BadLineCase{
            "call ConsentScript.InitilizedSDKs 1",
            "call: ConsentScript.InitilizedSDKs takes a bool (true or false), found the int 1"},
        BadLineCase{"call ConsentScript.InitilizedSDKs yes",
                    "call: expected a whole number, a decimal number, true, false or a \"string\" "
                    "for ARG, found 'yes'"},
        BadLineCase{"call Probe.Say \"open", "call: unterminated string"},
        BadLineCase{"call Probe.Say \"a\\n\"", "call: bad escape in a string"},
        BadLineCase{"click Nothing", "click: no object named Nothing"},
        BadLineCase{"click ConsentTitle", "click: ConsentTitle is not a button"},
        BadLineCase{"key home", "key: expected 'back' for the key, found 'home'"},
        BadLineCase{"pref set a long 5",
                    "pref: expected 'int', 'float' or 'string' for the type, found 'long'"},
        BadLineCase{"pref set a int five", "pref: expected a whole number for VALUE, found 'five'"},
        BadLineCase{"pref erase a",
                    "pref: expected 'set' or 'delete' for the action, found 'erase'"},
        BadLineCase{
            "ads rewarded maybe",
            "ads: expected 'available' or 'unavailable' for the availability, found 'maybe'"},
        BadLineCase{"analytics fail sometimes",
                    "analytics: expected 'on' or 'off' for the switch, found 'sometimes'"},
        BadLineCase{"dump nothing", "dump: no dump section 'nothing'"},
        BadLineCase{
            "expect nosuch.x == 1",
            "expect: PATH must start with a dump section, found 'nosuch' (sections: active, "},
        BadLineCase{"expect prefs..n == 1", "expect: PATH 'prefs..n' has an empty part"},
        BadLineCase{
            "expect prefs.n ~ 1",
            "expect: expected ==, !=, <, >, <=, >=, contains or !contains after PATH, found '~'"},
        BadLineCase{"expect prefs.n < abc",
                    "expect: '<' compares numbers; VALUE \"abc\" is not a number"},
        BadLineCase{"expect prefs.n ==",
                    "expect: expected VALUE after the operator, found the end of the line"},
        BadLineCase{"expect prefs.n == 1 2", "expect: unexpected '2' after the last argument"},
        BadLineCase{"expect ads contains {\"op\":",
                    "expect: VALUE is not valid JSON: parse error at line 1, column 7"}));

TEST(RunnerBadLine, IsFoundBeforeAnythingRuns) {
    Session s;
    EXPECT_EQ(s.run("pref set a int 1\nframes 10\nfrobnicate"), headless::kExitBadScript);
    EXPECT_THAT(s.output(), HasSubstr("line 3: unknown command 'frobnicate'"));
    EXPECT_THAT(s.output(), Not(HasSubstr("[1]")));
    EXPECT_EQ(s.host->engine().frameCount(), 0u);
    EXPECT_FALSE(s.host->engine().prefs().hasKey("a"));
}

// ---- click -----------------------------------------------------------------

TEST(RunnerClick, PressesTheButtonsBinding) {
    // The frame has to come first, because the gate shows its dialog in it.
    Session s;
    ASSERT_EQ(s.run("frames 1\nclick NoButton"), headless::kExitOk) << s.output();
    EXPECT_EQ(s.host->engine().prefs().getInt("ConsentAccepted"), 1);
    // The default of 1 makes the check strict: with no key written the result would be 1, so 0
    // proves that the refusal was stored.
    EXPECT_EQ(s.host->engine().prefs().getInt("ConsentGranted", 1), 0);
}

// Whether a button is active depends on the state of the game, so this is found when the line
// runs. It still gives the bad script code, as a wrong name does.
TEST(RunnerClick, RefusesAButtonOfAnInactiveObject) {
    Session s;
    // Before the first frame the gate has not shown its dialog yet.
    EXPECT_EQ(s.run("click YesButton"), headless::kExitBadScript);
    EXPECT_THAT(s.output(), HasSubstr("line 1: click: YesButton is inactive"));
    EXPECT_FALSE(s.host->engine().prefs().hasKey("ConsentAccepted"));
}

TEST(RunnerClick, RefusesAButtonThatIsNotInteractable) {
    Session s;
    // No frame has run yet and the dialog is hidden, so the lookup has to reach inactive objects
    // too.
    engine::GameObject* yes = s.host->engine().findNamed("YesButton", true);
    ASSERT_NE(yes, nullptr);
    yes->getComponent<engine::Button>()->interactable = false;
    // The frame makes the button active, so the interactable flag is the one reason left to refuse
    // the click.
    EXPECT_EQ(s.run("frames 1\nclick YesButton"), headless::kExitBadScript);
    EXPECT_THAT(s.output(), HasSubstr("line 2: click: YesButton is not interactable"));
    EXPECT_FALSE(s.host->engine().prefs().hasKey("ConsentAccepted"));
}

// ---- input, saved data, device, services -----------------------------------

TEST(RunnerKey, BackIsDownInTheFrameItRuns) {
    // `frames 2` runs frames 1 and 2, `key back` runs frame 3 itself, and the last line runs 4 and
    // 5. The single entry 3 shows that the key is up again in frame 4.
    Session s;
    Probe& probe = addProbe(s);
    ASSERT_EQ(s.run("frames 2\nkey back\nframes 2"), headless::kExitOk) << s.output();
    EXPECT_EQ(probe.backFrames, std::vector<std::uint64_t>{3});
    EXPECT_EQ(s.host->engine().frameCount(), 5u);
}

TEST(RunnerPref, SetsAndDeletesTypedValues) {
    Session s;
    engine::PreferencesStore& prefs = s.host->engine().prefs();
    // Written directly, so that `pref delete` has a key to remove that no earlier script line
    // made.
    prefs.setInt("old", 4);
    ASSERT_EQ(s.run("pref set i int -5\n"
                    "pref set f float 0.25\n"
                    "pref set q string \"two words\"\n"
                    "pref set w string bare\n"
                    "pref delete old"),
              headless::kExitOk)
        << s.output();
    EXPECT_EQ(prefs.getInt("i"), -5);
    EXPECT_FLOAT_EQ(prefs.getFloat("f"), 0.25f);
    EXPECT_EQ(prefs.getString("q"), "two words");
    // A string value without spaces may be written without quotes.
    EXPECT_EQ(prefs.getString("w"), "bare");
    EXPECT_FALSE(prefs.hasKey("old"));
}

TEST(RunnerDevice, MemoryAndServiceSwitchesReachTheirTargets) {
    Session s;
    int shown = 0;
    // The callback holds a reference to shown, so the subscription is declared after it and is
    // destroyed first. It stays in a named variable so that it lasts through the run.
    engine::Subscription counting =
        sdk::services().mediation.rewardedVideoShown.subscribe([&] { ++shown; });
    // `rewarded-shown` comes after `rewarded unavailable` and is still counted: the event is
    // raised whatever the availability is.
    ASSERT_EQ(s.run("memory 1024\nads rewarded unavailable\nanalytics fail on\nads rewarded-shown"),
              headless::kExitOk)
        << s.output();
    EXPECT_EQ(s.host->engine().device().systemMemoryMB, 1024);
    EXPECT_FALSE(sdk::services().mediation.rewardedAvailable());
    EXPECT_TRUE(sdk::services().analytics.failing());
    EXPECT_EQ(shown, 1);

    // A second run on the same session goes on from the state the first one left, so these lines
    // undo the switches set above.
    ASSERT_EQ(s.run("ads rewarded available\nanalytics fail off"), headless::kExitOk);
    EXPECT_TRUE(sdk::services().mediation.rewardedAvailable());
    EXPECT_FALSE(sdk::services().analytics.failing());
}

// ---- expect ----------------------------------------------------------------

struct ExpectCase {
    const char* line;
    // 0 when the expectation holds and 1 when it does not. None of these lines is malformed, so
    // the code for a bad script does not occur.
    int exitCode;
    friend void PrintTo(const ExpectCase& c, std::ostream* os) { *os << c.line; }
};

class RunnerExpect : public ::testing::TestWithParam<ExpectCase> {};

// Sets up known data without running a frame: three saved values, one `initialize` record in the
// ad log with the argument false, and one opened address. The line under test comes sixth, and a
// change to the first five also changes what counts such as `prefs.#` must be.
TEST_P(RunnerExpect, ComparesAsDocumented) {
    Session s;
    const std::string script = std::string(
                                   "pref set n int 1\n"
                                   "pref set f float 0.3\n"
                                   "pref set s string \"hello world\"\n"
                                   "call ConsentScript.InitilizedSDKs false\n"
                                   "call ConsentScript.openTermPolicy\n") +
                               GetParam().line;
    EXPECT_EQ(s.run(script), GetParam().exitCode) << s.output();
}

// A bare 1 is a number and "1" a string, so they differ, while 1 and 1.0 are equal. `contains`
// depends on what the path holds: part of a string, a key of an object, or an element of an array.
// An object VALUE matches an element that has at least its members, so op and args suffice without
// service, but "extra" does not match; a string element must match as a whole. `#` gives a size: 3
// keys, or 11 characters for "hello world". A path that leads nowhere fails the expectation and
// does not make the line bad.
INSTANTIATE_TEST_SUITE_P(
    Runner, RunnerExpect,
    ::testing::Values(
        ExpectCase{"expect prefs.n == 1", 0}, ExpectCase{"expect prefs.n == 1.0", 0},
        ExpectCase{"expect prefs.n == 2", 1}, ExpectCase{"expect prefs.n == \"1\"", 1},
        ExpectCase{"expect prefs.n != 2", 0}, ExpectCase{"expect prefs.n != 1", 1},
        ExpectCase{"expect prefs.f == 0.3", 0}, ExpectCase{"expect prefs.f == 0.31", 1},
        ExpectCase{"expect prefs.f < 0.31", 0}, ExpectCase{"expect prefs.f > 0.31", 1},
        ExpectCase{"expect prefs.f >= 0.3", 0}, ExpectCase{"expect prefs.n <= 0", 1},
        ExpectCase{"expect prefs.s < 3", 1},  // not a number
        ExpectCase{"expect prefs.s == \"hello world\"", 0},
        ExpectCase{"expect prefs.s == hello", 1}, ExpectCase{"expect prefs.s contains wor", 0},
        ExpectCase{"expect prefs.s contains xyz", 1}, ExpectCase{"expect prefs.s contains 3", 1},
        ExpectCase{"expect prefs contains n", 0}, ExpectCase{"expect prefs contains zz", 1},
        ExpectCase{"expect prefs !contains zz", 0}, ExpectCase{"expect prefs !contains n", 1},
        ExpectCase{"expect prefs.# == 3", 0}, ExpectCase{"expect prefs.s.# == 11", 0},
        ExpectCase{"expect prefs.missing == 1", 1}, ExpectCase{"expect prefs.n.x == 1", 1},
        ExpectCase{"expect quit == false", 0}, ExpectCase{"expect quit == true", 1},
        ExpectCase{"expect quit == \"false\"", 1}, ExpectCase{"expect ads.0.op == initialize", 0},
        ExpectCase{"expect ads.0.args == [false]", 0},
        ExpectCase{"expect ads.9.op == initialize", 1},
        ExpectCase{"expect ads.first.op == initialize", 1},
        ExpectCase{"expect ads contains {\"op\":\"initialize\",\"args\":[false]}", 0},
        ExpectCase{"expect ads contains {\"op\":\"initialize\",\"args\":[true]}", 1},
        ExpectCase{"expect ads contains {\"op\":\"initialize\",\"extra\":1}", 1},
        ExpectCase{"expect ads !contains {\"op\":\"showBanner\"}", 0},
        ExpectCase{"expect urls contains \"https://www.stuntrun.example/terms-and-conditions/\"",
                   0},
        ExpectCase{"expect urls contains \"https://www.stuntrun.example/\"", 1},
        ExpectCase{"expect scene == 1", 0}, ExpectCase{"expect frame == 0", 0},
        ExpectCase{"expect time_scale == 1", 0}));

// The actual value is printed beside the expected one, so a failed scenario can be understood
// without running it again. The frame count of 0 shows that the line after it did not run.
TEST(RunnerExpectFailure, PrintsExpectedAndActualAndStops) {
    Session s;
    EXPECT_EQ(s.run("pref set n int 1\nexpect prefs.n == 2\nframes 1"), headless::kExitFailed);
    EXPECT_THAT(s.output(), HasSubstr("line 2: expect prefs.n == 2 failed\n"
                                      "  expected: 2\n"
                                      "  actual:   1\n"));
    EXPECT_THAT(s.output(), HasSubstr("scenario failed at line 2"));
    EXPECT_THAT(s.output(), Not(HasSubstr("[3]")));
    EXPECT_EQ(s.host->engine().frameCount(), 0u);
}

// A misspelt key is reported with the keys that do exist at that point of the path, instead of as
// a plain difference.
TEST(RunnerExpectFailure, NamesTheMissingPartOfAPath) {
    Session s;
    EXPECT_EQ(s.run("pref set n int 1\nexpect prefs.m == 1"), headless::kExitFailed);
    EXPECT_THAT(s.output(), HasSubstr("line 2: expect prefs.m == 1: prefs has no 'm' (it has: n)"));
}

// ---- dump and output -------------------------------------------------------

TEST(RunnerDump, HoldsEverySection) {
    // `dump` without names writes all sections. A scenario may address each of them as the first
    // part of a path in `expect`, so a renamed section breaks scripts as well as this test.
    Session s;
    ASSERT_EQ(s.run("frames 1\ndump"), headless::kExitOk) << s.output();
    const nlohmann::json d = s.lastDump();
    for (const char* key : {"scene", "frame", "real_time", "game_time", "time_scale", "prefs",
                            "game_constant", "active", "texts", "interactable", "fields", "ads",
                            "analytics", "log", "audio", "urls", "vibrations", "toasts", "quit"})
        EXPECT_TRUE(d.contains(key)) << key;
    EXPECT_EQ(d["frame"], 1);
    EXPECT_EQ(d["active"]["ConsentDialog"], true);
    EXPECT_EQ(d["active"]["MyStoreHandler"], true);
    EXPECT_EQ(d["interactable"]["NoButton"], true);
    EXPECT_EQ(d["texts"]["ConsentTitle"], "Your privacy");
    EXPECT_EQ(d["fields"]["MyStoreHandler"]["videoReward"], 500);
    EXPECT_EQ(d["fields"]["ConsentScript"]["TermConditionsLink"],
              "https://www.stuntrun.example/terms-and-conditions/");
    EXPECT_EQ(d["game_constant"]["ModeNo"], 1);
    EXPECT_EQ(d["game_constant"]["nosCount"], 1);
    for (const char* key : {"clip", "volume", "loop", "playing"})
        EXPECT_TRUE(d["audio"]["music"].contains(key)) << key;
    EXPECT_EQ(d["audio"]["music"]["loop"], true);
}

TEST(RunnerDump, ShowsTheGamesStateAfterItActs) {
    Session s;
    ASSERT_EQ(s.run("call SoundManager_Script.AudioListinerMusic 0.3\n"
                    "call SoundManager_Script.buttonClickSound\n"
                    "pref set f float 0.3\n"
                    "dump prefs audio"),
              headless::kExitOk)
        << s.output();
    const nlohmann::json d = s.lastDump();
    // Naming sections limits the dump to them, here prefs and audio.
    EXPECT_EQ(d.size(), 2u);
    // Single-precision values print as the decimals they were written as.
    EXPECT_EQ(d["prefs"]["f"].dump(), "0.3");
    // Compared as text, because the rounding is what matters: the single-precision 0.3 widened to
    // double would print as 0.30000001192092896.
    EXPECT_EQ(d["audio"]["music"]["volume"].dump(), "0.3");
    EXPECT_EQ(d["audio"]["effects"]["clip"], "ButtonClick");
    EXPECT_EQ(d["audio"]["effects"]["playing"], true);
    // The whole list is compared, so it also shows that setting the music volume adds no event.
    EXPECT_EQ(d["audio"]["events"],
              (nlohmann::json::parse(
                  R"([{"source":"EffectsSource","action":"play","clip":"ButtonClick"}])")));
}

// The comment and the empty line are not echoed but keep their numbers, so the first command is
// [3], and the summary counts 3 commands out of 5 lines. A trailing comment is left out of the
// echo. The # in `ads.#` belongs to a word and does not start a comment.
TEST(RunnerOutput, EchoesLinesLogLinesAndASummary) {
    Session s;
    s.returningPlayer();
    addTestCommands(s);
    ASSERT_EQ(s.run("# a comment\n\nframes 2   # trailing comment\nsay hello\nexpect ads.# == 0"),
              headless::kExitOk)
        << s.output();
    EXPECT_THAT(s.output(), HasSubstr("[3] frames 2\n[4] say hello\n  log: hello\n[5] expect"));
    EXPECT_THAT(s.output(), HasSubstr("scenario ok: 3 commands"));
    EXPECT_EQ(s.host->engine().frameCount(), 2u);
}

// Covers what goes wrong before a first line can run: a script that cannot be read, then a host
// whose assets folder is empty. Both use the bad script code, so a caller can tell them from a
// failed expectation.
TEST(RunnerFiles, MissingScriptOrBadDataExitTwo) {
    std::ostringstream out;
    headless::RunOptions options;
    options.host = memoryHost();
    EXPECT_EQ(headless::runScenarioFile("no/such/scenario.txt", out, options),
              headless::kExitBadScript);
    EXPECT_THAT(out.str(), HasSubstr("cannot read the scenario no/such/scenario.txt"));

    TempDir empty;
    // The rest of the options stay as they were, so the empty folder is the one difference. The
    // folder object has to live until the run is over.
    options.host.assetsDir = empty.path();
    std::istringstream script("frames 1");
    EXPECT_EQ(headless::runScenario(script, out, options), headless::kExitBadScript);
    EXPECT_THAT(out.str(), HasSubstr("cannot start the game: "));
    EXPECT_THAT(out.str(), HasSubstr("vehicles.json"));
}

// ---- static operations, answers, sliders and the bridge ---------------------------

// `call` reaches the static operations of GameConstant and the service
// façades with any number of arguments, and prints and keeps what an
// operation answers.
TEST(RunnerCall, StaticOperationsRunAndWhatTheyAnswerIsPrinted) {
    // `returned` keeps the answer of the last `call`, and an `expect` between does not disturb it.
    // An operation without an answer sets it to null, so the 0 from the first call cannot be
    // mistaken for the result of SetColorStatus. logLevelStarted is called with three and with two
    // arguments, and in both cases the event name is built from the last two.
    Session s;
    s.returningPlayer();
    ASSERT_EQ(s.run("call GameConstant.GetColorStatus 4 1\n"
                    "expect returned == 0\n"
                    "call GameConstant.SetColorStatus 4 1\n"
                    "expect prefs.COLOR_STATUS_4_1 == 1\n"
                    "expect returned == null\n"
                    "call GameConstant.GetColorStatus 4 1\n"
                    "expect returned == 1\n"
                    "call GameConstant.GetLevelStatus 0 0\n"
                    "expect returned == true\n"
                    "call AdsUtility.MyEscapeURL \"a b+c\"\n"
                    "expect returned == \"a%20b%2Bc\"\n"
                    "call CustomAnalytics.logLevelStarted \"world\" \"stunt\" \"3\"\n"
                    "call CustomAnalytics.logLevelStarted \"stunt\" \"4\"\n"
                    "expect analytics contains level_started_stunt_3\n"
                    "expect analytics contains level_started_stunt_4\n"
                    "pref set totalCoins_Earned int 1234\n"
                    "call MyStoreHandler.getTotalCoins\n"
                    "expect returned == 1234\n"),
              headless::kExitOk)
        << s.output();
    // The answer is printed below the echo of its line in JSON form: numbers bare, strings in
    // quotes.
    EXPECT_THAT(s.output(), HasSubstr("] call GameConstant.GetColorStatus 4 1\n  returned: 0\n"));
    EXPECT_THAT(s.output(), HasSubstr("  returned: \"a%20b%2Bc\"\n"));
    EXPECT_THAT(s.output(), HasSubstr("  returned: 1234\n"));
}

struct BadCallCase {
    // Becomes the last part of the test's name, so it must be unique in the list and made of
    // letters, digits or underscores, as GoogleTest requires.
    const char* name;
    const char* script;
    const char* message;
};

class RunnerBadCall : public ::testing::TestWithParam<BadCallCase> {};

// No frame is run first, so the cases depend on objects that are there once the scene is loaded,
// such as PlayButton.
TEST_P(RunnerBadCall, IsRefusedNamingWhatItTakes) {
    Session s;
    EXPECT_EQ(s.run(GetParam().script), headless::kExitBadScript) << s.output();
    EXPECT_THAT(s.output(), HasSubstr(GetParam().message));
}

// Static operations can take several arguments and list the kinds in brackets, while a behaviour's
// operation takes one at most. The last three cases show that `slide` checks its target in the way
// `click` does: it must exist, be of the right kind and be active.
INSTANTIATE_TEST_SUITE_P(
    Runner, RunnerBadCall,
    ::testing::Values(
        BadCallCase{"TooFewArguments", "call GameConstant.GetColorStatus 4",
                    "GameConstant.GetColorStatus takes (an int, an int), found the int 4"},
        BadCallCase{"WrongKind", "call GameConstant.GetColorStatus 4 \"one\"",
                    "found the int 4, the string \"one\""},
        BadCallCase{"NoSuchOperation", "call GameConstant.Nope",
                    "GameConstant has no operation Nope (operations: GetColorStatus"},
        BadCallCase{"NoSuchClass", "call Nobody.Nope",
                    "static classes: GameConstant, AdsUtility, CustomAnalytics"},
        BadCallCase{"TwoArgumentsToABehaviour", "call Menus_Script_Handler.ModeClick 1 2",
                    "Menus_Script_Handler.ModeClick takes one argument at most"},
        BadCallCase{"NoSlider", "slide Nothing 0.5", "slide: no object named Nothing"},
        BadCallCase{"NotASlider", "slide PlayButton 0.5", "slide: PlayButton is not a slider"},
        BadCallCase{"HiddenSlider", "slide VolumeSlider 0.5", "slide: VolumeSlider is inactive"}),
    [](const auto& info) { return std::string(info.param.name); });

// `slide` moves a slider as a finger does: clamped to its range, and its
// bindings run (the sound manager stores the volumes).
TEST(RunnerSlide, MovesASliderThroughItsBindings) {
    // The settings dialog has to be open first, because `slide` refuses an inactive slider. Moving
    // the music to 0.5 before 7 makes sure that the final 1 comes from the clamping and not from
    // an earlier value. The saved volume is 1 too, so the binding gets the clamped value and not
    // the 7.
    Session s;
    s.returningPlayer();
    ASSERT_EQ(s.run("frames 2\n"
                    "call Menus_Script_Handler.settingsDialoug true\n"
                    "slide VolumeSlider 0.25\n"
                    "expect sliders.VolumeSlider == 0.25\n"
                    "expect prefs.savedVolume == 0.25\n"
                    "slide MusicSlider 0.5\n"
                    "slide MusicSlider 7\n"
                    "expect sliders.MusicSlider == 1\n"
                    "expect prefs.savedMusicVolume == 1\n"),
              headless::kExitOk)
        << s.output();
}

// The dump shows every call to the Android utility class.
TEST(RunnerDump, ShowsTheAndroidBridgeCalls) {
    // With no rewarded video available, asking for one shows a toast instead, and the back key
    // then opens the exit dialog. These are the two calls expected, in that order.
    Session s;
    s.returningPlayer();
    ASSERT_EQ(s.run("pref set ConsentAccepted int 1\n"
                    "frames 2\n"
                    "ads rewarded unavailable\n"
                    "call AdsUtility.showRewardedVideo\n"
                    "key back\n"
                    "expect android.exit_dialog_showing == true\n"
                    "dump android\n"),
              headless::kExitOk)
        << s.output();
    const nlohmann::json calls = s.lastDump()["android"]["calls"];
    ASSERT_EQ(calls.size(), 2u) << calls;
    EXPECT_EQ(calls[0]["method"], "showToast");
    // json::array() states that an array is meant, so the single argument is compared as a list of
    // one and not as a bare string.
    EXPECT_EQ(calls[0]["args"], nlohmann::json::array({AdsUtility::kNoVideoToast}));
    EXPECT_EQ(calls[1]["method"], "showExitDialog");
    EXPECT_EQ(calls[1]["class"], AdsUtility::fullClassName);
}

}  // namespace
}  // namespace headlesstest
