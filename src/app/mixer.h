#pragma once
// Sound output for the engine's audio model.
//
// MixerCore mixes voices (one per playing source) into interleaved stereo
// floats; it knows nothing of the engine or of SDL, so a test can render
// into its own buffer. EngineMixer is the engine::Mixer: it starts and stops
// voices as sources play and stop, and once a frame copies every source's
// volume and pitch, the global listener volume and the listener's switch
// into them.

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"

namespace engine {
class Engine;
}

namespace app {

using ClipSamples = std::shared_ptr<const std::vector<float>>;

class MixerCore {
  public:
    static constexpr int kMaxVoices = 48;
    static constexpr float kLimiterKnee = 0.85f;
    using Key = std::uintptr_t;

    explicit MixerCore(int sampleRate) : sampleRate_(sampleRate) {}
    int sampleRate() const { return sampleRate_; }

    // Control side. Starting a key that plays replaces its voice (a source
    // plays one clip at a time). `offsetSeconds` skips into the clip. When
    // every voice is busy the new sound is dropped.
    void start(Key key, ClipSamples samples, float gain, float pitch, bool loop,
               double offsetSeconds = 0.0);
    void stop(Key key);
    void stopAll();
    // Changes a playing voice; gain changes glide over one render block so
    // a volume slider does not crackle.
    void set(Key key, float gain, float pitch, bool loop);
    bool playing(Key key) const;
    float gain(Key key) const;   // target gain, 0 when not playing
    float pitch(Key key) const;  // 0 when not playing
    int voiceCount() const;
    // The loudest sample (clip × gain) the voice of `key` put into the mix
    // since the last call, also for a voice that ended since; then starts
    // measuring again. 0 for a key that made no sound.
    float takePeak(Key key);

    // Audio side: overwrites `frames` stereo frames (2 floats each) with the
    // mix. Above kLimiterKnee the sum is bent smoothly towards full scale
    // rather than cut off, so loud moments squash instead of crackling; it
    // never leaves [-1, 1]. Allocates nothing.
    void render(float* out, int frames);

  private:
    struct Voice {
        bool active = false;
        Key key = 0;
        ClipSamples samples;
        double position = 0.0;  // in samples
        float gain = 0.0f;      // target
        float currentGain = 0.0f;
        float pitch = 1.0f;
        bool loop = false;
        float peak = 0.0f;  // since the last takePeak, kept after the voice ends
    };
    Voice* find(Key key);
    const Voice* find(Key key) const;

    int sampleRate_;
    std::array<Voice, kMaxVoices> voices_;
};

// Synthesised clips by name and length, made once and kept. Clips longer
// than kBackgroundSeconds (music, ambience) are made on a worker thread so
// a scene start does not stall the frame; until then get() answers null.
class ClipBank {
  public:
    static constexpr float kBackgroundSeconds = 3.0f;

    explicit ClipBank(int sampleRate) : sampleRate_(sampleRate) {}
    ClipSamples get(const engine::AudioClip& clip);
    // Blocks until every clip being made is ready.
    void waitForPending();
    std::size_t size() const { return clips_.size(); }

  private:
    struct Entry {
        ClipSamples ready;
        std::shared_future<ClipSamples> making;
    };
    int sampleRate_;
    std::map<std::pair<std::string, float>, Entry> clips_;
};

class EngineMixer : public engine::Mixer {
  public:
    // `lock`/`unlock` keep the audio thread out while voices change; a test
    // that renders itself passes none.
    explicit EngineMixer(MixerCore& core, std::function<void()> lock = {},
                         std::function<void()> unlock = {});

    void played(engine::AudioSource& source) override;
    void stopped(engine::AudioSource& source) override;

    // Once a frame after engine.frame(): follows volume, pitch and loop
    // changes, drops voices of finished or destroyed sources, picks up
    // sources that play without having been announced (started before this
    // mixer was installed) and starts sources whose clip has just been made,
    // where they would be by now.
    void sync(engine::Engine& engine);
    void stopAll();

    // The loudest each clip has been heard so far, by clip name: its samples
    // × the gain it was mixed at (source volume, overall volume, listener).
    const std::map<std::string, float>& heardPeaks() const { return heardPeaks_; }

    // 0 when the scene has listeners and every one is switched off (or on an
    // inactive object), else 1. A scene without a listener is heard.
    static float listenerGain(engine::Engine& engine);
    // What one source sounds at: its volume × the global listener volume ×
    // the listener's switch; 0 for a switched-off source or inactive object.
    static float sourceGain(const engine::AudioSource& source, float listenerVolume,
                            float listenerSwitch);
    // Its pitch; an engine hum on a vehicle follows the vehicle's speed.
    static float sourcePitch(const engine::AudioSource& source);

    ClipBank& bank() { return bank_; }

  private:
    struct Playing {
        engine::Ref<engine::AudioSource> source;
        MixerCore::Key key = 0;
        double startedAt = 0.0;
        bool waiting = false;  // its clip is still being made
        std::string clip;      // name of the clip the voice plays
    };
    void meterPlaying();
    void startVoice(engine::AudioSource& source, double offsetSeconds);
    void lock() {
        if (lock_)
            lock_();
    }
    void unlock() {
        if (unlock_)
            unlock_();
    }

    MixerCore& core_;
    ClipBank bank_;
    std::function<void()> lock_, unlock_;
    std::vector<Playing> playing_;
    std::vector<engine::AudioSource*> ready_;  // this sync's sources whose clip is ready
    float listenerVolume_ = 1.0f;
    float listenerSwitch_ = 1.0f;
    std::map<std::string, float> heardPeaks_;
};

}  // namespace app
