#include "app/clip_synth.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace app {
namespace {

constexpr int kRate = 48000;

TEST(ClipSynth, NamesMapToKindsBySubstringIgnoringCase) {
    struct Case {
        const char* name;
        ClipKind kind;
    };
    const Case cases[] = {
        // The sound manager's clips, named as its fields.
        {"mmSound", ClipKind::MenuMusic},
        {"gpSound", ClipKind::GameplayMusic},
        {"buttonClick", ClipKind::Click},
        {"levelFail", ClipKind::LevelFail},
        {"levelComplete", ClipKind::LevelComplete},
        {"transitionSound", ClipKind::Transition},
        {"crowd", ClipKind::Crowd},
        {"countdown", ClipKind::Countdown},
        {"coins", ClipKind::Coin},
        {"carUnlock", ClipKind::Unlock},
        {"carStart", ClipKind::EngineStart},
        // The names the audio data gives those clips.
        {"MenuTheme", ClipKind::MenuMusic},
        {"StuntTrackLoop", ClipKind::GameplayMusic},
        {"ButtonClick", ClipKind::Click},
        {"LevelFailedJingle", ClipKind::LevelFail},
        {"LevelCompleteJingle", ClipKind::LevelComplete},
        {"Whoosh", ClipKind::Transition},
        {"CrowdCheer", ClipKind::Crowd},
        {"Countdown321", ClipKind::Countdown},
        {"CoinAddUp", ClipKind::Coin},
        {"VehicleUnlocked", ClipKind::Unlock},
        {"EngineStart", ClipKind::EngineStart},
        {"TrainHorn", ClipKind::Train},
        {"HydraulicLift", ClipKind::Lift},
        {"SirenLoop", ClipKind::Siren},
        {"NitroBurn", ClipKind::Nitro},
        {"BlowOffShort", ClipKind::BlowOff},
        // Others.
        {"ENGINE_HUM", ClipKind::EngineHum},
        {"Nitro Loop", ClipKind::Nitro},
        {"NOS_Blow2", ClipKind::BlowOff},
        {"TrainPass", ClipKind::Train},
        {"elevatorLift", ClipKind::Lift},
        {"MainMenuTheme", ClipKind::MenuMusic},
        {"", ClipKind::Generic},
        {"mysteryNoise", ClipKind::Generic},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyClip(c.name), c.kind)
            << c.name << " → " << clipKindName(classifyClip(c.name));
}

class EveryKind : public ::testing::TestWithParam<ClipKind> {};

TEST_P(EveryKind, IsDeterministicBoundedAudibleAndExactlyAsLong) {
    const ClipKind kind = GetParam();
    SCOPED_TRACE(std::string(clipKindName(kind)));
    for (float seconds : {0.3f, 1.7f, 4.0f}) {
        const auto a = synthesizeClip(kind, "clip", seconds, kRate);
        const auto b = synthesizeClip(kind, "clip", seconds, kRate);
        ASSERT_EQ(a.size(), static_cast<std::size_t>(std::lround(seconds * kRate)));
        EXPECT_EQ(a, b);
        float peak = 0.0f;
        for (float s : a) {
            ASSERT_TRUE(std::isfinite(s));
            ASSERT_LE(std::abs(s), 1.0f);
            peak = std::max(peak, std::abs(s));
        }
        EXPECT_GT(peak, 0.2f) << seconds << " s";
    }
}

TEST_P(EveryKind, LoopsRunOnAndOneShotsEndInSilence) {
    const ClipKind kind = GetParam();
    SCOPED_TRACE(std::string(clipKindName(kind)));
    const auto s = synthesizeClip(kind, "clip", 2.0f, kRate);
    float maxStep = 0.0f;
    for (std::size_t i = 1; i < s.size(); ++i)
        maxStep = std::max(maxStep, std::abs(s[i] - s[i - 1]));
    const float wrap = std::abs(s.front() - s.back());
    if (isContinuous(kind)) {
        // The jump from the last sample back to the first is no bigger than
        // any step inside the clip.
        EXPECT_LE(wrap, maxStep + 1e-6f);
    } else {
        EXPECT_LT(std::abs(s.back()), 1e-3f);
    }
}

std::string kindName(const ::testing::TestParamInfo<ClipKind>& info) {
    std::string name;
    for (char c : clipKindName(info.param))
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EveryKind,
    ::testing::Values(ClipKind::MenuMusic, ClipKind::GameplayMusic, ClipKind::Click, ClipKind::Coin,
                      ClipKind::Unlock, ClipKind::EngineStart, ClipKind::EngineHum, ClipKind::Nitro,
                      ClipKind::BlowOff, ClipKind::Crowd, ClipKind::Train, ClipKind::Lift,
                      ClipKind::Siren, ClipKind::LevelComplete, ClipKind::LevelFail,
                      ClipKind::Countdown, ClipKind::Transition, ClipKind::Generic),
    kindName);

TEST(ClipSynth, TonalLoopsMeetAtTheirEnds) {
    // Music and the engine hum are built to wrap exactly, not merely
    // plausibly: their end and start are both near one value.
    for (const char* name : {"mmSound", "gpSound", "engineHum"}) {
        const auto s = synthesizeClip(name, 3.3f, kRate);
        EXPECT_LT(std::abs(s.back() - s.front()), 0.02f) << name;
    }
}

TEST(ClipSynth, BadLengthsAreClamped) {
    EXPECT_EQ(synthesizeClip("buttonClick", 0.0f, kRate).size(),
              static_cast<std::size_t>(std::lround(kMinClipSeconds * kRate)));
    EXPECT_EQ(synthesizeClip("buttonClick", -3.0f, kRate).size(),
              static_cast<std::size_t>(std::lround(kMinClipSeconds * kRate)));
    EXPECT_EQ(synthesizeClip("buttonClick", std::nanf(""), kRate).size(),
              static_cast<std::size_t>(std::lround(kMinClipSeconds * kRate)));
    EXPECT_EQ(synthesizeClip("crowd", 1e9f, 1000).size(),
              static_cast<std::size_t>(std::lround(kMaxClipSeconds * 1000)));
}

TEST(ClipSynth, DifferentNamesOfOneKindSoundDifferent) {
    EXPECT_NE(synthesizeClip("gpSound", 2.0f, kRate),
              synthesizeClip("gameplayMusic2", 2.0f, kRate));
}

// The engine start cranks quietly, catches with one short swell that is the
// loudest part, and settles and fades for the engine's hum to take over; at
// the game's length and at a short and a long one.
TEST(ClipSynth, TheEngineStartCranksCatchesAndSettles) {
    for (float seconds : {1.8f, 0.6f, 4.0f}) {
        SCOPED_TRACE(std::to_string(seconds) + " s");
        const auto s = synthesizeClip("carStart", seconds, kRate);
        // Loudness in 50 ms windows.
        const std::size_t w = kRate / 20;
        std::vector<double> rms;
        for (std::size_t at = 0; at + w <= s.size(); at += w) {
            double sum = 0.0;
            for (std::size_t i = at; i < at + w; ++i)
                sum += static_cast<double>(s[i]) * s[i];
            rms.push_back(std::sqrt(sum / static_cast<double>(w)));
        }
        ASSERT_GE(rms.size(), 8u);
        const auto loudest =
            static_cast<std::size_t>(std::max_element(rms.begin(), rms.end()) - rms.begin());
        const double top = rms[loudest];
        // The catch comes after a crank of a third of a second (a quarter
        // of a short clip)...
        EXPECT_GE(loudest, std::min<std::size_t>(7, rms.size() / 4));
        double crank = 0.0;
        for (std::size_t i = 0; i + 2 < loudest; ++i)
            crank = std::max(crank, rms[i]);
        EXPECT_GT(crank, 0.0) << "no starter motor";
        EXPECT_LT(crank, top * 0.6) << "the crank is as loud as the catch";
        // ...is short: a fifth of a second later it has fallen off...
        const std::size_t after = std::min(rms.size() - 1, loudest + 4);
        EXPECT_LT(rms[after], top * 0.85);
        // ...and the last windows hand over to the hum.
        EXPECT_LT(rms[rms.size() - 1], top * 0.25);
    }
}

// Music is played a beat at a time as it is made: the pieces, put end to
// end, are the whole track sample for sample, for both kinds, at odd lengths
// and rates (beats that do not fall on whole samples), and for the game's own
// clips.
TEST(MusicScore, PiecesEndToEndAreTheWholeTrack) {
    struct Case {
        const char* name;
        float seconds;
        int rate;
    };
    const Case cases[] = {
        {"mmSound", 3.3f, kRate},     {"gpSound", 3.3f, kRate},         {"gpSound", 0.05f, 1000},
        {"MenuTheme", 17.77f, 44100}, {"StuntTrackLoop", 25.0f, 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.seconds) + " s at " +
                     std::to_string(c.rate));
        const ClipKind kind = classifyClip(c.name);
        ASSERT_TRUE(isStreamed(kind));
        const std::vector<float> whole = synthesizeClip(c.name, c.seconds, c.rate);
        const MusicScore score(kind, c.name, c.seconds, c.rate);
        ASSERT_EQ(score.size(), whole.size());
        ASSERT_GT(score.pieceCount(), 1u);
        EXPECT_EQ(score.pieceBegin(0), 0u);
        EXPECT_EQ(score.pieceBegin(score.pieceCount()), whole.size());
        std::vector<float> joined, piece;
        for (std::size_t p = 0; p < score.pieceCount(); ++p) {
            score.makePiece(p, piece);
            ASSERT_EQ(piece.size(), score.pieceBegin(p + 1) - score.pieceBegin(p)) << p;
            ASSERT_FALSE(piece.empty()) << p;
            EXPECT_EQ(score.pieceAt(score.pieceBegin(p)), p);
            EXPECT_EQ(score.pieceAt(score.pieceBegin(p + 1) - 1), p);
            joined.insert(joined.end(), piece.begin(), piece.end());
        }
        ASSERT_EQ(joined.size(), whole.size());
        std::size_t differ = 0;
        for (std::size_t i = 0; i < whole.size(); ++i)
            differ += joined[i] != whole[i];
        EXPECT_EQ(differ, 0u);
        // A piece made out of order is the same piece.
        const std::size_t mid = score.pieceCount() / 2;
        score.makePiece(mid, piece);
        EXPECT_TRUE(std::equal(piece.begin(), piece.end(), whole.begin() + score.pieceBegin(mid)));
    }
}

// The music's level: its loudest sample sits at the clip's peak, measured on
// the opening bars, and no later bar goes more than a decibel above it.
TEST(MusicScore, TheWholeTrackPeaksAtTheClipsLevel) {
    for (const char* name : {"MenuTheme", "StuntTrackLoop", "gameplayMusic2"}) {
        const ClipKind kind = classifyClip(name);
        // Well past the opening bars, at a rate a sound card plays.
        const std::vector<float> s = synthesizeClip(name, 45.0f, 44100);
        float peak = 0.0f;
        for (float v : s)
            peak = std::max(peak, std::abs(v));
        EXPECT_GE(peak, clipPeak(kind) - 1e-6f) << name;
        EXPECT_LT(peak, clipPeak(kind) * 1.12f) << name;  // a decibel
    }
}

// The hum climbs through each gear and drops at every shift, for a slow and
// a fast vehicle alike; it idles at rest and reversing, and holds past top
// speed.
TEST(EngineHumPitch, ClimbsThroughEachGearAndDropsAtTheShift) {
    for (float top : {150.0f, 210.0f}) {
        EXPECT_FLOAT_EQ(engineHumPitch(0.0f, top), 0.75f);
        EXPECT_FLOAT_EQ(engineHumPitch(-20.0f, top), 0.75f);  // reversing idles too
        int shifts = 0;
        float last = engineHumPitch(0.0f, top);
        int gear = engineGear(0.0f, top);
        for (float v = 1.0f; v <= top; v += 1.0f) {
            const float p = engineHumPitch(v, top);
            const int g = engineGear(v, top);
            if (g == gear) {
                EXPECT_GE(p, last) << "top " << top << " at " << v;
            } else {
                EXPECT_EQ(g, gear + 1) << "top " << top << " at " << v;
                EXPECT_LT(p, last) << "no drop at the shift, top " << top << " at " << v;
                ++shifts;
            }
            last = p;
            gear = g;
        }
        EXPECT_EQ(gear, kEngineGears);
        EXPECT_EQ(shifts, kEngineGears - 1);
        EXPECT_FLOAT_EQ(engineHumPitch(top * 3.0f, top), engineHumPitch(top, top));
        EXPECT_GT(engineHumPitch(top, top), engineHumPitch(top * 0.17f, top));
    }
}

}  // namespace
}  // namespace app
