// A level played in the window the way a player plays it, through SDL's
// own mouse and key events, with the sound mixed in step with the frames
// and recorded: what a player hears from the menu to the finish.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>

#include "app/clip_synth.h"
#include "app/mixer.h"
#include "gallery.h"
#include "game/gameplay/game_play_script_handler.h"
#include "game/settings/game_settings.h"
#include "kit/vehicle_controller.h"
#include "kit/vehicle_effects.h"

namespace gallery {
namespace {

// Every sample the window mixed, and when things happened in it.
struct Recording {
    std::vector<float> stereo;
    int rate = app::kTapSampleRate;
    std::size_t frameAt() const { return stereo.size() / 2; }

    // Root mean square of both channels over [from, to) sample frames.
    double rms(std::size_t from, std::size_t to) const {
        double sum = 0.0;
        std::size_t n = 0;
        for (std::size_t i = 2 * from; i < std::min(2 * to, stereo.size()); ++i, ++n)
            sum += static_cast<double>(stereo[i]) * stereo[i];
        return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
    }
    // The loudest sample of either channel over [from, to) sample frames.
    float peak(std::size_t from, std::size_t to) const {
        float most = 0.0f;
        for (std::size_t i = 2 * from; i < std::min(2 * to, stereo.size()); ++i)
            most = std::max(most, std::abs(stereo[i]));
        return most;
    }
    // 16-bit stereo WAV, for a person to listen to after a run.
    void writeWav(const std::string& path) const {
        std::ofstream f(path, std::ios::binary);
        auto u32 = [&f](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&f](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
        const auto bytes = static_cast<std::uint32_t>(stereo.size() * 2);
        f.write("RIFF", 4);
        u32(36 + bytes);
        f.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(2);
        u32(static_cast<std::uint32_t>(rate));
        u32(static_cast<std::uint32_t>(rate * 4));
        u16(4);
        u16(16);
        f.write("data", 4);
        u32(bytes);
        for (float v : stereo)
            u16(static_cast<std::uint16_t>(
                static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f))));
    }
};

class PlayThrough : public Gallery {
  protected:
    // What is checked is the sound and the input path, not the pixels: the
    // smallest window the game allows, its 3D view at the lowest render
    // scale, so the software renderer's fill, most of this test's cost, is a
    // small share of a full-size frame's.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Gallery::SetUp());
        if (IsSkipped())
            return;
        settings::GameSettings s = settings::live();
        s.picture.renderScale = settings::kMinRenderScale;
        settings::change(host_->engine().prefs(), s);
    }
    app::WindowOptions windowOptions() const override {
        app::WindowOptions w;
        w.width = settings::kMinWindowWidth;
        w.height = settings::kMinWindowHeight;
        w.mixTap = [rec = recording_](const float* stereo, int frames, int rate) {
            rec->rate = rate;
            rec->stereo.insert(rec->stereo.end(), stereo, stereo + 2 * frames);
        };
        return w;
    }
    bool engineRunning() const {
        GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get();
        kit::VehicleController* v = gp ? gp->currentVehicle() : nullptr;
        return v && v->canControl;
    }
    float heard(const std::string& clip) const {
        const auto peaks = window_->heardPeaks();
        const auto it = peaks.find(clip);
        return it == peaks.end() ? 0.0f : it->second;
    }

    std::shared_ptr<Recording> recording_ = std::make_shared<Recording>();
};

// From the menu into level 1 by mouse, the cut-scene skipped, START by its
// key, the tutorial closed by a key, then the autopilot drives to the
// finish. Between START and the finish line the music never stops and the
// engine start is heard; no clip is ever louder than the mix allows.
// Not in the sanitizer build: there this one drive costs more than a
// minute, the levels it checks do not depend on the build, and the mixer
// and its SDL device run in every other window test there.
#if !defined(__SANITIZE_ADDRESS__)
TEST_F(PlayThrough, TheDriveIsHeardFromStartToFinishAndNothingBlasts) {
    ASSERT_NO_FATAL_FAILURE(toMainMenu());
    ASSERT_NO_FATAL_FAILURE(clickAt("PlayButton"));
    ASSERT_NO_FATAL_FAILURE(clickAt("ModeButton1"));
    ASSERT_NO_FATAL_FAILURE(clickAt("LevelButton1"));
    for (int i = 0; i < 400 && host_->engine().activeSceneIndex() != 2; ++i)
        frames(1);
    ASSERT_EQ(host_->engine().activeSceneIndex(), 2);
    for (int i = 0; i < 400 && !activeNow("skipbutton"); ++i)
        frames(1);
    for (int i = 0; i < 300 && activeNow("LoadingText"); ++i)
        frames(1);
    ASSERT_NO_FATAL_FAILURE(clickAt("skipbutton"));
    for (int i = 0; i < 600 && !activeNow("engineButton"); ++i)
        frames(1);
    ASSERT_TRUE(activeNow("engineButton"));
    ASSERT_FALSE(engineRunning());
    // The gameplay music is made while the intro plays; it is heard before
    // the engine starts.
    const std::string music = host_->assets().clips.at("gpSound").name;
    const std::string engineStart = host_->assets().clips.at("carStart").name;
    const kit::VehicleEffects* effects = GamePlayScript_Handler::gph->currentVehicle()
                                             ->gameObject()
                                             .getComponent<kit::VehicleEffects>();
    ASSERT_TRUE(effects && effects->engineClip);
    const std::string engineHum = effects->engineClip->name;
    for (int i = 0; i < 600 && heard(music) < 0.1f; ++i)
        frames(1);
    ASSERT_GT(heard(music), 0.1f) << "the gameplay music is not heard during the intro";
    EXPECT_EQ(heard(engineStart), 0.0f);
    EXPECT_EQ(heard(engineHum), 0.0f) << "the engine is heard before it is started";

    pressKey(SDLK_RETURN);
    ASSERT_TRUE(engineRunning()) << "Enter did not start the engine";
    EXPECT_FALSE(activeNow("engineButton"));
    const std::size_t started = recording_->frameAt();
    ASSERT_NO_FATAL_FAILURE(play("autopilot on\n"));

    std::size_t finished = 0;
    bool tutorialClosed = false;
    for (int i = 0; i < 60 * 90 && !activeNow("LevelCompleteCanvas"); ++i) {
        if (activeNow("tutorialimage")) {
            pressKey(SDLK_SPACE);
            EXPECT_FALSE(activeNow("tutorialimage")) << "Space did not close the tutorial";
            tutorialClosed = true;
        }
        // The finish line hides the controls; the completion follows 6 s later.
        if (!finished && !activeNow("controls"))
            finished = recording_->frameAt();
        frames(1);
    }
    ASSERT_TRUE(activeNow("LevelCompleteCanvas"));
    const std::size_t completed = recording_->frameAt();
    frames(120);
    EXPECT_TRUE(tutorialClosed);
    ASSERT_GT(finished, started + static_cast<std::size_t>(recording_->rate) * 5);
    recording_->writeWav(
        (std::filesystem::path(STUNTRUN_GALLERY_DIR) / "play_through.wav").string());

    // Every second between START and the finish line is heard.
    const auto second = static_cast<std::size_t>(recording_->rate);
    for (std::size_t at = started; at + second <= finished; at += second)
        EXPECT_GT(recording_->rms(at, at + second), 0.03)
            << "silent at " << static_cast<double>(at - started) / second << " s after START";
    EXPECT_GT(heard(engineStart), 0.2f) << "the engine start is not heard";
    EXPECT_GT(heard(engineHum), 0.15f) << "the engine's hum is not heard";
    // The engine's start, the hum coming in under it, the first nitro and a
    // click (the tutorial closed) stack over the music and the siren: the
    // start does not drive the limiter either.
    EXPECT_LT(recording_->peak(started, started + 2 * second), app::MixerCore::kLimiterKnee)
        << "the seconds after START are too loud together";
    // The jingle and the coin count sit with the rest: the finish does not
    // drive the limiter.
    EXPECT_LT(recording_->peak(completed, recording_->frameAt()), app::MixerCore::kLimiterKnee)
        << "the completion's jingle and coins are too loud together";

    const auto peaks = window_->heardPeaks();
    for (const auto& [clip, peak] : peaks) {
        const app::ClipKind kind = app::classifyClip(clip);
        EXPECT_LE(peak, app::mixCeiling(kind) + 1e-3f)
            << clip << " (" << app::clipKindName(kind) << ") is heard too loud";
    }
    EXPECT_GT(peaks.count(host_->assets().gameplayClips.ambulance.name), 0u)
        << "the siren was never heard";
}
#endif

}  // namespace
}  // namespace gallery
