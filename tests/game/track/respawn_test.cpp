// Fall zones, checkpoints and the revive.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/epsilon.hpp>

#include "engine/physics/colliders.h"
#include "engine/physics/rigid_body.h"
#include "game/core/game_constant.h"
#include "game/gameplay/gameplay_scene.h"
#include "game/track/check_point_respawn.h"
#include "game/track/get_check_point.h"

namespace gametest {
namespace {

// Drives falls, checkpoint passes and revives in a full gameplay scene, then checks where the
// vehicle stands and when its body is released. SetUp stores only the options; the track is built
// during load(), so a test changes startInLevel before that call. Fall zones and checkpoints are
// kept in creation order, index 0 being the A object. Most tests call caught() and passed()
// directly to control the timing, and the last one reaches the same handlers through the trigger
// volumes.
bool near(const glm::vec3& a, const glm::vec3& b) {
    return glm::all(glm::epsilonEqual(a, b, 1e-4f));
}

// A quaternion and its negative describe the same rotation, hence the absolute value. For unit
// quaternions the dot product is the cosine of half the angle between them, so this limit accepts
// a difference of about half a degree.
bool sameRotation(const glm::quat& a, const glm::quat& b) {
    return std::abs(glm::dot(a, b)) > 1.0f - 1e-5f;
}

class RespawnTest : public GameplayTest {
  protected:
    void SetUp() override {
        GameplayTest::SetUp();
        opt.rigidBodies = true;
        opt.extra = [this](engine::Engine& e) { buildTrack(e); };
    }

    // Start marker inside level 1, two fall zones, two checkpoints.
    void buildTrack(engine::Engine& e) {
        // Zero or less builds no marker. Any other value indexes scene.levels directly, so it must
        // name an existing level.
        if (startInLevel > 0) {
            GameObject& start = e.createObject("StartMarker", scene.levels[startInLevel].get());
            start.tag = "Start";
            start.transform.setLocalPosition({1.0f, 2.0f, 3.0f});
            start.transform.setEulerAngles({0.0f, 30.0f, 0.0f});
        }
        for (const char* name : {"FallZoneA", "FallZoneB"}) {
            // name[8] is the letter that ends the zone's name. Zone A covers x from -200 to 200
            // and zone B from 800 to 1200, both between y -55 and -45.
            GameObject& zone = e.createObject(name);
            // Apart, so one fall is caught once.
            zone.transform.setLocalPosition({name[8] == 'A' ? 0.0f : 1000.0f, -50.0f, 0.0f});
            zone.addComponent<engine::BoxCollider>(glm::vec3(400.0f, 10.0f, 400.0f))
                .setTrigger(true);
            zones.emplace_back(zone.addComponent<CheckPoint_Respawn>());
        }
        for (const char* name : {"CheckA", "CheckB"}) {
            GameObject& cp = e.createObject(name);
            // name[5] is the final letter. The two checkpoints differ from each other and from the
            // start marker in both position and yaw (90, 180 and 30 degrees), so a comparison
            // shows which point a revive used.
            cp.transform.setLocalPosition({name[5] == 'A' ? 100.0f : 200.0f, 5.0f, 0.0f});
            cp.transform.setEulerAngles({0.0f, name[5] == 'A' ? 90.0f : 180.0f, 0.0f});
            cp.addComponent<engine::BoxCollider>(glm::vec3(10.0f)).setTrigger(true);
            checks.emplace_back(cp.addComponent<GetCheckPoint>());
        }
    }

    GameObject& bus() { return *scene.buses[0]; }
    engine::RigidBody& body() { return *bus().getComponent<engine::RigidBody>(); }
    // at() throws on a bad index instead of reading past the end.
    CheckPoint_Respawn& zone(int i) { return *zones.at(static_cast<std::size_t>(i)); }
    GameObject& check(int i) { return checks.at(static_cast<std::size_t>(i))->gameObject(); }
    GameObject& startMarker() { return *eng().findNamed("StartMarker", true); }

    // Zone A catches the vehicle below the track (outside the volume, so
    // the physics step does not report it a second time).
    void fall() {
        // y -20 is 25 units above the top of zone A. The order matters too: the vehicle must be at
        // its fallen place before caught() runs, because a free revive moves it away at once.
        bus().transform.setPosition(kFellTo);
        zone(0).caught(bus());
    }
    static inline const glm::vec3 kFellTo{7.0f, -20.0f, 7.0f};

    int startInLevel = 1;
    std::vector<Ref<CheckPoint_Respawn>> zones;
    std::vector<Ref<GetCheckPoint>> checks;
};

// The static gcp is shared by the zones and ends up naming zone B, while fall() goes through zone
// A. Later tests rely on that difference.
TEST_F(RespawnTest, RespawnPointStartsAtTheStartMarker) {
    load();
    EXPECT_EQ(CheckPoint_Respawn::gcp.get(), zones[1].get()) << "the last to start";
    EXPECT_EQ(zone(0).Respawn_Pos.get(), &startMarker());
    EXPECT_EQ(zone(1).Respawn_Pos.get(), &startMarker());
}

TEST_F(RespawnTest, FirstFallIsFreeAndHangsForATenthOfASecond) {
    load();
    fall();
    EXPECT_EQ(gp().FailCount, 1);
    EXPECT_EQ(GameConstant::respawnCount, 2);
    EXPECT_FALSE(scene.reviveOffer->activeSelf());
    EXPECT_TRUE(near(bus().transform.position(), startMarker().transform.position()));
    EXPECT_TRUE(sameRotation(bus().transform.rotation(), startMarker().transform.rotation()));
    EXPECT_TRUE(body().isKinematic);
    // The samples at 0.05 s and 0.15 s lie on either side of the 0.1 s hang.
    runFor(0.05);
    EXPECT_TRUE(body().isKinematic);
    runFor(0.1);
    EXPECT_FALSE(body().isKinematic);
    // The message carries 1 although the counter already reads 2 after the fall.
    EXPECT_TRUE(logged("respawnCount 1"));
}

// The free first fall is announced for a moment; a fall that asks for a
// video, and the paid revive after it, are not.
TEST_F(RespawnTest, OnlyTheFreeFallShowsItsNoticeAndOnlyForAMoment) {
    load();
    GameObject& notice = eng().createObject("FreeRespawnNotice");
    notice.setActive(false);
    gp().freeRespawnNotice = &notice;
    fall();
    EXPECT_TRUE(notice.activeSelf());
    // Sampled 0.2 s before the notice is due to end and, after the next run of 0.4 s, 0.2 s past
    // it.
    runFor(GamePlayScript_Handler::kFreeRespawnNoticeSeconds - 0.2);
    EXPECT_TRUE(notice.activeSelf());
    runFor(0.4);
    EXPECT_FALSE(notice.activeSelf());

    // The free fall is used up, so this one must open the offer. The assertion stops the test here
    // if it did not, since the button press below depends on it.
    fall();
    ASSERT_TRUE(scene.reviveOffer->activeSelf());
    press("WatchVideo_Revive_Clicked");
    // Raises the reward callback by hand, standing for a video that was watched to its end.
    sdk::services().mediation.raiseRewardedVideoShown();
    runFor(0.5);
    EXPECT_FALSE(notice.activeSelf());
}

TEST_F(RespawnTest, LaterFallsWaitForThePaidRevive) {
    load();
    fall();
    // Longer than the hang, so the body is moving freely again. Otherwise a kinematic body after
    // the second fall would prove nothing.
    runFor(0.2);
    checks[0]->passed(bus());
    // Set by hand so that the fall can be seen to clear it.
    gp().IsGameStarted = true;

    fall();
    EXPECT_EQ(gp().FailCount, 2);
    // Still 2: a fall that waits for the offer does not count as a respawn. The counter goes to 3
    // once the paid revive has happened.
    EXPECT_EQ(GameConstant::respawnCount, 2);
    EXPECT_TRUE(scene.reviveOffer->activeSelf());
    EXPECT_FALSE(gp().IsGameStarted);
    runFor(1.0);
    EXPECT_TRUE(body().isKinematic) << "frozen where it fell until the offer is answered";
    EXPECT_TRUE(near(bus().transform.position(), kFellTo));

    press("WatchVideo_Revive_Clicked");
    sdk::services().mediation.raiseRewardedVideoShown();
    EXPECT_FALSE(scene.reviveOffer->activeSelf());
    EXPECT_TRUE(near(bus().transform.position(), check(0).transform.position()));
    EXPECT_TRUE(sameRotation(bus().transform.rotation(), check(0).transform.rotation()));
    EXPECT_EQ(GameConstant::respawnCount, 3);
    EXPECT_FALSE(gp().IsGameStarted) << "a revive does not restart the run";
    runFor(0.15);
    EXPECT_FALSE(body().isKinematic);

    // Paying once does not make the next fall free, so the offer opens again.
    fall();
    EXPECT_EQ(gp().FailCount, 3);
    EXPECT_TRUE(scene.reviveOffer->activeSelf());
}

TEST_F(RespawnTest, CheckpointsMoveEveryActiveRespawnPointEvenBackwards) {
    load();
    // Switched off before the first pass, so neither checkpoint may reach this zone.
    zone(1).gameObject().setActive(false);
    checks[0]->passed(bus());
    checks[1]->passed(bus());
    EXPECT_EQ(zone(0).Respawn_Pos.get(), &check(1));
    EXPECT_EQ(zone(1).Respawn_Pos.get(), &startMarker()) << "an inactive zone keeps its point";
    // Going back from B to A is accepted: the point follows the last checkpoint passed, with no
    // notion of progress along the track.
    checks[0]->passed(bus());
    EXPECT_EQ(zone(0).Respawn_Pos.get(), &check(0));

    GameObject& other = eng().createObject("Crate");
    checks[1]->passed(other);
    EXPECT_EQ(zone(0).Respawn_Pos.get(), &check(0)) << "only the player moves it";
}

TEST_F(RespawnTest, OnlyThePlayerIsCaught) {
    load();
    GameObject& crate = eng().createObject("Crate");
    // Without a body the crate could not show a wrongly applied freeze.
    crate.addComponent<engine::RigidBody>();
    zone(0).caught(crate);
    EXPECT_EQ(gp().FailCount, 0);
    EXPECT_FALSE(crate.getComponent<engine::RigidBody>()->isKinematic);
}

// The section is moved by 50 and turned by 90 degrees, so the child's local offset of 10 along x
// points along z in the world, and its yaw is 135 degrees instead of the local 45. Copying local
// values would miss on both counts.
TEST_F(RespawnTest, ReviveUsesTheWorldPlacementOfANestedCheckpoint) {
    load();
    GameObject& parent = eng().createObject("MovedSection");
    parent.transform.setLocalPosition({50.0f, 0.0f, 0.0f});
    parent.transform.setEulerAngles({0.0f, 90.0f, 0.0f});
    GameObject& nested = eng().createObject("NestedCheck", &parent);
    nested.transform.setLocalPosition({10.0f, 0.0f, 0.0f});
    nested.transform.setLocalRotation(glm::quat(glm::radians(glm::vec3(0.0f, 45.0f, 0.0f))));
    nested.addComponent<GetCheckPoint>().passed(bus());

    fall();
    EXPECT_TRUE(near(bus().transform.position(), nested.transform.position()));
    EXPECT_FALSE(near(bus().transform.position(), nested.transform.localPosition()));
    EXPECT_TRUE(sameRotation(bus().transform.rotation(), nested.transform.rotation()));
}

TEST_F(RespawnTest, ReviveShowsTheLastNitroPickUpAgain) {
    load();
    GameObject& pickup = eng().createObject("Nos");
    pickup.setActive(false);
    gp().latestNos = &pickup;
    fall();
    EXPECT_TRUE(pickup.activeSelf());
}

TEST_F(RespawnTest, DecliningTheReviveFailsAndLeavesTheVehicleFrozen) {
    load();
    fall();
    runFor(0.2);
    fall();
    press("WatchVideoSkiped");
    EXPECT_FALSE(scene.reviveOffer->activeSelf());
    EXPECT_TRUE(scene.fail->activeSelf());
    // Ten times the length of the normal hang, so a release that was merely delayed would show.
    runFor(1.0);
    EXPECT_TRUE(body().isKinematic);
}

TEST_F(RespawnTest, PaidReviveThroughAnotherZoneFindsTheVehicle) {
    load();
    fall();
    runFor(0.2);
    fall();  // caught by zone A; gcp is zone B
    ASSERT_EQ(CheckPoint_Respawn::gcp.get(), zones[1].get());
    // Zone B has caught nothing, yet the paid revive runs through it. It therefore has to find the
    // vehicle by itself, and the checks after the reward confirm that it did.
    ASSERT_EQ(zone(1).caughtVehicle(), nullptr);
    press("WatchVideo_Revive_Clicked");
    sdk::services().mediation.raiseRewardedVideoShown();
    EXPECT_EQ(zone(1).caughtVehicle(), &bus());
    EXPECT_TRUE(near(bus().transform.position(), startMarker().transform.position()));
    runFor(0.15);
    EXPECT_FALSE(body().isKinematic);
}

TEST_F(RespawnTest, LevelWithoutAStartMarkerRespawnsAtItsSpawnPoint) {
    // Must precede load(), which builds the marker under level 2 while level 1 is played.
    startInLevel = 2;  // the marker sits in a level that is not played
    setLevel(1);
    load();
    EXPECT_EQ(zone(0).Respawn_Pos.get(), scene.spawns[1].get());
    EXPECT_TRUE(logged("no active object tagged \"Start\""));
    fall();
    EXPECT_TRUE(near(bus().transform.position(), scene.spawns[1]->transform.position()));
}

TEST_F(RespawnTest, TriggerVolumesCatchTheVehicleAndMoveTheRespawnPoint) {
    load();
    runFor(7.1);  // the intro has placed the vehicle on level 1's spawn point
    bus().transform.setPosition(check(1).transform.position());
    // Long enough for a physics step to report the overlap; nothing here calls passed() directly.
    runFor(0.1);
    EXPECT_EQ(zone(0).Respawn_Pos.get(), &check(1));

    // The centre of zone A. The revive lifts the vehicle to y 5, clear of the volume, so the fall
    // is counted once.
    bus().transform.setPosition({0.0f, -50.0f, 0.0f});
    runFor(0.1);
    EXPECT_EQ(gp().FailCount, 1);
    EXPECT_EQ(zone(0).caughtVehicle(), &bus());
    EXPECT_TRUE(near(bus().transform.position(), check(1).transform.position()));
}

}  // namespace
}  // namespace gametest
