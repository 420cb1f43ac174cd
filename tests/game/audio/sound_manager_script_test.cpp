/*
 * Checks how the sound manager shares three audio sources, for music, effects and the jingle,
 * between its play and stop calls. The main fixture loads a scene holding a default manager; the
 * tests then reach it through its static instance, call an operation, run frames where a clip has
 * to advance or end, and read the clip, volume, loop flag and playing state back from the source.
 * Volume settings go through the engine's bindings and sliders and are compared with the stored
 * preferences. A separate fixture leaves out the channels to check what gets logged.
 */
#include "game/audio/sound_manager_script.h"

#include <algorithm>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/ui.h"
#include "game/core/pref_keys.h"
#include "game/game_test.h"

namespace gametest {
namespace {

using engine::AudioSource;
using engine::Slider;

// Both scenes create a manager, so loading scene 1 over scene 0 yields a duplicate beside the
// persistent first one.
class SoundManagerTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        eng().setScene(0, [](engine::Engine& e) { SoundManager_Script::createDefault(e); });
        eng().setScene(1, [](engine::Engine& e) {
            SoundManager_Script::createDefault(e);
            e.createObject("Level");
        });
        eng().loadSceneNow(0);
        frames(1);
    }

    SoundManager_Script& sm() {
        EXPECT_TRUE(SoundManager_Script::_instance);
        return *SoundManager_Script::_instance;
    }
    AudioSource& music() { return *sm().musicSource(); }
    AudioSource& effects() { return *sm().effectsSource(); }
    AudioSource& jingle() { return *sm().jingleSource(); }

    static std::string clipOf(const AudioSource& s) { return s.clip ? s.clip->name : ""; }
};

// Channels are found by child position, so the order of the children matters: music is child 0,
// effects 2 and jingle 3. Child 1 exists without an AudioSource, and removing it would shift the
// two after it.
TEST_F(SoundManagerTest, DefaultObjectHasListenerAndChannelsOnChildrenZeroTwoThree) {
    engine::GameObject& o = sm().gameObject();
    EXPECT_NE(sm().listener(), nullptr);
    ASSERT_EQ(o.childCount(), 4u);
    EXPECT_EQ(sm().musicSource(), o.child(0)->getComponent<AudioSource>());
    EXPECT_EQ(o.child(1)->getComponent<AudioSource>(), nullptr);
    EXPECT_EQ(sm().effectsSource(), o.child(2)->getComponent<AudioSource>());
    EXPECT_EQ(sm().jingleSource(), o.child(3)->getComponent<AudioSource>());
    EXPECT_TRUE(o.persistent());
}

TEST_F(SoundManagerTest, SecondManagerDestroysItselfWhileTheFirstPlaysOn) {
    SoundManager_Script* first = &sm();
    sm().playMusic_Sound(sm().mmSound, 1.0f);
    const double startedAt = music().startedAt();
    // Cleared after the music starts, so the event list checked at the end holds only what the
    // scene load and the frames around it caused.
    eng().audio().clearEvents();
    frames(3);

    eng().loadSceneNow(1);
    EXPECT_EQ(SoundManager_Script::_instance.get(), first);
    frames(1);

    auto objs = eng().objects();
    EXPECT_EQ(std::count_if(objs.begin(), objs.end(),
                            [](engine::GameObject* o) {
                                return o->getComponent<SoundManager_Script>() != nullptr;
                            }),
              1);
    EXPECT_EQ(std::count_if(objs.begin(), objs.end(),
                            [](engine::GameObject* o) { return o->name == "Music"; }),
              1)
        << "the duplicate's children go with it";
    EXPECT_TRUE(music().isPlaying());
    EXPECT_EQ(clipOf(music()), "mmSound");
    // A restarted source would still be playing the same clip; only the start time tells the two
    // apart.
    EXPECT_EQ(music().startedAt(), startedAt) << "the music was not restarted";
    EXPECT_TRUE(eng().audio().events().empty()) << "nothing played or stopped across the load";
}

// One source holds one clip: the click takes the countdown's place on the effects source, while
// the level jingle has its own source and needs its own stop call.
TEST_F(SoundManagerTest, SameChannelCutsOffDifferentChannelPlaysOn) {
    sm().CountDownEffect();
    sm().levelFail_Or_CompleteSound(sm().levelComplete);
    frames(2);
    ASSERT_TRUE(effects().isPlaying());

    sm().buttonClickSound();
    EXPECT_EQ(clipOf(effects()), "buttonClick") << "the countdown is cut off";
    EXPECT_TRUE(effects().isPlaying());
    EXPECT_EQ(clipOf(jingle()), "levelComplete");
    EXPECT_TRUE(jingle().isPlaying()) << "a click does not touch the jingle channel";

    sm().Stop_levelFail_Or_CompleteSound();
    EXPECT_FALSE(jingle().isPlaying());
    EXPECT_TRUE(effects().isPlaying());
}

TEST_F(SoundManagerTest, EachEffectOperationPlaysItsClipOnTheEffectsChannel) {
    struct Case {
        void (SoundManager_Script::*op)();
        const char* clip;
    };
    const Case cases[] = {
        {&SoundManager_Script::buttonClickSound, "buttonClick"},
        {&SoundManager_Script::CountDownEffect, "countdown"},
        {&SoundManager_Script::TransionSound, "transitionSound"},
        {&SoundManager_Script::CoinAddupSound, "coins"},
        {&SoundManager_Script::CarUnlockedSound, "carUnlock"},
        {&SoundManager_Script::CarStartSound, "carStart"},
    };
    sm().playMusic_Sound(sm().gpSound, 0.5f);
    // Each clip in the table differs from the one before, so an operation that did nothing would
    // leave the previous name on the source and fail here.
    for (const Case& c : cases) {
        (sm().*c.op)();
        EXPECT_EQ(clipOf(effects()), c.clip);
        EXPECT_TRUE(effects().isPlaying()) << c.clip;
        EXPECT_EQ(clipOf(music()), "gpSound") << c.clip << " must not touch the music";
    }
    sm().CarSopSound();
    EXPECT_FALSE(effects().isPlaying());
    EXPECT_TRUE(music().isPlaying());
}

TEST_F(SoundManagerTest, CrowdReplacesTheMusicForGoodAndResumeReplaysTheCurrentClip) {
    sm().AudioListinerMusic(0.2f);
    sm().playMusic_Sound(sm().gpSound, 0.5f);
    EXPECT_FLOAT_EQ(music().volume, 0.5f) << "the call's volume wins over the music setting";

    sm().Crowd_Sound(sm().crowd, 0.07f);
    EXPECT_EQ(clipOf(music()), "crowd");
    EXPECT_FLOAT_EQ(music().volume, 0.07f);
    // After these 660 frames the music source has run out, but its clip is still crowd, which is
    // why the resume below replays crowd and not gpSound.
    frames(11 * 60);  // longer than the crowd clip
    EXPECT_FALSE(music().isPlaying());
    EXPECT_EQ(clipOf(music()), "crowd") << "the gameplay music does not come back by itself";

    sm().gp_Sound_Stop();
    sm().gp_Sound_Resume();
    EXPECT_TRUE(music().isPlaying());
    EXPECT_EQ(clipOf(music()), "crowd");
}

TEST_F(SoundManagerTest, OtherGpSoundSetsTheLoopFlagAndNothingElseDoes) {
    sm().otherGP_Sound(sm().crowd, true);
    EXPECT_TRUE(music().loop);
    frames(11 * 60);
    EXPECT_TRUE(music().isPlaying());
    // The flag belongs to the source, not to the clip, so gpSound inherits the loop left by the
    // crowd call until otherGP_Sound is called with false.
    sm().playMusic_Sound(sm().gpSound, 0.5f);
    EXPECT_TRUE(music().loop) << "playMusic_Sound keeps the channel's loop flag";
    sm().otherGP_Sound(sm().crowd, false);
    EXPECT_FALSE(music().loop);
}

// The two volume settings behave alike; only what they drive differs.
struct VolumeCase {
    // Becomes the test's name suffix, so it must stay alphanumeric and unique within the suite.
    const char* name;
    const char* applyOp;   // applies a stored value
    const char* changeOp;  // the slider's notification
    std::string_view key;
    engine::Ref<Slider> SoundManager_Script::*slider;
    std::function<float(SoundManager_Script&)> applied;
};

class SoundManagerVolumeTest : public SoundManagerTest,
                               public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(SoundManagerVolumeTest, OnlyTheSliderStoresTheVolume) {
    const VolumeCase& c = GetParam();
    auto& sliderObj = eng().createObject("Slider");
    Slider& slider = sliderObj.addComponent<Slider>();
    // Set before the notification is attached; done after it, this start value could already be
    // stored as the player's choice and break the hasKey check.
    slider.setValue(1.0f);
    slider.onValueChanged.push_back({{}, "SoundManager_Script", c.changeOp, {}});
    sm().*c.slider = &slider;

    // The notification is attached by now, so a slider move that triggered it would store 0.4. The
    // slider must therefore follow an applied value silently.
    engine::Binding apply{{}, "SoundManager_Script", c.applyOp, 0.4f};
    ASSERT_TRUE(engine::invokeBinding(eng(), apply));
    EXPECT_FLOAT_EQ(c.applied(sm()), 0.4f);
    EXPECT_FLOAT_EQ(slider.value(), 0.4f);
    EXPECT_FALSE(prefs().hasKey(c.key)) << "applying a value stores nothing";

    slider.setValue(0.6f);
    EXPECT_FLOAT_EQ(c.applied(sm()), 0.6f);
    // The fallback of -1 lies outside the values used here, so a missing key cannot pass for a
    // stored volume.
    EXPECT_FLOAT_EQ(prefs().getFloat(c.key, -1.0f), 0.6f);

    slider.setValue(0.25f);
    EXPECT_FLOAT_EQ(prefs().getFloat(c.key, -1.0f), 0.25f) << "the last choice is kept";
    EXPECT_TRUE(engine::logger().lines().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SoundManagerVolumeTest,
    ::testing::Values(VolumeCase{"Overall", "AudioListinerVolume", "changeVolume",
                                 keys::savedVolume, &SoundManager_Script::volumeSilder,
                                 [](SoundManager_Script& s) {
                                     return s.engine().audio().listenerVolume;
                                 }},
                      VolumeCase{"Music", "AudioListinerMusic", "changeMusic_Vol",
                                 keys::savedMusicVolume, &SoundManager_Script::musicSilder,
                                 [](SoundManager_Script& s) { return s.musicSource()->volume; }}),
    [](const ::testing::TestParamInfo<VolumeCase>& info) { return std::string(info.param.name); });

// The overall volume sits on the listener and the music volume on its source: with 0.3 and then
// 0.5 applied, the source still reads 0.3, not a product of 0.15, and effects stay at 1.
TEST_F(SoundManagerTest, MusicVolumeDoesNotChangeTheOverallVolumeAndBackwards) {
    sm().AudioListinerMusic(0.3f);
    EXPECT_FLOAT_EQ(eng().audio().listenerVolume, 1.0f);
    sm().AudioListinerVolume(0.5f);
    EXPECT_FLOAT_EQ(music().volume, 0.3f);
    EXPECT_FLOAT_EQ(effects().volume, 1.0f);
}

TEST_F(SoundManagerTest, SliderNotificationWithoutASliderIsReportedAndStoresNothing) {
    sm().changeVolume();
    sm().changeMusic_Vol();
    EXPECT_TRUE(engine::logger().contains(
        "SoundManager_Script.changeVolume: volumeSilder is not assigned"));
    EXPECT_TRUE(engine::logger().contains(
        "SoundManager_Script.changeMusic_Vol: musicSilder is not assigned"));
    EXPECT_TRUE(prefs().entries().empty());
}

// Derives from GameTest directly, so the default manager of the other fixture is not created
// before the bare one.
class BareSoundManagerTest : public GameTest {};

TEST_F(BareSoundManagerTest, ManagerWithoutChannelsReportsTheMissingChildInsteadOfCrashing) {
    eng().setScene(
        0, [](engine::Engine& e) { e.createObject("Bare").addComponent<SoundManager_Script>(); });
    eng().loadSceneNow(0);
    ASSERT_TRUE(SoundManager_Script::_instance);
    SoundManager_Script::_instance->buttonClickSound();
    SoundManager_Script::_instance->playMusic_Sound(nullptr, 0.5f);
    EXPECT_TRUE(engine::logger().contains(
        "SoundManager_Script on Bare: child 2 (effects) has no AudioSource"));
    EXPECT_TRUE(engine::logger().contains(
        "SoundManager_Script on Bare: child 0 (music) has no AudioSource"));
    EXPECT_TRUE(eng().audio().events().empty());
}

}  // namespace
}  // namespace gametest
