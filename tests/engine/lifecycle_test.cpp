/*
 * Drives the engine through activation changes, frames, scene loads and teardown, and checks which
 * callbacks behaviours receive and in what order. Probe components write entries such as "a:awake"
 * into a Journal owned by the test, which is often cleared after the setup so that the expected
 * list holds only what the step under test caused. Activation changes are reported at once,
 * whereas destroy() and loadScene() take effect at the end of eng.frame(). Later tests add
 * behaviours that alter the hierarchy in the middle of a pass, or that override chosen callbacks,
 * to pin down whom a running pass reaches.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "probe.h"

namespace enginetest {
namespace {

using engine::Engine;
using engine::GameObject;
using ::testing::ElementsAre;

class LifecycleTest : public ::testing::Test {
  protected:
    Journal journal;  // outlives the engine, whose teardown still reports
    Engine eng;
};

TEST_F(LifecycleTest, SceneLoadWakesEveryActiveObjectBeforeAnyFirstFrame) {
    eng.setScene(0, [this](Engine& e) {
        auto& a = e.createObject("a");
        a.addComponent<Probe>(journal, "a");
        auto& hidden = e.createObject("hidden");
        // Switched off before its Probe is added, so the component has no moment in which it could
        // wake.
        hidden.setActive(false);
        hidden.addComponent<Probe>(journal, "hidden");
        auto& b = e.createObject("b");
        b.addComponent<Probe>(journal, "b");
    });
    eng.loadSceneNow(0);
    // No start entry yet: waking belongs to the load, and the first frame callbacks wait for the
    // next eng.frame().
    EXPECT_THAT(journal, ElementsAre("a:awake", "a:enable", "b:awake", "b:enable"));
    journal.clear();
    eng.frame(kFrame);
    EXPECT_THAT(journal, ElementsAre("a:start", "b:start"));
}

TEST_F(LifecycleTest, InactiveObjectWakesOnFirstActivationOnly) {
    GameObject& o = eng.createObject("o");
    o.setActive(false);
    auto& p = o.addComponent<Probe>(journal, "o");
    // Adding a component to an inactive object calls nothing on it.
    EXPECT_TRUE(journal.empty());
    o.setActive(true);
    o.setActive(false);
    o.setActive(true);
    // The second activation brings only an enable; awake is not repeated.
    EXPECT_THAT(journal, ElementsAre("o:awake", "o:enable", "o:disable", "o:enable"));
    eng.frame(kFrame);
    EXPECT_EQ(p.updates, 1);
}

TEST_F(LifecycleTest, ParentDeactivationReachesDescendantsButNotInactiveOnes) {
    GameObject& root = eng.createObject("root");
    GameObject& child = eng.createObject("child", &root);
    GameObject& off = eng.createObject("off", &root);
    // Off before its Probe is added, so that Probe never wakes and has nothing to be told when
    // root goes off.
    off.setActive(false);
    child.addComponent<Probe>(journal, "child");
    off.addComponent<Probe>(journal, "off");
    journal.clear();
    root.setActive(false);
    EXPECT_THAT(journal, ElementsAre("child:disable"));
    // Deactivating root changes whether child counts as active, but leaves child's own switch on,
    // so it can come back with its parent.
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_TRUE(child.activeSelf());
}

TEST_F(LifecycleTest, DisabledBehaviourGetsNoFrameCallbacks) {
    GameObject& o = eng.createObject("o");
    auto& p = o.addComponent<Probe>(journal, "o");
    eng.frame(kFrame);
    p.setEnabled(false);
    eng.frame(kFrame);
    p.setEnabled(true);
    eng.frame(kFrame);
    // Frames one and three are counted; the frame spent disabled is not. Enabling again does not
    // repeat the start either.
    EXPECT_EQ(p.updates, 2);
    EXPECT_THAT(journal, ElementsAre("o:awake", "o:enable", "o:start", "o:disable", "o:enable"));
}

TEST_F(LifecycleTest, DestroyIsDeferredToTheEndOfTheFrameAndEmptiesRefs) {
    GameObject& parent = eng.createObject("parent");
    GameObject& child = eng.createObject("child", &parent);
    auto& p = child.addComponent<Probe>(journal, "child");
    engine::Ref<Probe> ref(&p);
    engine::Ref<GameObject> childRef(&child);
    journal.clear();
    // Only the child carries a Probe, so the entries below show that destroying the parent takes
    // its descendants along.
    eng.destroy(parent);
    EXPECT_TRUE(ref) << "still alive until the frame ends";
    EXPECT_TRUE(journal.empty());
    eng.frame(kFrame);
    EXPECT_THAT(journal, ElementsAre("child:disable", "child:destroy"));
    EXPECT_FALSE(ref);
    EXPECT_FALSE(childRef);
    EXPECT_EQ(eng.findNamed("child", true), nullptr);
}

TEST_F(LifecycleTest, FindByTagSeesOnlyActiveObjects) {
    GameObject& a = eng.createObject("a");
    a.tag = "Start";
    GameObject& b = eng.createObject("b");
    b.tag = "Start";
    a.setActive(false);
    // The older a also has the tag but is inactive, so the search goes on to b.
    EXPECT_EQ(eng.findWithTag("Start"), &b);
    EXPECT_EQ(eng.findAllWithTag("Start").size(), 1u);
    EXPECT_EQ(eng.findWithTag("start"), nullptr) << "tags compare exactly";
}

TEST_F(LifecycleTest, FindByTypeSkipsInactiveObjects) {
    GameObject& a = eng.createObject("a");
    a.addComponent<Probe>(journal, "a");
    GameObject& b = eng.createObject("b");
    auto& pb = b.addComponent<Probe>(journal, "b");
    a.setActive(false);
    EXPECT_EQ(eng.findObjectOfType<Probe>(), &pb);
    EXPECT_EQ(eng.findObjectsOfType<Probe>().size(), 1u);
    // This lookup goes by the name of the behaviour's class, not of its object, and passes over
    // the inactive a as well.
    EXPECT_EQ(eng.findBehaviourNamed("Probe"), &pb);
}

// A search kept between frames reads the scene again after any change to
// its structure, and never answers for another engine.
TEST(KeptSearch, FollowsEveryChangeToTheStructure) {
    struct Case {
        const char* change;
        std::function<void(Engine&, GameObject& held)> apply;
        // Active cameras expected after the change; every case starts with one.
        std::size_t found;
    };
    const std::vector<Case> cases = {
        {"nothing", [](Engine&, GameObject&) {}, 1},
        {"another added",
         [](Engine& e, GameObject&) { e.createObject("more").addComponent<engine::Camera>(); }, 2},
        {"added to the holder",
         [](Engine&, GameObject& held) { held.addComponent<engine::Camera>(); }, 2},
        {"holder hidden", [](Engine&, GameObject& held) { held.setActive(false); }, 0},
        {"holder destroyed", [](Engine& e, GameObject& held) { e.destroy(held); }, 0},
        {"moved under a hidden parent",
         [](Engine& e, GameObject& held) {
             // The held object stays switched on itself; the inactive parent alone is enough to
             // take its camera out of the search.
             GameObject& hidden = e.createObject("hidden");
             hidden.setActive(false);
             e.setParent(held, &hidden);
         },
         0},
    };
    for (const Case& c : cases) {
        Engine e;
        GameObject& held = e.createObject("held");
        held.addComponent<engine::Camera>();
        e.createObject("plain");
        // New for each case and read once before the change, so that an answer kept from that
        // first read would show up as a wrong count.
        engine::ActiveComponents<engine::Camera> kept;
        ASSERT_EQ(kept.of(e).size(), 1u) << c.change;
        c.apply(e, held);
        // No frame runs between the change and this read, so a holder passed to destroy() has to
        // drop out of the search at once, not when the frame ends.
        EXPECT_EQ(kept.of(e).size(), c.found) << c.change;
        EXPECT_EQ(kept.of(e), e.findObjectsOfType<engine::Camera>()) << c.change;
    }
    engine::ActiveComponents<engine::Camera> kept;
    // Stays alive while the second engine is read, and holds a camera, so an answer carried over
    // from it would not be empty.
    Engine first;
    first.createObject("a").addComponent<engine::Camera>();
    ASSERT_EQ(kept.of(first).size(), 1u);
    Engine second;
    EXPECT_TRUE(kept.of(second).empty()) << "a second engine is read on its own";
}

// ---- scenes ----------------------------------------------------------------

class SceneTest : public LifecycleTest {
  protected:
    // Loading scene 0 here creates the first keeper. Whenever a test loads scene 0 again, the
    // builder finds the keeper set and destroys the new copy instead. The journal is cleared last,
    // so tests start after the wake entries of this load.
    void SetUp() override {
        eng.setScene(0, [this](Engine& e) {
            auto& keep = e.createObject("keeper");
            auto& p = keep.addComponent<Probe>(journal, "keeper");
            // A later copy of the keeper removes itself, as singletons do.
            if (!keeper) {
                keeper = &p;
                // Without this the next load would tear the keeper down with the rest of scene 0.
                e.keepAcrossLoads(keep);
            } else {
                e.destroy(keep);
            }
            e.createObject("scene0-thing").addComponent<Probe>(journal, "thing0");
        });
        eng.setScene(1, [this](Engine& e) {
            e.createObject("scene1-thing").addComponent<Probe>(journal, "thing1");
        });
        eng.loadSceneNow(0);
        journal.clear();
    }
    // A Ref turns empty when its target is destroyed, so a test can ask it whether the first
    // keeper survived a load.
    engine::Ref<Probe> keeper;
};

TEST_F(SceneTest, LoadKeepsPersistentObjectsAndTearsDownTheRest) {
    eng.loadScene(1);
    EXPECT_EQ(eng.activeSceneIndex(), 0) << "a load takes effect at the end of the frame";
    eng.frame(kFrame);
    EXPECT_EQ(eng.activeSceneIndex(), 1);
    EXPECT_TRUE(keeper);
    EXPECT_NE(eng.findNamed("keeper"), nullptr);
    EXPECT_EQ(eng.findNamed("scene0-thing", true), nullptr);
    // Shows the order inside one frame: waiting behaviours start first, then the old scene is torn
    // down, then the new one wakes. thing1 has no start entry because the load came after the
    // starts of this frame.
    EXPECT_THAT(journal, ElementsAre("keeper:start", "thing0:start", "thing0:disable",
                                     "thing0:destroy", "thing1:awake", "thing1:enable"));
}

TEST_F(SceneTest, ReloadDropsTheDuplicateKeeper) {
    Probe* first = keeper.get();
    // Leaves scene 0 and comes back, so that its builder runs a second time while the first keeper
    // is still alive.
    eng.loadScene(1);
    eng.frame(kFrame);
    eng.loadScene(0);
    eng.frame(kFrame);
    // The copy is destroyed from within the builder, during a load at the end of the frame; this
    // further frame gives the deferred destroy a frame end to take effect in.
    eng.frame(kFrame);
    EXPECT_EQ(keeper.get(), first);
    int keepers = 0;
    for (GameObject* o : eng.objects())
        if (o->name == "keeper")
            ++keepers;
    EXPECT_EQ(keepers, 1);
}

TEST_F(SceneTest, UnknownBuildIndexIsReportedAndIgnored) {
    // The logger is shared with other tests, so it is emptied first; the message found below then
    // belongs to this load.
    engine::logger().clear();
    eng.loadScene(7);
    eng.frame(kFrame);
    EXPECT_EQ(eng.activeSceneIndex(), 0);
    EXPECT_TRUE(engine::logger().contains("Scene 7 is not in the build"));
}

TEST(EngineTeardown, DestroyingTheEngineRunsDestroyHandlersOfEveryObject) {
    // Declared outside the block because the Probes still write to it while the engine is being
    // destroyed.
    Journal journal;
    {
        Engine eng;
        auto& keep = eng.createObject("keep");
        keep.addComponent<Probe>(journal, "keep");
        eng.keepAcrossLoads(keep);
        eng.createObject("plain").addComponent<Probe>(journal, "plain");
        journal.clear();
    }
    // Teardown covers objects kept across loads too. The order between the objects is deliberately
    // left open.
    EXPECT_THAT(journal, ::testing::UnorderedElementsAre("keep:disable", "keep:destroy",
                                                         "plain:disable", "plain:destroy"));
}

// A behaviour switched on and off goes through the same wake rule as an
// object that is activated: told once per change, never while its object is
// inactive, and woken with its current switch.
TEST_F(LifecycleTest, SwitchingABehaviourFollowsTheWakeRule) {
    GameObject& o = eng.createObject("o");
    auto& p = o.addComponent<Probe>(journal, "p");
    p.setEnabled(false);
    // Already off, so this adds no second disable entry.
    p.setEnabled(false);
    p.setEnabled(true);
    o.setActive(false);
    // With the object inactive, neither this nor the next call is reported. The switch ends up on,
    // so activating the object gives the last enable.
    p.setEnabled(false);
    p.setEnabled(true);
    o.setActive(true);
    EXPECT_THAT(journal, ElementsAre("p:awake", "p:enable", "p:disable", "p:enable", "p:disable",
                                     "p:enable"));

    journal.clear();
    GameObject& sleeper = eng.createObject("sleeper");
    sleeper.setActive(false);
    auto& q = sleeper.addComponent<Probe>(journal, "q");
    // Switched off before the object has ever been active. Waking and enabling are still reported
    // just once each, in that order.
    q.setEnabled(false);
    sleeper.setActive(true);
    q.setEnabled(true);
    EXPECT_THAT(journal, ElementsAre("q:awake", "q:enable"));
}

// The façades reach Engine::current(): a second engine made and destroyed
// while the first lives hands it back, whichever goes first.
TEST(EngineCurrent, DestroyingAnEngineHandsCurrentToTheOneBefore) {
    auto first = std::make_unique<Engine>();
    EXPECT_EQ(&Engine::current(), first.get());
    {
        // The newest engine becomes the current one, and leaving the block returns that place to
        // first.
        Engine second;
        EXPECT_EQ(&Engine::current(), &second);
    }
    ASSERT_TRUE(Engine::hasCurrent());
    EXPECT_EQ(&Engine::current(), first.get());

    auto third = std::make_unique<Engine>();
    // Here the older engine goes first: third stays current, and when it goes in turn there must
    // be no return to the destroyed first.
    first.reset();
    EXPECT_EQ(&Engine::current(), third.get());
    third.reset();
    EXPECT_FALSE(Engine::hasCurrent());
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// Children made after an unrelated object: freeing the parent first must not
// leave the walk reading it through the child.
TEST(EngineDestroy, ChildCreatedAfterASurvivorGoesWithItsParent) {
    Journal journal;
    engine::Engine eng;
    engine::GameObject& parent = eng.createObject("parent");
    // Sits between the parent and the late child in creation order, so a walk in that order meets
    // the parent well before its child.
    eng.createObject("survivor");
    engine::GameObject& late = eng.createObject("late child", &parent);
    late.addComponent<Probe>(journal, "late");
    eng.destroy(parent);
    eng.frame(kFrame);
    EXPECT_EQ(eng.findNamed("late child", true), nullptr);
    EXPECT_NE(eng.findNamed("survivor"), nullptr);
    EXPECT_THAT(journal, ::testing::ElementsAre("late:awake", "late:enable", "late:disable",
                                                "late:destroy"));
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// Runs what a test gives it from its first-frame and update callbacks.
class Meddler : public engine::Behaviour {
    STUNT_BEHAVIOUR(Meddler)

    void start() override {
        if (onStart)
            onStart();
    }
    void update() override {
        if (onUpdate)
            onUpdate();
    }
    // Both functions may stay empty and are looked up at each call, so a test can install one
    // between frames and have it run from the next frame on.
    std::function<void()> onStart;
    std::function<void()> onUpdate;
};

// The declaration comes from STUNT_BEHAVIOUR, so the class needs a definition even though there is
// nothing to describe.
inline void Meddler::describe(engine::ClassBuilder<Meddler>&) {}

// A behaviour earlier in the walk changes activation or parents during the
// update pass: a later behaviour is updated in that same pass exactly when
// its object is active after the change.
TEST(EngineFramePass, SeesHierarchyChangesMadeEarlierInTheSamePass) {
    // Gathers the references the cases need, so that each change can be written as a small
    // function in the table.
    struct World {
        Engine& eng;
        GameObject& root;
        GameObject& shelf;  // inactive
        GameObject& held;   // the probe's object, under root
    };
    struct Case {
        const char* name;
        std::function<void(World&)> before;  // between the frames
        std::function<void(World&)> during;  // in the earlier behaviour's update
        int updates;                         // the probe's, in that frame
    };
    const Case cases[] = {
        {"parent switched off", nullptr, [](World& w) { w.root.setActive(false); }, 0},
        {"moved under an inactive object", nullptr,
         [](World& w) { w.eng.setParent(w.held, &w.shelf); }, 0},
        {"parent switched back on", [](World& w) { w.root.setActive(false); },
         [](World& w) { w.root.setActive(true); }, 1},
        {"moved back out from an inactive object",
         [](World& w) { w.eng.setParent(w.held, &w.shelf); },
         [](World& w) { w.eng.setParent(w.held, &w.root); }, 1},
        {"its inactive parent switched on", [](World& w) { w.eng.setParent(w.held, &w.shelf); },
         [](World& w) { w.shelf.setActive(true); }, 1},
        {"parent off and on again", nullptr,
         [](World& w) {
             // The hierarchy ends as it began, so the probe gets its one update: the brief
             // deactivation must neither skip it nor update it twice.
             w.root.setActive(false);
             w.root.setActive(true);
         },
         1},
        {"own object switched off", nullptr, [](World& w) { w.held.setActive(false); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        Engine eng;
        // Created before the probe's object, and updates run in creation order, so its change is
        // made before the pass reaches the probe.
        auto& meddler = eng.createObject("meddler").addComponent<Meddler>();
        GameObject& root = eng.createObject("root");
        GameObject& shelf = eng.createObject("shelf");
        shelf.setActive(false);
        GameObject& held = eng.createObject("held", &root);
        auto& probe = held.addComponent<Probe>(journal, "p");
        World w{eng, root, shelf, held};
        // A frame without any change, as onUpdate is still empty. It uses up the probe's first
        // frame and sets its count to the 1 that is subtracted below.
        eng.frame(kFrame);
        ASSERT_EQ(probe.updates, 1);
        if (c.before)
            c.before(w);
        // Installed only now, so the change happens in the update pass of the second frame and
        // nowhere else.
        meddler.onUpdate = [&] { c.during(w); };
        eng.frame(kFrame);
        EXPECT_EQ(probe.updates - 1, c.updates);
        // Ties the expected count to the final state: one update if the object ends up active,
        // none if it does not. After "parent switched off", for example, both sides are false.
        EXPECT_EQ(held.activeInHierarchy(), c.updates == 1);
    }
}

// First frames run in creation order for every behaviour still waiting,
// whatever was destroyed before it, and reach behaviours woken by an earlier
// first frame in the same walk.
TEST(EngineFramePass, StartsEveryWaitingBehaviourOnce) {
    Journal journal;
    Engine eng;
    GameObject& started = eng.createObject("started");
    started.addComponent<Probe>(journal, "started");
    // Gives this one its start now, so it stands at the front of the creation order with nothing
    // left to wait for.
    eng.frame(kFrame);

    auto& spawner = eng.createObject("spawner").addComponent<Meddler>();
    // Adds a behaviour while the walk over the waiting ones is running; being the newest, it has
    // to be picked up at the end of that same walk.
    spawner.onStart = [&] { eng.createObject("spawned").addComponent<Probe>(journal, "spawned"); };
    GameObject& gone = eng.createObject("gone");
    gone.addComponent<Probe>(journal, "gone");
    GameObject& hidden = eng.createObject("hidden");
    hidden.setActive(false);
    auto& late = hidden.addComponent<Probe>(journal, "late");
    eng.createObject("waiting").addComponent<Probe>(journal, "waiting");
    eng.destroy(started);
    // Destroyed before its first frame ever came: it is still disabled and destroyed, but gets no
    // start.
    eng.destroy(gone);
    journal.clear();
    eng.frame(kFrame);
    // The spawner is older than "waiting", so "spawned" wakes before waiting starts, yet it starts
    // after it because it was created last. The two destroyed objects report only when the frame
    // ends.
    EXPECT_THAT(journal,
                ElementsAre("spawned:awake", "spawned:enable", "waiting:start", "spawned:start",
                            "started:disable", "started:destroy", "gone:disable", "gone:destroy"));

    journal.clear();
    eng.frame(kFrame);
    // A start is given once; a further frame repeats none of them.
    EXPECT_TRUE(journal.empty());
    hidden.setActive(true);
    eng.frame(kFrame);
    // Created long before but active only now, so its start comes in the first frame after
    // activation, followed by an update in that same frame.
    EXPECT_THAT(journal, ElementsAre("late:awake", "late:enable", "late:start"));
    EXPECT_EQ(late.updates, 1);
}

// Behaviours that note the frame callbacks they override, and classes that
// take theirs from a base.
class Noter : public engine::Behaviour {
  public:
    Noter(Journal& journal, std::string label) : journal_(journal), label_(std::move(label)) {}

  protected:
    void note(const char* what) { journal_.push_back(label_ + ":" + what); }

  private:
    // Held by reference, so the journal must outlive the behaviour. The tests declare it before
    // the engine for that reason.
    Journal& journal_;
    std::string label_;
};

class Updater : public Noter {
    STUNT_BEHAVIOUR(Updater)
    using Noter::Noter;
    void update() override { note("update"); }
};
class Stepper : public Noter {
    STUNT_BEHAVIOUR(Stepper)
    using Noter::Noter;
    void fixedUpdate() override { note("fixed"); }
};
class Follower : public Noter {
    STUNT_BEHAVIOUR(Follower)
    using Noter::Noter;
    void lateUpdate() override { note("late"); }
};
class Busy : public Noter {
    STUNT_BEHAVIOUR(Busy)
    using Noter::Noter;
    void fixedUpdate() override { note("fixed"); }
    void update() override { note("update"); }
    void lateUpdate() override { note("late"); }
};
class InheritedUpdater : public Updater {  // overrides no callback itself
    STUNT_BEHAVIOUR(InheritedUpdater)
    using Updater::Updater;
};
class UpdatingFollower : public Follower {  // adds update to its base's lateUpdate
    STUNT_BEHAVIOUR(UpdatingFollower)
    using Follower::Follower;
    void update() override { note("update"); }
};

inline void Updater::describe(engine::ClassBuilder<Updater>&) {}
inline void Stepper::describe(engine::ClassBuilder<Stepper>&) {}
inline void Follower::describe(engine::ClassBuilder<Follower>&) {}
inline void Busy::describe(engine::ClassBuilder<Busy>&) {}
// Needed although the base class has its own: STUNT_BEHAVIOUR declares one describe() for each
// class that uses it.
inline void InheritedUpdater::describe(engine::ClassBuilder<InheritedUpdater>&) {}
inline void UpdatingFollower::describe(engine::ClassBuilder<UpdatingFollower>&) {}

// Each pass reaches every behaviour whose class overrides its callback, the
// inherited overrides included, in creation order, before and after some of
// them are destroyed and others added.
TEST(EngineFramePass, EachPassReachesTheBehavioursThatOverrideItsCallbackInCreationOrder) {
    Journal journal;
    Engine eng;
    // Frames of exactly this length leave room for one fixed step each, so each fixedUpdate
    // override is expected once per frame.
    const double oneStep = eng.time().fixedDeltaTime;
    eng.createObject("a").addComponent<Updater>(journal, "a");
    GameObject& b = eng.createObject("b");
    b.addComponent<Busy>(journal, "b");
    GameObject& c = eng.createObject("c");
    c.addComponent<InheritedUpdater>(journal, "c");
    eng.createObject("d").addComponent<Stepper>(journal, "d");
    eng.createObject("e").addComponent<Follower>(journal, "e");
    GameObject& f = eng.createObject("f");
    f.addComponent<UpdatingFollower>(journal, "f");
    // A second behaviour on the same object takes part on its own: f2 shows up in the fixed pass,
    // while f is in the update and late passes.
    f.addComponent<Stepper>(journal, "f2");

    // Run apart and cleared from the journal, because a behaviour that starts in a frame misses
    // the fixed steps of that frame.
    eng.frame(oneStep);  // the first frames
    journal.clear();
    eng.frame(oneStep);
    // One pass finishes for all behaviours before the next begins: fixed, update, late. c is
    // reached through the override inherited from Updater, and f appears twice because its own
    // update adds to the lateUpdate of its base.
    EXPECT_THAT(journal, ElementsAre("b:fixed", "d:fixed", "f2:fixed", "a:update", "b:update",
                                     "c:update", "f:update", "b:late", "e:late", "f:late"));

    eng.destroy(b);
    eng.destroy(c);
    // Completes the two destroys, so b and c are gone before g and h are added.
    eng.frame(oneStep);
    eng.createObject("g").addComponent<Busy>(journal, "g");
    eng.createObject("h").addComponent<InheritedUpdater>(journal, "h");
    journal.clear();
    eng.frame(oneStep);
    // g starts after the fixed steps of its first frame.
    EXPECT_THAT(journal, ElementsAre("d:fixed", "f2:fixed", "a:update", "f:update", "g:update",
                                     "h:update", "e:late", "f:late", "g:late"));
}

// A link answers what getComponent answers: the first such component on the
// object it is asked about, looking again while there is none, after that
// component is destroyed, and for another object.
TEST(ComponentLinkTest, AnswersTheFirstSuchComponentOfTheObjectAskedAbout) {
    Journal journal;
    Engine eng;
    // One link is used for every object below, so whatever it remembers from one answer is put to
    // the test by the next question.
    const engine::ComponentLink<Probe> link;
    GameObject& car = eng.createObject("car");
    car.addComponent<Meddler>();
    // The Meddler does not count as a Probe. This empty answer must not be kept, since the next
    // line adds the component asked for.
    EXPECT_EQ(link.of(car), nullptr);
    Probe& first = car.addComponent<Probe>(journal, "first");
    EXPECT_EQ(link.of(car), &first);
    car.addComponent<Probe>(journal, "second");
    // A later component of the same type does not displace the first one.
    EXPECT_EQ(link.of(car), &first);

    GameObject& other = eng.createObject("other");
    Probe& others = other.addComponent<Probe>(journal, "other's");
    EXPECT_EQ(link.of(other), &others);
    // Going back to car after asking about other must give car's Probe again, not the one answered
    // last.
    EXPECT_EQ(link.of(car), &first);

    eng.destroy(car);
    // The Probe last answered is destroyed at the end of this frame. The link must then neither
    // hand it out nor touch it, but look at the new object.
    eng.frame(kFrame);
    GameObject& next = eng.createObject("next");
    // The new object has no Probe yet, so a leftover answer from car would show here.
    EXPECT_EQ(link.of(next), nullptr);
    Probe& nexts = next.addComponent<Probe>(journal, "next's");
    EXPECT_EQ(link.of(next), &nexts);
}

}  // namespace
}  // namespace enginetest
