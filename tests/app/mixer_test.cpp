#include "app/mixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/clip_synth.h"
#include "engine/engine.h"
#include "kit/vehicle_controller.h"

namespace app {
namespace {

ClipSamples constant(std::size_t n, float value) {
    return std::make_shared<const std::vector<float>>(n, value);
}

ClipSamples ramp(std::size_t n) {
    auto v = std::make_shared<std::vector<float>>(n);
    for (std::size_t i = 0; i < n; ++i)
        (*v)[i] = static_cast<float>(i) / static_cast<float>(n);
    return v;
}

std::vector<float> render(MixerCore& core, int frames) {
    std::vector<float> out(static_cast<std::size_t>(frames) * 2, 123.0f);
    core.render(out.data(), frames);
    return out;
}

TEST(MixerCore, MixesVoicesScaledByGainIntoBothChannels) {
    MixerCore core(1000);
    core.start(1, constant(100, 0.5f), 0.4f, 1.0f, false);
    core.start(2, constant(100, 0.25f), 1.0f, 1.0f, false);
    const auto out = render(core, 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_FLOAT_EQ(out[2 * i], 0.5f * 0.4f + 0.25f);
        EXPECT_FLOAT_EQ(out[2 * i + 1], out[2 * i]);
    }
}

TEST(MixerCore, OneShotsEndAndLoopsWrap) {
    MixerCore core(1000);
    core.start(1, ramp(100), 0.4f, 1.0f, false);
    core.start(2, ramp(100), 0.4f, 1.0f, true);
    auto out = render(core, 150);
    EXPECT_FALSE(core.playing(1));
    EXPECT_TRUE(core.playing(2));
    EXPECT_FLOAT_EQ(out[2 * 99], 0.792f);  // both still sound
    EXPECT_FLOAT_EQ(out[2 * 100], 0.0f);   // the loop restarted at 0, the one-shot is done
    EXPECT_FLOAT_EQ(out[2 * 130], 0.12f);
}

TEST(MixerCore, PitchReadsFasterAndOffsetSkipsIn) {
    MixerCore core(1000);
    core.start(1, ramp(100), 1.0f, 2.0f, false);
    auto out = render(core, 60);
    EXPECT_FLOAT_EQ(out[2 * 10], 0.2f);
    EXPECT_FALSE(core.playing(1));  // 100 samples at double speed last 50 frames
    EXPECT_FLOAT_EQ(out[2 * 55], 0.0f);

    core.start(3, ramp(100), 1.0f, 1.0f, true, 0.125);  // 125 samples in: wraps to 25
    out = render(core, 1);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
}

// The bank keeps its clips in 16 bits: each sample within half a step of
// its float, full scale kept, nothing past it; and a voice plays such a clip
// as it would the floats, to within a step times its gain, through a loop's
// wrap, between samples at a pitch and from an offset.
TEST(MixerCore, AClipKeptIn16BitsPlaysAsItsFloatSamples) {
    const std::vector<float> floats = {1.0f, -1.0f, 0.5f, 0.0f, 1.7f, -3.0f, 0.123456f};
    const ClipPcm pcm(floats);
    ASSERT_EQ(pcm.size(), floats.size());
    EXPECT_EQ(pcm.samples[0], 32767);
    EXPECT_EQ(pcm.samples[1], -32767);
    EXPECT_EQ(pcm[4], 1.0f);
    EXPECT_EQ(pcm[5], -1.0f);
    for (std::size_t i : {2u, 3u, 6u})
        EXPECT_NEAR(pcm[i], floats[i], 0.5f * ClipPcm::kStep) << i;

    constexpr int kRate = 1000;
    const std::vector<float> clip = synthesizeClip("NOS_Blow2", 0.3f, kRate);
    struct Case {
        float pitch;
        bool loop;
        double offset;
    };
    for (const Case& c : {Case{1.0f, true, 0.0}, Case{1.37f, true, 0.21}, Case{0.6f, false, 0.1},
                          Case{2.0f, false, 0.0}}) {
        SCOPED_TRACE(std::to_string(c.pitch) + (c.loop ? " loop from " : " once from ") +
                     std::to_string(c.offset));
        MixerCore a(kRate), b(kRate);
        a.start(1, std::make_shared<const std::vector<float>>(clip), 0.7f, c.pitch, c.loop,
                c.offset);
        b.start(1, std::make_shared<const ClipPcm>(clip), 0.7f, c.pitch, c.loop, c.offset);
        for (int block = 0; block < 8; ++block) {
            const auto wa = render(a, 100), wb = render(b, 100);
            for (std::size_t i = 0; i < wa.size(); ++i)
                ASSERT_NEAR(wa[i], wb[i], 0.7f * ClipPcm::kStep) << "block " << block << ", " << i;
            ASSERT_EQ(a.playing(1), b.playing(1)) << "block " << block;
        }
        EXPECT_EQ(b.playing(1), c.loop);
    }
}

TEST(MixerCore, GainChangesGlideOverOneBlock) {
    MixerCore core(1000);
    core.start(1, constant(1000, 1.0f), 1.0f, 1.0f, true);
    core.set(1, 0.0f, 1.0f, true);
    auto out = render(core, 4);
    EXPECT_FLOAT_EQ(out[0], 0.75f);
    EXPECT_FLOAT_EQ(out[6], 0.0f);
    out = render(core, 4);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
}

// A stop fades the voice out over the next block instead of cutting it off
// mid-wave; to the key it is gone at once: not playing, not counted, free to
// start again (the new voice heard whole beside the fading one), and its place
// is given up when every other voice is busy. A new sound started on a
// playing key fades the old one out the same way.
TEST(MixerCore, AStoppedVoiceFadesOutOverOneBlockAndFreesItsKeyAtOnce) {
    MixerCore core(1000);
    core.start(1, constant(1000, 0.4f), 1.0f, 1.0f, true);
    render(core, 4);
    core.stop(1);
    EXPECT_FALSE(core.playing(1));
    EXPECT_EQ(core.voiceCount(), 0);
    auto out = render(core, 4);
    EXPECT_FLOAT_EQ(out[0], 0.3f);
    EXPECT_FLOAT_EQ(out[4], 0.1f);
    EXPECT_FLOAT_EQ(out[6], 0.0f);
    for (float v : render(core, 4))
        ASSERT_EQ(v, 0.0f);

    core.start(1, constant(1000, 0.4f), 1.0f, 1.0f, true);
    render(core, 4);
    core.takePeak(1);
    core.stop(1);
    core.start(1, constant(1000, 0.2f), 1.0f, 1.0f, true);
    EXPECT_TRUE(core.playing(1));
    EXPECT_EQ(core.voiceCount(), 1);
    out = render(core, 4);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[6], 0.2f);
    EXPECT_FLOAT_EQ(core.takePeak(1), 0.3f) << "the louder of the key's two voices";
    EXPECT_FLOAT_EQ(render(core, 4)[0], 0.2f);
    // A new sound on the key without a stop replaces the old the same way.
    core.start(1, constant(1000, 0.4f), 1.0f, 1.0f, true);
    EXPECT_EQ(core.voiceCount(), 1);
    out = render(core, 4);
    EXPECT_FLOAT_EQ(out[0], 0.55f);
    EXPECT_FLOAT_EQ(out[6], 0.4f);

    for (int k = 2; k <= MixerCore::kMaxVoices; ++k)
        core.start(static_cast<MixerCore::Key>(k), constant(10, 0.01f), 1.0f, 1.0f, true);
    ASSERT_EQ(core.voiceCount(), MixerCore::kMaxVoices);
    core.stop(2);
    core.start(100, constant(10, 0.01f), 1.0f, 1.0f, true);
    EXPECT_TRUE(core.playing(100));
}

TEST(MixerCore, OutputIsClampedAndVoicesAreBounded) {
    MixerCore core(1000);
    for (int k = 0; k < MixerCore::kMaxVoices + 5; ++k)
        core.start(static_cast<MixerCore::Key>(k + 1), constant(10, 0.9f), 1.0f, 1.0f, true);
    EXPECT_EQ(core.voiceCount(), MixerCore::kMaxVoices);
    const auto out = render(core, 4);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    core.stopAll();
    EXPECT_EQ(render(core, 1)[0], 0.0f);
}

// Past the knee a loud sum bends towards full scale: louder stays louder,
// nothing is cut flat below full scale, and the quiet part is untouched.
TEST(MixerCore, LoudSumsBendSmoothlyBelowFullScale) {
    float last = 0.0f;
    for (float sum : {0.5f, 0.84f, 0.9f, 1.0f, 1.2f, 1.6f}) {
        MixerCore core(1000);
        core.start(1, constant(10, sum / 2), 1.0f, 1.0f, true);
        core.start(3, constant(10, sum / 2), 1.0f, 1.0f, true);
        const float out = render(core, 2)[0];
        if (sum <= MixerCore::kLimiterKnee)
            EXPECT_FLOAT_EQ(out, sum);
        else
            EXPECT_LT(out, std::min(sum, 1.0f)) << sum;
        EXPECT_GT(out, last) << sum;
        last = out;
    }
}

TEST(MixerCore, MetersEachVoicesLoudestSampleUntilTaken) {
    MixerCore core(1000);
    core.start(1, ramp(100), 0.5f, 1.0f, false);
    core.start(2, constant(100, -0.8f), 0.25f, 1.0f, true);
    render(core, 150);  // the one-shot ends inside the block
    EXPECT_NEAR(core.takePeak(1), 0.99f * 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(core.takePeak(2), 0.2f);
    EXPECT_EQ(core.takePeak(1), 0.0f) << "taken";
    EXPECT_EQ(core.takePeak(7), 0.0f) << "never played";
}

// ---- music streamed as it plays --------------------------------------------------------

// One voice of the whole clip and one of its stream, each in its own mixer,
// rendered block by block with the feeder pumped between blocks the way the
// window does it: the two must sound the same across piece boundaries, the
// ring's wrap, the clip's loop, a start part-way in and a restart.
TEST(MusicStream, SoundsLikeTheWholeClipAcrossPiecesLoopsAndRestarts) {
    constexpr int kRate = 8000;
    struct Case {
        const char* name;
        float seconds;  // 3.3 s fits the ring several times over; 12 s does not fit it
        float pitch;
        bool loop;
        double offset;
        int block;
    };
    const Case cases[] = {
        {"gpSound", 3.3f, 1.0f, true, 0.0, 256},   {"mmSound", 12.0f, 1.0f, true, 2.7, 341},
        {"gpSound", 12.0f, 1.37f, true, 0.0, 512}, {"mmSound", 3.3f, 0.8f, false, 1.1, 200},
        {"gpSound", 12.0f, 1.0f, false, 11.9, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.seconds) + " s, pitch " +
                     std::to_string(c.pitch) + (c.loop ? " loop" : " once") + " from " +
                     std::to_string(c.offset));
        const ClipKind kind = classifyClip(c.name);
        auto whole =
            std::make_shared<const std::vector<float>>(synthesizeClip(c.name, c.seconds, kRate));
        auto score = std::make_shared<const MusicScore>(kind, c.name, c.seconds, kRate);
        MixerCore a(kRate), b(kRate);
        StreamFeeder feeder(false);
        auto play = [&](double offset) {
            a.start(1, whole, 0.7f, c.pitch, c.loop, offset);
            auto stream = std::make_shared<ClipStream>(score, offset);
            stream->fill(100);  // a small start: the feeder makes the rest
            feeder.add(stream);
            b.start(1, std::move(stream), 0.7f, c.pitch, c.loop);
        };
        play(c.offset);
        // Past the end of a one-shot and through the loop twice.
        const int frames = static_cast<int>(2.2 * c.seconds * kRate / c.pitch);
        double worst = 0.0;
        int restartAt = frames / 3;
        for (int done = 0; done < frames; done += c.block) {
            if (c.loop && done >= restartAt) {
                play(0.4);  // the same source plays again from a new place
                restartAt = frames + 1;
            }
            feeder.pump();
            const auto wa = render(a, c.block);
            const auto wb = render(b, c.block);
            for (std::size_t i = 0; i < wa.size(); ++i)
                worst = std::max(worst, static_cast<double>(std::abs(wa[i] - wb[i])));
            ASSERT_EQ(a.playing(1), b.playing(1)) << "after " << done + c.block << " frames";
        }
        // Exact at pitch 1; otherwise the position is kept unwrapped past the loop, a
        // rounding apart.
        EXPECT_LE(worst, c.pitch == 1.0f ? 0.0 : 1e-5);
        EXPECT_EQ(b.underruns(), 0u);
        EXPECT_EQ(a.playing(1), c.loop);
        b.stopAll();
        feeder.pump();
        EXPECT_EQ(feeder.streamCount(), 0u) << "a stream no voice plays is let go";
    }
}

// The audio side never waits for music to be made: with the feeder held
// back the voice plays what was made, then a gap that is counted, and once
// the feeder runs again the music goes on in time, where it would have been.
TEST(MusicStream, AStarvedVoiceLeavesACountedGapAndKeepsTime) {
    constexpr int kRate = 8000;
    auto score = std::make_shared<const MusicScore>(ClipKind::MenuMusic, "mmSound", 20.0f, kRate);
    const std::vector<float> whole = synthesizeClip("mmSound", 20.0f, kRate);
    MixerCore core(kRate);
    StreamFeeder feeder(false);
    auto stream = std::make_shared<ClipStream>(score, 0.0);
    stream->fill(1001);  // the last sample is read beside the next one
    feeder.add(stream);
    core.start(1, stream, 1.0f, 1.0f, true);

    auto out = render(core, 1000);
    EXPECT_EQ(core.underruns(), 0u);
    EXPECT_FLOAT_EQ(out[2 * 999], whole[999]);
    out = render(core, 2 * ClipStream::kRingSamples);  // far past anything made
    EXPECT_EQ(core.underruns(), 1u);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
    EXPECT_TRUE(core.playing(1));

    feeder.pump();
    const std::size_t at = 1000 + 2 * ClipStream::kRingSamples;
    out = render(core, 500);
    EXPECT_EQ(core.underruns(), 1u);
    for (std::size_t i = 0; i < 500; i += 97)
        EXPECT_FLOAT_EQ(out[2 * i], whole[(at + i) % whole.size()]) << i;
}

// On the device the feeder runs on its own thread: it fills what is added
// without being asked, and the mixer's own feeder does the same.
TEST(MusicStream, TheFeedersThreadFillsStreamsByItself) {
    constexpr int kRate = 8000;
    auto score =
        std::make_shared<const MusicScore>(ClipKind::GameplayMusic, "gpSound", 30.0f, kRate);
    auto stream = std::make_shared<ClipStream>(score, 1.0);
    {
        StreamFeeder feeder(true);
        feeder.add(stream);
        // A bounded wait for the thread, not a measure of its speed.
        for (int i = 0; i < 2000 && stream->ahead() < ClipStream::kRingSamples; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(stream->ahead(), ClipStream::kRingSamples);
    }
    const std::vector<float> whole = synthesizeClip("gpSound", 30.0f, kRate);
    for (std::uint64_t u = kRate; u < kRate + ClipStream::kRingSamples; u += 331)
        ASSERT_FLOAT_EQ(stream->at(u), whole[u % whole.size()]) << u;
}

// ---- the engine's sources through EngineMixer ----------------------------------------

class EngineMixerTest : public ::testing::Test {
  protected:
    static constexpr int kRate = 8000;
    MixerCore core{kRate};
    EngineMixer mixer{core};
    engine::Engine engine;
    engine::GameObject& ear = engine.createObject("Listener");
    engine::AudioListener& listener = ear.addComponent<engine::AudioListener>();
    engine::GameObject& speaker = engine.createObject("Speaker");
    engine::AudioSource& source = speaker.addComponent<engine::AudioSource>();

    void SetUp() override {
        engine.audio().setMixer(&mixer);
        source.clip =
            std::make_shared<const engine::AudioClip>(engine::AudioClip{"buttonClick", 0.5f});
        source.volume = 0.5f;
    }
    void TearDown() override { engine.audio().setMixer(nullptr); }

    MixerCore::Key key() const { return reinterpret_cast<MixerCore::Key>(&source); }
    // The output against the clip's own samples: the gain it was mixed at.
    float measuredGain() {
        const auto out = render(core, 256);
        const std::vector<float> clip = synthesizeClip("buttonClick", 0.5f, kRate);
        double num = 0, den = 0;
        for (std::size_t i = 0; i < 256; ++i) {
            num += out[2 * i] * clip[i];
            den += clip[i] * clip[i];
        }
        return static_cast<float>(num / den);
    }
};

TEST_F(EngineMixerTest, PlaysASourceAtItsVolumeTimesTheListenerVolume) {
    engine.audio().listenerVolume = 0.8f;
    source.play();
    ASSERT_TRUE(core.playing(key()));
    EXPECT_NEAR(measuredGain(), 0.5f * 0.8f, 1e-4f);
}

TEST_F(EngineMixerTest, FollowsVolumeChangesEachFrame) {
    source.loop = true;
    source.play();
    source.volume = 0.25f;
    engine.audio().listenerVolume = 0.5f;
    mixer.sync(engine);
    EXPECT_FLOAT_EQ(core.gain(key()), 0.125f);
    render(core, 64);  // let the glide finish
    source.stop();
    EXPECT_FALSE(core.playing(key()));
}

TEST_F(EngineMixerTest, ASwitchedOffListenerSilencesEverything) {
    source.loop = true;
    source.play();
    listener.setEnabled(false);
    mixer.sync(engine);
    render(core, 64);
    const auto out = render(core, 256);
    for (float s : out)
        ASSERT_EQ(s, 0.0f);

    listener.setEnabled(true);
    mixer.sync(engine);
    EXPECT_FLOAT_EQ(core.gain(key()), 0.5f);

    // A listener on an inactive object does not hear either.
    ear.setActive(false);
    mixer.sync(engine);
    EXPECT_EQ(core.gain(key()), 0.0f);
    EXPECT_EQ(EngineMixer::listenerGain(engine), 0.0f);
}

TEST_F(EngineMixerTest, ASceneWithoutListenerIsHeard) {
    engine.destroy(ear);
    engine.frame(0.01);
    EXPECT_EQ(EngineMixer::listenerGain(engine), 1.0f);
}

TEST_F(EngineMixerTest, SourcesOnInactiveObjectsAreSilentAndDestroyedOnesStop) {
    source.loop = true;
    source.play();
    speaker.setActive(false);
    mixer.sync(engine);
    EXPECT_EQ(core.gain(key()), 0.0f);
    speaker.setActive(true);
    engine.destroy(speaker);
    engine.frame(0.01);
    mixer.sync(engine);
    EXPECT_EQ(core.voiceCount(), 0);
}

TEST_F(EngineMixerTest, PicksUpSourcesThatStartedBeforeIt) {
    engine.audio().setMixer(nullptr);
    source.loop = true;
    source.play();
    EXPECT_EQ(core.voiceCount(), 0);
    mixer.sync(engine);
    EXPECT_TRUE(core.playing(key()));
    // Once known it is not restarted every frame.
    render(core, 100);
    mixer.sync(engine);
    EXPECT_EQ(core.voiceCount(), 1);
}

TEST_F(EngineMixerTest, DropsOneShotsTheEngineCountsAsFinished) {
    source.play();
    engine.frame(1.0);  // past the clip's 0.5 s
    mixer.sync(engine);
    EXPECT_FALSE(core.playing(key()));
}

TEST_F(EngineMixerTest, EngineHumFollowsItsVehiclesSpeed) {
    auto& car = engine.createObject("Car");
    auto& vehicle = car.addComponent<kit::VehicleController>();
    auto& hum = engine.createObject("Engine Sound", &car).addComponent<engine::AudioSource>();
    hum.clip = std::make_shared<const engine::AudioClip>(engine::AudioClip{"engineHum", 1.0f});
    hum.loop = true;
    hum.pitch = 1.2f;
    hum.play();
    const auto humKey = reinterpret_cast<MixerCore::Key>(&hum);
    EXPECT_FLOAT_EQ(core.pitch(humKey), 1.2f * engineHumPitch(0.0f));
    vehicle.speed = 120.0f;
    mixer.sync(engine);
    EXPECT_FLOAT_EQ(core.pitch(humKey), 1.2f * engineHumPitch(120.0f));
    // Other clips keep their own pitch.
    source.pitch = 1.5f;
    source.play();
    EXPECT_FLOAT_EQ(core.pitch(key()), 1.5f);
}

TEST_F(EngineMixerTest, LongClipsStartWhereTheyWouldBeOnceMade) {
    auto& music = speaker.addComponent<engine::AudioSource>();
    music.clip = std::make_shared<const engine::AudioClip>(
        engine::AudioClip{"gpSound", ClipBank::kBackgroundSeconds + 5.0f});
    music.loop = true;
    music.play();
    const auto musicKey = reinterpret_cast<MixerCore::Key>(&music);
    EXPECT_FALSE(core.playing(musicKey));  // still being made; the frame goes on
    engine.frame(0.75);
    mixer.bank().waitForPending();
    mixer.sync(engine);
    ASSERT_TRUE(core.playing(musicKey));
    // Its first rendered sample is the clip's sample 0.75 s in.
    const std::vector<float> clip =
        synthesizeClip("gpSound", ClipBank::kBackgroundSeconds + 5.0f, kRate);
    const auto out = render(core, 1);
    EXPECT_FLOAT_EQ(out[0],
                    std::clamp(clip[static_cast<std::size_t>(0.75 * kRate)] * core.gain(musicKey),
                               -1.0f, 1.0f));

    // A source stopped while its clip is made never starts.
    auto& late = speaker.addComponent<engine::AudioSource>();
    late.clip = std::make_shared<const engine::AudioClip>(engine::AudioClip{"crowd", 10.0f});
    late.loop = true;
    late.play();
    late.stop();
    mixer.bank().waitForPending();
    mixer.sync(engine);
    EXPECT_FALSE(core.playing(reinterpret_cast<MixerCore::Key>(&late)));
}

// A mixer serving an engine whose scenes change.
class EngineMixerScenes : public ::testing::Test {
  protected:
    static constexpr int kRate = 8000;
    MixerCore core{kRate};
    EngineMixer mixer{core};
    engine::Engine engine;

    void SetUp() override { engine.audio().setMixer(&mixer); }
    void TearDown() override { engine.audio().setMixer(nullptr); }
};

// A change of scene lets go of the clips only the scene before used, keeps
// those the new one uses too, and keeps a clip a voice still plays.
TEST_F(EngineMixerScenes, ClipsNoSceneUsesAnyMoreAreLetGo) {
    auto clip = [](const char* name, float seconds) {
        return std::make_shared<const engine::AudioClip>(engine::AudioClip{name, seconds});
    };
    auto shared = clip("buttonClick", 0.2f);
    engine.setScene(0, [&](engine::Engine& e) {
        auto& a = e.createObject("A").addComponent<engine::AudioSource>();
        a.clip = clip("coins", 1.0f);
        a.play();
        auto& b = e.createObject("B").addComponent<engine::AudioSource>();
        b.clip = shared;
        b.play();
        auto& music = e.createObject("Music").addComponent<engine::AudioSource>();
        music.clip = clip("mmSound", 2.0f);
        music.loop = true;
        music.play();
    });
    engine.setScene(1, [&](engine::Engine& e) {
        auto& b = e.createObject("B").addComponent<engine::AudioSource>();
        b.clip = shared;
    });
    engine.loadSceneNow(0);
    mixer.sync(engine);
    EXPECT_EQ(mixer.bank().size(), 3u);
    engine.loadSceneNow(1);
    mixer.sync(engine);
    render(core, 64);  // the voices of the scene before fade out
    mixer.sync(engine);
    EXPECT_EQ(mixer.bank().size(), 1u) << "the click stays, the coins and the music go";
    EXPECT_EQ(mixer.feeder().streamCount(), 0u) << "the menu music's stream went with its voice";

    // A clip still heard is kept until its voice ends, then let go.
    auto& held = engine.createObject("Held").addComponent<engine::AudioSource>();
    held.clip = clip("coins", 1.0f);
    held.play();
    mixer.sync(engine);
    EXPECT_EQ(mixer.bank().size(), 2u);
    mixer.bank().keepOnly({});
    EXPECT_EQ(mixer.bank().size(), 1u) << "the coins play";
    render(core, 2 * kRate);
    mixer.sync(engine);
    mixer.bank().keepOnly({});
    EXPECT_EQ(mixer.bank().size(), 0u);
}

// A new scene's short clips are made ahead while it starts; one played
// before it is done is waited for and plays from its start at once, as one
// made on the spot. Long ones are left to their first play.
TEST_F(EngineMixerScenes, ShortClipsOfANewSceneAreMadeAheadAndPlayFromTheirStart) {
    engine::AudioSource* siren = nullptr;
    engine.setScene(0, [&](engine::Engine& e) {
        siren = &e.createObject("Siren").addComponent<engine::AudioSource>();
        siren->clip = std::make_shared<const engine::AudioClip>(
            engine::AudioClip{"SirenLoop", ClipBank::kBackgroundSeconds});
        auto& music = e.createObject("Music").addComponent<engine::AudioSource>();
        music.clip = std::make_shared<const engine::AudioClip>(
            engine::AudioClip{"gpSound", ClipBank::kBackgroundSeconds + 5.0f});
    });
    engine.loadSceneNow(0);
    mixer.sync(engine);
    EXPECT_EQ(mixer.bank().size(), 1u) << "only the siren is being made";
    siren->play();
    const auto key = reinterpret_cast<MixerCore::Key>(siren);
    ASSERT_TRUE(core.playing(key));
    const std::vector<float> clip =
        synthesizeClip("SirenLoop", ClipBank::kBackgroundSeconds, kRate);
    // From its first sample on, within the bank's 16-bit step.
    const auto out = render(core, 8);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(out[2 * i], clip[i] * core.gain(key), 1.0f / 32767.0f) << i;
}

// A clip the game asks to have made ahead (one no source holds yet) stays
// through the change of scene it was asked for in, and goes with the next
// one if nothing plays it.
TEST_F(EngineMixerScenes, AClipAskedForAheadStaysThroughItsSceneChangeOnly) {
    engine.setScene(0, [](engine::Engine& e) { e.createObject("Gameplay"); });
    engine.setScene(1, [](engine::Engine& e) { e.createObject("Menu"); });
    engine.loadSceneNow(0);
    mixer.sync(engine);  // the scene changed: the next sync lets go of clips
    engine.audio().prepare(
        std::make_shared<const engine::AudioClip>(engine::AudioClip{"carStart", 1.5f}));
    mixer.bank().waitForPending();
    mixer.sync(engine);
    EXPECT_EQ(mixer.bank().size(), 1u);
    engine.loadSceneNow(1);
    mixer.sync(engine);
    mixer.sync(engine);
    EXPECT_EQ(mixer.bank().size(), 0u);
}

}  // namespace
}  // namespace app
