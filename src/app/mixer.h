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
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/clip_synth.h"
#include "engine/audio.h"
#include "engine/engine.h"

namespace engine {
class Engine;
}

namespace app {

using ClipSamples = std::shared_ptr<const std::vector<float>>;

// A clip as the bank keeps it while a scene uses it: 16 bits a sample, half
// the memory of floats, with its rounding far under anything heard (a step
// is 1/32767 of full scale); the mix itself works in floats.
struct ClipPcm {
    static constexpr float kStep = 1.0f / 32767.0f;
    std::vector<std::int16_t> samples;
    explicit ClipPcm(const std::vector<float>& from);
    float operator[](std::size_t i) const { return static_cast<float>(samples[i]) * kStep; }
    std::size_t size() const { return samples.size(); }
    bool empty() const { return samples.empty(); }
};
using ClipPcmSamples = std::shared_ptr<const ClipPcm>;

// One voice's music, made a little ahead of where the voice plays it: a ring
// of samples that the feeder fills a piece at a time (never on the audio
// thread) and the voice reads, with nothing locked between the two. Samples
// are numbered from the clip's start and count on past its end when it loops
// (sample u is the track's sample u mod size).
class ClipStream {
  public:
    static constexpr std::size_t kRingSamples = std::size_t{1} << 16;  // 1.4 s at 48 kHz

    // Starts `startSeconds` into the clip (wrapped into it: a stream loops).
    ClipStream(std::shared_ptr<const MusicScore> score, double startSeconds);
    const MusicScore& score() const { return *score_; }
    double startPosition() const { return start_; }  // in samples, [0, size)

    // Feeder side: makes samples until the ring is full, or `most` of them.
    void fill(std::size_t most = kRingSamples);
    std::size_t ahead() const;  // samples made that the voice has not played yet

    // Audio side. Samples [from, written()) may be read; after a block the
    // voice says where it stands, which frees what lies before.
    std::uint64_t written() const { return written_.load(std::memory_order_acquire); }
    float at(std::uint64_t u) const { return ring_[u & (kRingSamples - 1)]; }
    void readTo(std::uint64_t u) { read_.store(u, std::memory_order_release); }

  private:
    std::shared_ptr<const MusicScore> score_;
    double start_ = 0.0;
    std::vector<float> ring_;
    std::atomic<std::uint64_t> written_{0}, read_{0};
    // The feeder's piece in hand.
    std::vector<float> piece_;
    std::size_t pieceIndex_ = static_cast<std::size_t>(-1);
};

// Keeps every playing stream filled: on its own thread when the mix is made
// on the audio device's thread, or when pump() is called (a mix made in step
// with the frames, and tests). Streams no voice plays any more are let go.
class StreamFeeder {
  public:
    static constexpr int kPeriodMs = 10;  // the device asks for about 21 ms a block

    explicit StreamFeeder(bool ownThread);
    ~StreamFeeder();
    StreamFeeder(const StreamFeeder&) = delete;
    StreamFeeder& operator=(const StreamFeeder&) = delete;

    void add(std::shared_ptr<ClipStream> stream);
    void pump();
    std::size_t streamCount();

  private:
    void run();
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    std::vector<std::shared_ptr<ClipStream>> streams_;
    std::vector<std::shared_ptr<ClipStream>> pumping_;  // the feeder's copy of the list
    std::thread thread_;
};

class MixerCore {
  public:
    static constexpr int kMaxVoices = 48;
    static constexpr float kLimiterKnee = 0.85f;
    using Key = std::uintptr_t;

    explicit MixerCore(int sampleRate) : sampleRate_(sampleRate) {}
    int sampleRate() const { return sampleRate_; }

    // Control side. Starting a key that plays replaces its voice (a source
    // plays one clip at a time; the old sound fades out as after a stop).
    // `offsetSeconds` skips into the clip. When every voice is busy the new
    // sound is dropped.
    void start(Key key, ClipSamples samples, float gain, float pitch, bool loop,
               double offsetSeconds = 0.0);
    void start(Key key, ClipPcmSamples samples, float gain, float pitch, bool loop,
               double offsetSeconds = 0.0);
    // The same for streamed music: the voice starts where the stream does.
    void start(Key key, std::shared_ptr<ClipStream> stream, float gain, float pitch, bool loop);
    // A stopped voice is silent to the key at once (not playing, not
    // counted, the key free to start again) but fades out over the next
    // render block rather than cutting off mid-wave, which clicks.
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
    // Render blocks in which a streamed voice found its next samples not yet
    // made (heard as a gap); 0 while the feeder keeps ahead.
    std::uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }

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
        ClipPcmSamples pcm;                  // instead of samples, for the bank's clips
        std::shared_ptr<ClipStream> stream;  // instead of samples, for music
        double position = 0.0;               // in samples; a stream's counts on past the end
        double passEnd = 0.0;                // a stream's: where its pass through the clip ends
        float gain = 0.0f;                   // target
        float currentGain = 0.0f;
        float pitch = 1.0f;
        bool loop = false;
        float peak = 0.0f;       // since the last takePeak, kept after the voice ends
        bool releasing = false;  // stopped: fading to silence over its last block
    };
    Voice* find(Key key);
    const Voice* find(Key key) const;
    Voice* claim(Key key);  // a free voice, else a fading one, else null
    Voice* begin(Key key, float gain, float pitch, bool loop);
    // Points the begun voice `v` at `offsetSeconds` into a clip of `length`
    // samples; false (and the voice ended) when a one-shot starts past its end.
    bool place(Voice& v, std::size_t length, double offsetSeconds);
    // Starts a voice on a clip held whole, kept in the voice's `slot`.
    template <class Samples>
    void startHeld(Key key, Samples samples, Samples Voice::*slot, float gain, float pitch,
                   bool loop, double offsetSeconds);
    template <class Samples>
    void renderClip(Voice& v, const Samples& s, float* out, int frames);
    void renderStream(Voice& v, float* out, int frames);

    int sampleRate_;
    std::array<Voice, kMaxVoices> voices_;
    std::atomic<std::uint64_t> underruns_{0};
};

// A clip as the bank hands it out: its samples, or for music the score
// its voices are streamed from.
struct MadeClip {
    ClipPcmSamples samples;
    std::shared_ptr<const MusicScore> score;
    explicit operator bool() const { return samples || score; }
};

// Synthesised clips by name and length, made once and kept while a scene
// uses them. Clips longer than kBackgroundSeconds (music, ambience) are made
// on a worker thread so a scene start does not stall the frame; until then
// get() answers an empty clip.
class ClipBank {
  public:
    static constexpr float kBackgroundSeconds = 3.0f;
    using Name = std::pair<std::string, float>;  // a clip's name and length

    explicit ClipBank(int sampleRate) : sampleRate_(sampleRate) {}
    MadeClip get(const engine::AudioClip& clip);
    // Starts making a short clip on a worker thread ahead of its first
    // play, so that the frame it starts in does not make it (a siren takes
    // several milliseconds); get() then waits for it if it is not done yet.
    // Longer clips are left to their first get().
    void prepare(const engine::AudioClip& clip);
    // Blocks until every clip being made is ready.
    void waitForPending();
    std::size_t size() const { return clips_.size(); }
    // Lets go of every clip that is not in `used` and that no voice plays;
    // one asked for again is made again.
    void keepOnly(const std::vector<Name>& used);

  private:
    struct Entry {
        MadeClip ready;
        std::shared_future<MadeClip> making;
    };
    int sampleRate_;
    std::map<Name, Entry> clips_;
};

class EngineMixer : public engine::Mixer {
  public:
    // `lock`/`unlock` keep the audio thread out while voices change, and
    // then music is streamed from a thread of the mixer's own; a test that
    // renders itself passes none, and sync() keeps the streams filled.
    explicit EngineMixer(MixerCore& core, std::function<void()> lock = {},
                         std::function<void()> unlock = {});

    void played(engine::AudioSource& source) override;
    void stopped(engine::AudioSource& source) override;
    // Makes a short clip ahead (ClipBank::prepare), kept at least through
    // the next change of scene.
    void prepare(const engine::AudioClip& clip) override;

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
    StreamFeeder& feeder() { return feeder_; }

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

    void letGoOfUnusedClips(engine::Engine& engine);

    MixerCore& core_;
    ClipBank bank_;
    std::function<void()> lock_, unlock_;
    StreamFeeder feeder_;
    int scene_ = -1;          // the scene of the last sync
    bool letGoNext_ = false;  // the scene changed: the next sync lets go of its clips
    std::vector<Playing> playing_;
    std::vector<ClipBank::Name> prepared_;     // asked for ahead since the clips were last let go
    std::vector<engine::AudioSource*> ready_;  // this sync's sources whose clip is ready
    engine::ActiveComponents<engine::AudioSource> sources_;
    float listenerVolume_ = 1.0f;
    float listenerSwitch_ = 1.0f;
    std::map<std::string, float> heardPeaks_;
};

}  // namespace app
