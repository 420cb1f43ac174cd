/*
 * Steps an engine by hand and checks when coroutines, named invokes and fixed updates run. No test
 * sleeps: time moves only by the dt passed to frame(), so a due moment can be worked out as a
 * number of frames. Most tests start a coroutine on the fixture's probe, run some frames, then
 * look at the strings it pushed or at how many coroutine frames are alive. The last test builds
 * its own engine with four behaviours to check the order between them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <utility>

#include "engine/engine.h"
#include "engine/log.h"
#include "probe.h"

namespace enginetest {
namespace {

using engine::Engine;
using engine::NextFrame;
using engine::Sequence;
using engine::WaitGame;
using engine::WaitReal;
using ::testing::ElementsAre;

// Counts live coroutine frames: a sequence's locals die with its frame.
struct FrameGuard {
    explicit FrameGuard(int& live) : live_(live) { ++live_; }
    ~FrameGuard() { --live_; }
    int& live_;
};

class SequenceTest : public ::testing::Test {
  protected:
    SequenceTest()
        : owner(eng.createObject("owner")), probe(owner.addComponent<Probe>(journal, "p")) {}

    void runFrames(int n, double dt = 0.02) {
        for (int i = 0; i < n; ++i)
            eng.frame(dt);
    }

    // The order of these members matters. The journal comes before the engine so that it outlives
    // the probe writing to it, and owner and probe refer to objects inside eng, so they are
    // initialised after it.
    Journal journal;
    Engine eng;
    engine::GameObject& owner;
    Probe& probe;
    std::vector<std::string> steps;
};

// The coroutine keeps only a reference to steps, so the caller's vector must live as long as the
// sequence does.
Sequence waitsOnEachClock(std::vector<std::string>& steps) {
    steps.push_back("begin");
    co_await WaitGame{0.1};
    steps.push_back("game");
    co_await WaitReal{0.1};
    steps.push_back("real");
    co_await NextFrame{};
    steps.push_back("frame");
}

TEST_F(SequenceTest, RunsToFirstWaitAtOnceThenFollowsItsClocks) {
    probe.startSequence(waitsOnEachClock(steps));
    EXPECT_EQ(steps, (std::vector<std::string>{"begin"}));
    runFrames(4);  // 0.08 s
    EXPECT_EQ(steps.size(), 1u);
    runFrames(1);  // 0.10 s of game time: exactly due
    EXPECT_EQ(steps.back(), "game");
    // The real wait counts from the frame that issued it. Real time already stands at 0.10 s
    // there, yet the wait takes five more frames of 0.02 s.
    runFrames(4);
    EXPECT_EQ(steps.back(), "game");
    runFrames(1);
    EXPECT_EQ(steps.back(), "real");
    runFrames(1);
    EXPECT_EQ(steps.back(), "frame");
    EXPECT_EQ(probe.runningSequences(), 0u);
}

TEST_F(SequenceTest, GameWaitsFollowTheTimeScaleAndRealWaitsDoNot) {
    std::vector<std::string> game, real;
    // These lambdas take their state as parameters because parameters are kept in the coroutine
    // frame. Captures would stay in the lambda object and dangle if it died before the sequence.
    auto gameWait = [](std::vector<std::string>& out) -> Sequence {
        co_await WaitGame{1.0};
        out.push_back("done");
    };
    auto realWait = [](std::vector<std::string>& out) -> Sequence {
        co_await WaitReal{1.0};
        out.push_back("done");
    };
    eng.time().timeScale = 0.00001f;
    probe.startSequence(gameWait(game));
    probe.startSequence(realWait(real));
    // One second of real time passes, which is just 0.00001 s of game time at this scale.
    runFrames(60, 1.0 / 60);
    EXPECT_EQ(real.size(), 1u);
    EXPECT_TRUE(game.empty());
    eng.time().timeScale = 0.0f;  // must not break anything: game waits just hang
    runFrames(60, 1.0 / 60);
    EXPECT_TRUE(game.empty());
    eng.time().timeScale = 1.0f;
    // 61 frames add about 1.017 s of game time, enough to pass the 1.0 s wait even with rounding.
    runFrames(61, 1.0 / 60);
    EXPECT_EQ(game.size(), 1u);
}

TEST_F(SequenceTest, AWaitNeverEndsInTheFrameThatIssuedIt) {
    int resumed = 0;
    auto zeroWait = [](int& n) -> Sequence {
        // This wait is due the moment it is issued, but it still resumes in the next frame and not
        // inside startSequence.
        co_await WaitGame{0.0};
        ++n;
    };
    probe.startSequence(zeroWait(resumed));
    EXPECT_EQ(resumed, 0);
    runFrames(1);
    EXPECT_EQ(resumed, 1);
}

TEST_F(SequenceTest, DeactivatingTheOwnerDestroysItsSequenceFrames) {
    int live = 0;
    auto held = [](int& l) -> Sequence {
        // Declared before the wait, so it stays alive while the sequence is suspended. Its
        // destructor runs when the frame is destroyed, which makes live a count of suspended runs.
        FrameGuard guard(l);
        co_await WaitGame{100.0};
    };
    probe.startSequence(held(live));
    probe.startSequence(held(live));  // several runs may overlap
    EXPECT_EQ(live, 2);
    owner.setActive(false);
    EXPECT_EQ(live, 0);
    owner.setActive(true);
    runFrames(5);
    EXPECT_EQ(probe.runningSequences(), 0u) << "ended sequences do not come back";
}

TEST_F(SequenceTest, SwitchingTheBehaviourOffKeepsItsSequencesRunning) {
    probe.startSequence(waitsOnEachClock(steps));
    probe.setEnabled(false);
    // The three waits need 5, 5 and 1 frames, so 12 are enough to reach the last step.
    runFrames(12);
    EXPECT_EQ(steps.back(), "frame");
}

TEST_F(SequenceTest, ASequenceMayDeactivateItsOwnObject) {
    int live = 0;
    auto selfStop = [](engine::GameObject& o, int& l, std::vector<std::string>& out) -> Sequence {
        FrameGuard guard(l);
        co_await NextFrame{};
        // This ends the sequence from inside its own body. Its frame may be destroyed only after
        // it suspends again, otherwise guard and the reference out would vanish under the running
        // code.
        o.setActive(false);
        out.push_back("after deactivate");  // the frame is still valid here
        co_await NextFrame{};
        out.push_back("never");
    };
    probe.startSequence(selfStop(owner, live, steps));
    runFrames(3);
    EXPECT_EQ(steps, (std::vector<std::string>{"after deactivate"}));
    EXPECT_EQ(live, 0);
}

TEST_F(SequenceTest, DestroyingTheOwnerEndsItsSequences) {
    int live = 0;
    auto held = [](int& l) -> Sequence {
        FrameGuard guard(l);
        co_await WaitReal{100.0};
    };
    probe.startSequence(held(live));
    eng.destroy(owner);
    // The sequence has to be gone by the end of the next frame. Nothing is asked about the moment
    // right after destroy().
    runFrames(1);
    EXPECT_EQ(live, 0);
}

TEST_F(SequenceTest, StopSequenceEndsOnlyThatRun) {
    std::vector<std::string> a, b;
    auto later = [](std::vector<std::string>& out) -> Sequence {
        co_await WaitGame{0.05};
        out.push_back("done");
    };
    // The id names a single run, so the second run of the same coroutine goes on and finishes
    // within the 0.10 s that follow.
    auto idA = probe.startSequence(later(a));
    probe.startSequence(later(b));
    probe.stopSequence(idA);
    runFrames(5);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(b.size(), 1u);
}

TEST_F(SequenceTest, AnInactiveObjectCannotStartSequences) {
    engine::logger().clear();
    owner.setActive(false);
    // An id of 0 means nothing was started. Since steps stays empty, not even the part before the
    // first wait has run: calling the coroutine only creates it, and startSequence runs it.
    EXPECT_EQ(probe.startSequence(waitsOnEachClock(steps)), 0u);
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(engine::logger().contains("Sequence not started: owner is inactive"));
}

TEST_F(SequenceTest, AnExceptionInASequenceReachesTheFrameCaller) {
    auto throws = []() -> Sequence {
        co_await NextFrame{};
        throw std::runtime_error("broken sequence");
    };
    probe.startSequence(throws());
    EXPECT_THROW(eng.frame(0.02), std::runtime_error);
    // The sequence that threw is removed, so later frames do not resume it.
    EXPECT_EQ(probe.runningSequences(), 0u);
}

// ---- time and fixed steps --------------------------------------------------

TEST_F(SequenceTest, FixedStepsComeFromScaledTime) {
    eng.frame(kFrame);  // start
    // Taken after the first frame, so that a fixed step run there does not count. One second then
    // gives 50 steps, which is 0.02 s each.
    const int before = probe.fixedUpdates;
    runFrames(60, 1.0 / 60);  // one second of game time
    EXPECT_EQ(probe.fixedUpdates - before, 50);
    eng.time().timeScale = 0.00001f;
    const int frozen = probe.fixedUpdates;
    // Ten real seconds at this scale add 0.0001 s of game time, too little to complete another
    // step. Real time still counts all 1 + 60 + 600 frames.
    runFrames(600, 1.0 / 60);
    EXPECT_EQ(probe.fixedUpdates, frozen);
    EXPECT_NEAR(eng.time().realtime, 661.0 / 60, 1e-9);
}

TEST_F(SequenceTest, ALongStallCountsAsAThirdOfASecond) {
    // Only the scaled delta is capped. The unscaled one reports the full 5 s.
    eng.frame(5.0);
    EXPECT_FLOAT_EQ(eng.time().deltaTime, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(eng.time().unscaledDeltaTime, 5.0f);
}

// ---- repeating invokes -----------------------------------------------------

TEST_F(SequenceTest, InvokeRepeatingCallsTheOperationByNameOnGameTime) {
    // The first call is due at 0.1 s and the later ones every 0.2 s, so the count is 2 at 0.30 s.
    probe.invokeRepeating("Ping", 0.1, 0.2);
    runFrames(4);  // 0.08 s
    EXPECT_TRUE(std::count(journal.begin(), journal.end(), "p:Ping") == 0);
    runFrames(1);   // 0.10
    runFrames(10);  // 0.30 → second call
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "p:Ping"), 2);
    EXPECT_TRUE(probe.isInvoking("Ping"));
    probe.cancelInvoke("Ping");
    runFrames(50);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "p:Ping"), 2);
}

TEST_F(SequenceTest, InvokingAnUnknownMethodIsReported) {
    engine::logger().clear();
    // Operations are found by their text name, so a misspelt one still compiles. It is logged
    // instead of thrown, and the invoke does not stay pending.
    probe.invoke("NoSuchThing", 0.0);
    runFrames(1);
    EXPECT_TRUE(engine::logger().contains("Invoke: Probe has no operation NoSuchThing"));
    EXPECT_FALSE(probe.isInvoking("NoSuchThing"));
}

// ---- the order of the sequences and invokes passes ----------------------------

// Notes each call of its operation and each step of its sequences, and runs
// what a test gives it from the operation.
class Caller : public engine::Behaviour {
    STUNT_BEHAVIOUR(Caller)

    Caller(Journal& journal, std::string label) : journal_(journal), label_(std::move(label)) {}

    void Call() {
        journal_.push_back(label_ + ":Call");
        // The exchange empties onCall before the function runs, so a later Call does not repeat it
        // and the function may set a new one. The old function lives in a temporary until it
        // returns.
        if (onCall)
            std::exchange(onCall, nullptr)();
    }
    Sequence stepNextFrame() {
        co_await NextFrame{};
        journal_.push_back(label_ + ":seq");
    }
    std::function<void()> onCall;  // on the next call only

  private:
    Journal& journal_;
    std::string label_;
};

inline void Caller::describe(engine::ClassBuilder<Caller>& c) {
    c.op("Call", &Caller::Call);
}

// Both passes take behaviours in creation order, whatever order they were
// given work in. Work given during the invokes pass to a behaviour the pass
// has not reached yet runs in that pass; to one it has passed (or to itself),
// in the next. A destroyed behaviour's work is gone with it.
TEST(EnginePasses, SequencesAndInvokesRunInCreationOrder) {
    Journal journal;
    Engine eng;
    Caller& a = eng.createObject("a").addComponent<Caller>(journal, "a");
    Caller& b = eng.createObject("b").addComponent<Caller>(journal, "b");
    engine::GameObject& cObject = eng.createObject("c");
    Caller& c = cObject.addComponent<Caller>(journal, "c");
    Caller& d = eng.createObject("d").addComponent<Caller>(journal, "d");
    eng.frame(kFrame);

    // Work is given to d before b on purpose, so the order expected below cannot come from the
    // order of these calls.
    d.startSequence(d.stepNextFrame());
    b.startSequence(b.stepNextFrame());
    d.invoke("Call", 0.0);
    b.invoke("Call", 0.0);
    // Runs while the invokes pass is at b. The pass is already beyond a, so a waits for the next
    // frame, as does b's new call to itself. c is still ahead and runs in this pass, before d.
    b.onCall = [&] {
        a.invoke("Call", 0.0);
        c.invokeRepeating("Call", 0.0, 1.0);
        b.invoke("Call", 0.0);
    };
    journal.clear();
    eng.frame(kFrame);
    EXPECT_THAT(journal, ElementsAre("b:seq", "d:seq", "b:Call", "c:Call", "d:Call"));

    journal.clear();
    eng.frame(kFrame);
    // c is absent because its repeat is due a full second after its first call, and d's single
    // invoke is used up.
    EXPECT_THAT(journal, ElementsAre("a:Call", "b:Call"));

    c.startSequence(c.stepNextFrame());
    a.startSequence(a.stepNextFrame());
    // c still has a suspended sequence and a repeating invoke at this point. Only a's step may
    // appear in the next frame.
    eng.destroy(cObject);
    journal.clear();
    eng.frame(kFrame);
    EXPECT_THAT(journal, ElementsAre("a:seq"));
    eng.frame(1.0);  // c's repeating call was due now
    EXPECT_THAT(journal, ElementsAre("a:seq"));
}

}  // namespace
}  // namespace enginetest
