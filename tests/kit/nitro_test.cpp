// The kit's own nitro step (the game installs its own; this is the default).

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "kit_fixture.h"

namespace kittest {
namespace {

using kit::VehicleController;

// Calls the nitro step directly instead of running frames. Speed, boost and reserve are therefore
// exactly what a test sets, changed by nothing but the step itself.
class NitroTest : public KitTest {
  protected:
    // Each call adds another car to the scene, so a loop that calls it per case starts with a
    // fresh reserve and no sound sources.
    VehicleController& vehicle() {
        auto& o = eng.createObject("car");
        auto& v = o.addComponent<VehicleController>();
        v.nitroClip = std::make_shared<const engine::AudioClip>(engine::AudioClip{"nos", 1.0f});
        v.blowOffClips = {
            std::make_shared<const engine::AudioClip>(engine::AudioClip{"blow1", 0.5f}),
            std::make_shared<const engine::AudioClip>(engine::AudioClip{"blow2", 0.5f})};
        return v;
    }
    static constexpr float kDt = 0.02f;
};

// The thresholds are strict: boost of exactly 1.5, speed of exactly 10 or a reserve of exactly 5
// does not burn, while 1.51, 10.1 and 5.1 together do. Speed is signed, so reversing at -30 fails
// too.
TEST_F(NitroTest, BurnsOnlyWithBoostSpeedAndReserveAllAboveTheirThresholds) {
    struct Case {
        float boost, speed, reserve;
        bool burns;
    } cases[] = {
        {2.5f, 50.0f, 50.0f, true},   {1.51f, 10.1f, 5.1f, true}, {1.5f, 50.0f, 50.0f, false},
        {2.5f, 10.0f, 50.0f, false},  {2.5f, 50.0f, 5.0f, false}, {1.0f, 50.0f, 50.0f, false},
        {2.5f, -30.0f, 50.0f, false},  // reversing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.boost << " " << c.speed << " " << c.reserve);
        VehicleController& v = vehicle();
        v.boostInput = c.boost;
        v.speed = c.speed;
        v.nitroReserve = c.reserve;
        // A non-zero start tells the two outcomes apart: a burn sets it to 0, a step without one
        // moves it on to 3.02.
        v.timeSinceLastBurn = 3.0f;
        kit::defaultNitroStep(v, kDt);
        // The sources must exist after a step that burns nothing as well, since both branches
        // below dereference nitroSound.
        ASSERT_TRUE(v.nitroSound && v.blowOffSound);
        if (c.burns) {
            EXPECT_FLOAT_EQ(v.nitroReserve, c.reserve - v.nitroConsumption * kDt);
            EXPECT_EQ(v.timeSinceLastBurn, 0.0f);
            EXPECT_TRUE(v.nitroSound->isPlaying());
        } else {
            EXPECT_FLOAT_EQ(v.nitroReserve, c.reserve);
            EXPECT_FLOAT_EQ(v.timeSinceLastBurn, 3.0f + kDt);
            EXPECT_FALSE(v.nitroSound->isPlaying());
        }
    }
}

TEST_F(NitroTest, SoundSourcesAreMadeOnFirstUseUnderTheirNames) {
    VehicleController& v = vehicle();
    EXPECT_FALSE(v.nitroSound);
    kit::defaultNitroStep(v, kDt);
    engine::GameObject* nos = v.gameObject().find("NOS Sound AudioSource");
    engine::GameObject* blow = v.gameObject().find("NOS Blow");
    ASSERT_TRUE(nos && blow);
    EXPECT_EQ(v.nitroSound.get(), nos->getComponent<engine::AudioSource>());
    EXPECT_EQ(v.blowOffSound.get(), blow->getComponent<engine::AudioSource>());
    EXPECT_TRUE(v.nitroSound->loop);
    EXPECT_EQ(v.nitroSound->clip, v.nitroClip);
    kit::defaultNitroStep(v, kDt);
    EXPECT_EQ(v.gameObject().childCount(), 2u) << "made once";
}

TEST_F(NitroTest, TheEndOfABurnStopsTheHissAndPlaysOneBlowOff) {
    VehicleController& v = vehicle();
    v.speed = 60.0f;
    v.boostInput = 2.5f;
    // Ten steps are 0.2 s of burning. The events are cleared afterwards so that only sounds from
    // the end of the burn are counted.
    for (int i = 0; i < 10; ++i)
        kit::defaultNitroStep(v, kDt);
    eng.audio().clearEvents();
    v.boostInput = 1.0f;
    kit::defaultNitroStep(v, kDt);
    // A second step without boost: the blow-off belongs to the change from burning to not burning
    // and must not play again here.
    kit::defaultNitroStep(v, kDt);
    EXPECT_FALSE(v.nitroSound->isPlaying());
    ASSERT_TRUE(v.blowOffSound->isPlaying());
    // Either of the two clips is accepted, so the test does not depend on which one is picked.
    const std::string clip = v.blowOffSound->clip->name;
    EXPECT_TRUE(clip == "blow1" || clip == "blow2") << clip;
    int blowOffs = 0;
    for (const engine::AudioEvent& e : eng.audio().events())
        blowOffs += e.source == "NOS Blow" && e.action == "play";
    EXPECT_EQ(blowOffs, 1);
}

TEST_F(NitroTest, RefillsAtTwoThirdsOfTheBurnRateOnlyAfterTenSecondsOfRest) {
    VehicleController& v = vehicle();
    // Above the burn threshold and well below 100, so a refill that starts too early would show.
    v.nitroReserve = 40.0f;
    v.timeSinceLastBurn = 0.0f;
    for (int i = 0; i < 500; ++i)  // 10 s
        kit::defaultNitroStep(v, kDt);
    EXPECT_FLOAT_EQ(v.nitroReserve, 40.0f) << "still resting";
    for (int i = 0; i < 150; ++i)  // 3 s more
        kit::defaultNitroStep(v, kDt);
    // 150 steps of 0.02 s refill for 3 s at nitroConsumption / 1.5 per second. The tolerance
    // leaves room for the refill to start a step early or late, as the rest time is a sum of
    // rounded floats.
    EXPECT_NEAR(v.nitroReserve, 40.0f + v.nitroConsumption / 1.5f * 3.0f, 0.5f);
    for (int i = 0; i < 1000; ++i)
        kit::defaultNitroStep(v, kDt);
    EXPECT_FLOAT_EQ(v.nitroReserve, 100.0f) << "never above full";
}

}  // namespace
}  // namespace kittest
