#include "app/clip_synth.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>

namespace app {

namespace {

constexpr double kTwoPi = 6.283185307179586;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool hasAny(const std::string& s, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (s.find(w) != std::string::npos)
            return true;
    return false;
}

std::uint32_t hashName(std::string_view s) {
    std::uint32_t h = 2166136261u;
    for (char c : s) {
        h ^= static_cast<std::uint8_t>(std::tolower(static_cast<unsigned char>(c)));
        h *= 16777619u;
    }
    return h ? h : 1u;
}

// Deterministic noise: xorshift32, uniform in -1..1.
struct Rng {
    std::uint32_t s;
    float next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<float>(s) / 2147483648.0f - 1.0f;
    }
    float unit() { return next() * 0.5f + 0.5f; }
    int below(int n) { return static_cast<int>(unit() * static_cast<float>(n)) % n; }
};

// One-pole low-pass; `a` from the cut-off frequency.
struct LowPass {
    float y = 0.0f;
    float a = 1.0f;
    void setCutoff(double hz, int rate) {
        a = static_cast<float>(1.0 - std::exp(-kTwoPi * hz / rate));
    }
    float step(float x) {
        y += a * (x - y);
        return y;
    }
};

// A sine by table: synthesis spends most of its time here, and a minute of
// music is millions of samples.
struct SineTable {
    static constexpr int kSize = 4096;  // a power of two: the index wraps by mask
    double values[kSize + 1];
    SineTable() {
        for (int i = 0; i <= kSize; ++i)
            values[i] = std::sin(kTwoPi * i / kSize);
    }
};
const SineTable kSine;

double fastSin(double phase) {
    const double x = phase * (SineTable::kSize / kTwoPi);
    long long whole = static_cast<long long>(x);
    if (x < static_cast<double>(whole))
        --whole;  // floor, without a libm call
    const double f = x - static_cast<double>(whole);
    const auto i = static_cast<std::size_t>(whole & (SineTable::kSize - 1));
    return kSine.values[i] + (kSine.values[i + 1] - kSine.values[i]) * f;
}

double semitone(double hz, double steps) {
    return hz * std::pow(2.0, steps / 12.0);
}

enum class Wave { Sine, Triangle, Square, Saw };

double wave(Wave w, double phase) {
    switch (w) {
        case Wave::Triangle: {
            const double x = phase / kTwoPi + 0.5;
            long long whole = static_cast<long long>(x);
            if (x < static_cast<double>(whole))
                --whole;
            return 4.0 * std::abs(x - static_cast<double>(whole) - 0.5) - 1.0;
        }
        case Wave::Square:  // a soft square: odd harmonics only, no harsh edge
            return fastSin(phase) + fastSin(3 * phase) / 3 + fastSin(5 * phase) / 5;
        case Wave::Saw:
            return fastSin(phase) + fastSin(2 * phase) / 2 + fastSin(3 * phase) / 3 +
                   fastSin(4 * phase) / 4;
        case Wave::Sine:
        default:
            return fastSin(phase);
    }
}

// Where a sound is written: the samples [base, base + count) of a clip of
// `length` samples. Most sounds are made whole (base 0, count = length);
// music is made a piece at a time, each piece a window onto the same track.
struct Track {
    float* data = nullptr;
    std::size_t length = 0;
    std::size_t base = 0, count = 0;
};
Track wholeTrack(std::vector<float>& out) {
    return {out.data(), out.size(), 0, out.size()};
}

// The samples of [start, start + length) seconds, clipped to the clip.
struct Span {
    std::size_t begin = 0, end = 0;
};
Span spanOf(const Track& out, int rate, double start, double length) {
    const double n = static_cast<double>(out.length);
    const double b = std::clamp(start * rate, 0.0, n);
    const double e = std::clamp((start + length) * rate, 0.0, n);
    return {static_cast<std::size_t>(b), static_cast<std::size_t>(e)};
}
Span spanOf(const std::vector<float>& out, int rate, double start, double length) {
    return spanOf(Track{nullptr, out.size(), 0, 0}, rate, start, length);
}
// The part of a span that lies in the track's window.
Span inWindow(const Track& out, Span s) {
    return {std::max(s.begin, out.base), std::min(s.end, out.base + out.count)};
}

// Zero at both ends: rises over `attack`, falls over `release` to the end.
double envelope(double t, double length, double attack, double release) {
    if (t < 0 || t >= length)
        return 0.0;
    double e = 1.0;
    if (attack > 0 && t < attack)
        e = t / attack;
    const double left = length - t;
    if (release > 0 && left < release)
        e = std::min(e, left / release);
    return e;
}

void addTone(const Track& out, int rate, double start, double length, double hz, double amp, Wave w,
             double attack, double release, double decayPerSecond = 0.0) {
    const Span s = spanOf(out, rate, start, length);
    const Span in = inWindow(out, s);
    if (in.begin >= in.end)
        return;
    // The decay as a running product: one multiply a sample instead of an exp.
    const double step = std::exp(-std::max(decayPerSecond, 0.0) / rate);
    double decay =
        std::exp(-std::max(decayPerSecond, 0.0) * (static_cast<double>(s.begin) / rate - start));
    for (std::size_t i = s.begin; i < in.begin; ++i)
        decay *= step;  // only where a window cuts the note: the same product as the whole clip
    for (std::size_t i = in.begin; i < in.end; ++i) {
        const double t = static_cast<double>(i) / rate - start;
        const double e = envelope(t, length, attack, release) * decay;
        decay *= step;
        out.data[i - out.base] += static_cast<float>(amp * e * wave(w, kTwoPi * hz * t));
    }
}
void addTone(std::vector<float>& out, int rate, double start, double length, double hz, double amp,
             Wave w, double attack, double release, double decayPerSecond = 0.0) {
    addTone(wholeTrack(out), rate, start, length, hz, amp, w, attack, release, decayPerSecond);
}

// A noise hit that decays exponentially; bright ones drop the low end. The
// noise is drawn for every sample of the hit, also outside the window, so
// that what follows draws the same numbers as in the whole clip.
void addNoiseHit(const Track& out, int rate, Rng& rng, double start, double length, double amp,
                 double decayPerSecond, bool bright) {
    const Span s = spanOf(out, rate, start, length);
    const Span in = inWindow(out, s);
    if (in.begin >= in.end) {
        for (std::size_t i = s.begin; i < s.end; ++i)
            rng.next();
        return;
    }
    float prev = 0.0f;
    const double step = std::exp(-decayPerSecond / rate);
    double decay = std::exp(-decayPerSecond * (static_cast<double>(s.begin) / rate - start));
    for (std::size_t i = s.begin; i < s.end; ++i) {
        const float n = rng.next();
        const float v = bright ? n - prev : n;
        prev = n;
        if (i >= in.begin && i < in.end) {
            const double t = static_cast<double>(i) / rate - start;
            const double e = envelope(t, length, 0.001, 0.01) * decay;
            out.data[i - out.base] += static_cast<float>(amp * e * v);
        }
        decay *= step;
    }
}
void addNoiseHit(std::vector<float>& out, int rate, Rng& rng, double start, double length,
                 double amp, double decayPerSecond, bool bright) {
    addNoiseHit(wholeTrack(out), rate, rng, start, length, amp, decayPerSecond, bright);
}

// A kick drum: a sine that drops in pitch as it decays.
void addKick(const Track& out, int rate, double start, double length, double amp) {
    const Span s = spanOf(out, rate, start, length);
    const Span in = inWindow(out, s);
    if (in.begin >= in.end)
        return;
    double phase = 0.0;
    const double t0 = static_cast<double>(s.begin) / rate - start;
    double sweep = std::exp(-t0 * 30.0), body = std::exp(-t0 * 14.0);
    const double sweepStep = std::exp(-30.0 / rate), bodyStep = std::exp(-14.0 / rate);
    for (std::size_t i = s.begin; i < in.end; ++i) {
        phase += kTwoPi * (50.0 + 110.0 * sweep) / rate;
        if (i >= in.begin) {
            const double t = static_cast<double>(i) / rate - start;
            const double e = envelope(t, length, 0.002, 0.02) * body;
            out.data[i - out.base] += static_cast<float>(amp * e * fastSin(phase));
        }
        sweep *= sweepStep;
        body *= bodyStep;
    }
}

// Generates `n + fade` samples with `make`, then folds the tail over the
// head so the end runs on into the beginning without a jump.
template <class F>
std::vector<float> seamless(std::size_t n, int rate, F&& make) {
    const std::size_t fade = std::min<std::size_t>(n / 2, static_cast<std::size_t>(rate / 10));
    std::vector<float> s(n + fade, 0.0f);
    make(s);
    for (std::size_t i = 0; i < fade; ++i) {
        const float w = static_cast<float>(i) / static_cast<float>(fade);
        s[i] = s[i] * w + s[n + i] * (1.0f - w);
    }
    s.resize(n);
    return s;
}

// ---- music ---------------------------------------------------------------------------

// Four chords, one bar of four beats each. Every note starts inside its own
// beat and ends by the next one's start, so the loop's end is silent where
// its beginning starts, and a beat can be made on its own once it is known
// where the melody's walk and the noise stood when it began.
}  // namespace

struct MusicPlan {
    int rate = 0;
    std::size_t length = 0;  // samples
    bool gameplay = false;
    int beats = 0;
    double beat = 0.0;  // seconds
    double root = 0.0;  // Hz
    struct BeatStart {
        std::uint32_t noise = 1;
        int melodyStep = 2;
    };
    std::vector<BeatStart> starts;    // per beat
    std::vector<std::size_t> begins;  // per beat its first sample, then `length`
};

namespace {

constexpr std::array<int, 5> kKeys = {0, 2, 3, 5, 7};

// Adds beat `b` into `out` (only what falls in its window) and moves the
// melody's walk and the noise on past it.
void addBeat(const Track& out, const MusicPlan& plan, int b, Rng& rng, int& melodyStep) {
    const int rate = plan.rate;
    const double beat = plan.beat;
    const bool gameplay = plan.gameplay;
    // Chords as (root step, third).
    static constexpr std::array<std::array<int, 2>, 4> kMenu = {{{0, 4}, {7, 4}, {9, 3}, {5, 4}}};
    static constexpr std::array<std::array<int, 2>, 4> kPlay = {{{0, 3}, {8, 4}, {3, 4}, {10, 4}}};
    static constexpr std::array<int, 5> kPentatonic = {0, 2, 4, 7, 9};
    const auto& prog = gameplay ? kPlay : kMenu;

    const double t0 = b * beat;
    const auto& chord = prog[static_cast<std::size_t>((b / 4) % 4)];
    const double chordRoot = semitone(plan.root, chord[0]);
    // Bass on every beat (gameplay: octave bounce on the off-beat).
    addTone(out, rate, t0, beat * 0.9, chordRoot, 0.32, Wave::Triangle, 0.005, 0.06);
    if (gameplay)
        addTone(out, rate, t0 + beat * 0.5, beat * 0.45, chordRoot * 2, 0.18, Wave::Triangle, 0.004,
                0.05);
    // A soft chord pad.
    for (int tone : {0, chord[1], 7})
        addTone(out, rate, t0, beat, semitone(chordRoot * 2, tone), gameplay ? 0.05 : 0.08,
                Wave::Sine, beat * 0.2, beat * 0.4);
    // Melody: two notes a beat, a random walk on the pentatonic scale.
    for (int half = 0; half < 2; ++half) {
        if (rng.unit() < 0.22f)
            continue;
        melodyStep = std::clamp(melodyStep + rng.below(5) - 2, 0, 9);
        const int octave = melodyStep / 5;
        const int step = kPentatonic[static_cast<std::size_t>(melodyStep % 5)] + 12 * octave;
        addTone(out, rate, t0 + half * beat * 0.5, beat * 0.45,
                semitone(plan.root * 4, step + kKeys[0]), 0.11, gameplay ? Wave::Saw : Wave::Square,
                0.004, beat * 0.2, 3.0);
    }
    if (gameplay) {
        addKick(out, rate, t0, beat * 0.9, 0.55);
        addNoiseHit(out, rate, rng, t0 + beat * 0.5, beat * 0.3, 0.12, 45.0, true);
        if (b % 2 == 1)
            addNoiseHit(out, rate, rng, t0, beat * 0.6, 0.22, 16.0, false);
    }
}

// The beats, and where the walk and the noise stand at each: one pass that
// writes nothing (a window of no samples), so it costs a small part of making
// the music.
MusicPlan planMusic(std::size_t length, int rate, double seconds, std::uint32_t seed,
                    bool gameplay) {
    MusicPlan plan;
    plan.rate = rate;
    plan.length = length;
    plan.gameplay = gameplay;
    const double beatGuess = gameplay ? 0.42 : 0.6;
    plan.beats = std::max(2, static_cast<int>(std::lround(seconds / beatGuess)));
    plan.beat = seconds / plan.beats;
    plan.root = semitone(110.0, kKeys[seed % kKeys.size()]);  // around A2
    const Track nothing{nullptr, length, 0, 0};
    Rng rng{seed};
    int melodyStep = 2;
    for (int b = 0; b < plan.beats; ++b) {
        plan.starts.push_back({rng.s, melodyStep});
        plan.begins.push_back(spanOf(nothing, rate, b * plan.beat, 0.0).begin);
        addBeat(nothing, plan, b, rng, melodyStep);
    }
    plan.begins.push_back(length);
    return plan;
}

void makeMusic(std::vector<float>& out, const MusicPlan& plan, std::uint32_t seed) {
    Rng rng{seed};
    int melodyStep = 2;
    for (int b = 0; b < plan.beats; ++b)
        addBeat(wholeTrack(out), plan, b, rng, melodyStep);
}

// The music's level is set by its first eight bars: their loudest sample is
// made the clip's peak. It is known after making those bars alone, so the
// music can be played while it is made. Later bars play the same chords and
// may peak a little higher: the game's two tracks at 44.1 or 48 kHz by at
// most 0.07 dB, other lengths and rates by up to about 1 dB. The level is
// clamped to full scale.
constexpr int kMusicLevelBeats = 32;

float musicGain(float referencePeak, ClipKind kind) {
    return referencePeak > 0.0f ? clipPeak(kind) / referencePeak : 1.0f;
}

void applyGain(float* s, std::size_t n, float gain) {
    for (std::size_t i = 0; i < n; ++i)
        s[i] = std::clamp(s[i] * gain, -1.0f, 1.0f);
}

float peakOf(const float* s, std::size_t n) {
    float peak = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
        peak = std::max(peak, std::abs(s[i]));
    return peak;
}

// ---- continuous sounds ---------------------------------------------------------------

// Harmonics of a fundamental that completes whole cycles in the loop.
void makeEngineHum(std::vector<float>& out, int rate, double seconds) {
    const double cycles = 2.0 * std::max(1.0, std::round(19.0 * seconds));
    const double f0 = cycles / seconds;  // about 38 Hz
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double p = kTwoPi * f0 * static_cast<double>(i) / rate;
        double s = 0.55 * fastSin(p) + 0.35 * fastSin(2 * p + 0.3) + 0.25 * fastSin(3 * p) +
                   0.12 * fastSin(4 * p + 1.0) + 0.08 * fastSin(6 * p + 0.5);
        s *= 0.8 + 0.2 * fastSin(0.5 * p);  // the firing beat of the cylinders
        out[i] = static_cast<float>(std::tanh(1.4 * s));
    }
}

// Rubber sliding on tarmac: a bright, wavering squeal over a rough hiss.
void makeTyreSqueal(std::vector<float>& out, int rate, double seconds, std::uint32_t seed) {
    Rng rng{seed};
    LowPass lo, hi;
    lo.setCutoff(4500, rate);
    hi.setCutoff(1500, rate);
    const double cycles = std::max(1.0, std::round(3.0 * seconds));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double wobble = fastSin(kTwoPi * cycles / seconds * t);
        const double tone = fastSin(kTwoPi * (1150.0 * t + 18.0 * wobble / kTwoPi)) +
                            0.4 * fastSin(kTwoPi * 2300.0 * t);
        const float n = rng.next();
        out[i] = static_cast<float>(0.55 * tone * (0.8 + 0.2 * wobble) +
                                    0.6 * (lo.step(n) - hi.step(n)));
    }
}

// Air rushing past the car: low, slowly swelling noise.
void makeWind(std::vector<float>& out, int rate, double seconds, std::uint32_t seed) {
    Rng rng{seed};
    LowPass lo, lo2;
    lo.setCutoff(700, rate);
    lo2.setCutoff(120, rate);
    const double cycles = std::max(1.0, std::round(0.7 * seconds));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const float n = rng.next();
        const double gust = 0.75 + 0.25 * fastSin(kTwoPi * cycles / seconds * t);
        out[i] = static_cast<float>(gust * (lo.step(n) - 0.6 * lo2.step(n)));
    }
}

// A heavy landing: a falling low thud with a short rattle of the body.
void makeThump(std::vector<float>& out, int rate, double seconds, Rng& rng) {
    LowPass lo;
    lo.setCutoff(900, rate);
    const double len = std::min(seconds, 0.6);
    double phase = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        if (t >= len)
            break;
        const double hz = 45.0 + 70.0 * std::exp(-t * 18.0);
        phase += kTwoPi * hz / rate;
        const double body = fastSin(phase) * std::exp(-t * 9.0);
        const double rattle = lo.step(rng.next()) * std::exp(-t * 25.0);
        out[i] = static_cast<float>(envelope(t, len, 0.002, len * 0.4) * (body + 0.8 * rattle));
    }
}

void makeNitro(std::vector<float>& out, int rate, std::uint32_t seed) {
    Rng rng{seed};
    LowPass lo, hi;
    lo.setCutoff(5000, rate);
    hi.setCutoff(900, rate);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float n = rng.next();
        const float band = lo.step(n) - hi.step(n);  // a hiss between ~0.9 and 5 kHz
        const double t = static_cast<double>(i) / rate;
        out[i] = 0.9f * band + 0.15f * static_cast<float>(fastSin(kTwoPi * 70 * t));
    }
}

// A two-pole band-pass (the usual biquad), for voice formants.
struct BandPass {
    double b0 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    void set(double hz, double q, int rate) {
        const double w = kTwoPi * hz / rate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2.0 * std::cos(w) / a0;
        a2 = (1.0 - alpha) / a0;
    }
    double step(double x) {
        const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// A stand full of people: a breathy roar through two vowel formants that
// swells and settles, a dense patter of hand claps, and whoops rising out of it.
void makeCrowd(std::vector<float>& out, int rate, double seconds, std::uint32_t seed) {
    Rng rng{seed};
    BandPass ah, eh, air;
    ah.set(750, 1.2, rate);
    eh.set(1650, 1.6, rate);
    air.set(3200, 0.9, rate);
    LowPass body;
    body.setCutoff(320, rate);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double n = rng.next();
        const double swell = 0.7 + 0.2 * fastSin(kTwoPi * t / seconds) +
                             0.1 * fastSin(kTwoPi * t * 2.0 / seconds + 1.3);
        const double roar = 1.6 * ah.step(n) + 1.0 * eh.step(n) + 0.35 * air.step(n) +
                            0.6 * body.step(static_cast<float>(n));
        out[i] = static_cast<float>(swell * roar);
    }
    // Claps: short bright bursts, a few hundred people clapping out of step.
    const int claps = static_cast<int>(seconds * 45);
    for (int k = 0; k < claps; ++k)
        addNoiseHit(out, rate, rng, rng.unit() * seconds, 0.025, 0.12 + 0.12 * rng.unit(), 160.0,
                    true);
    // Whoops: a voice gliding up and falling away, with a little vibrato,
    // made of a few harmonics shaped like an "oo" to "ah".
    const int whoops = static_cast<int>(seconds * 2.5) + 1;
    for (int v = 0; v < whoops; ++v) {
        const double start = rng.unit() * seconds;
        const double length = 0.5 + 0.5 * rng.unit();
        const double hz = 320 + 260 * rng.unit();
        const Span sp = spanOf(out, rate, start, length);
        double phase = 0.0;
        for (std::size_t i = sp.begin; i < sp.end; ++i) {
            const double t = static_cast<double>(i) / rate - start;
            const double u = t / length;
            const double f = hz * (1.0 + 0.45 * std::sin(3.14159 * std::min(1.0, u * 1.4))) *
                             (1.0 + 0.015 * fastSin(kTwoPi * 5.5 * t));
            phase += kTwoPi * f / rate;
            const double voice =
                fastSin(phase) + 0.5 * fastSin(2 * phase) * u + 0.25 * fastSin(3 * phase) * u;
            out[i] += static_cast<float>(0.05 * envelope(t, length, 0.08, length * 0.6) * voice);
        }
    }
}

void makeTrain(std::vector<float>& out, int rate, double seconds, std::uint32_t seed) {
    Rng rng{seed};
    LowPass rumble;
    rumble.setCutoff(180, rate);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        out[i] = static_cast<float>(1.2 * rumble.step(rng.next()) + 0.2 * fastSin(kTwoPi * 42 * t));
    }
    // Wheels over rail joints: a pair of clacks twice a second.
    for (double t = 0.05; t < seconds; t += 0.5) {
        addNoiseHit(out, rate, rng, t, 0.06, 0.45, 60.0, true);
        addNoiseHit(out, rate, rng, t + 0.11, 0.06, 0.4, 60.0, true);
    }
    // The horn: a two-note chord over the first part.
    const double horn = std::min(1.4, seconds * 0.4);
    for (double hz : {220.0, 277.18})
        addTone(out, rate, 0.1, horn, hz, 0.22, Wave::Saw, 0.05, 0.2);
}

// An ambulance some way off: a wail gliding up and down a whole number of
// times per loop, a rounded tone (a fundamental and two soft harmonics,
// dulled by distance), with the slight waver of a moving siren.
void makeSiren(std::vector<float>& out, int rate, double seconds) {
    const double sweeps = std::max(1.0, std::round(seconds / 1.5));
    const double period = seconds / sweeps;
    LowPass distance;
    distance.setCutoff(2400, rate);
    double phase = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // Up quickly, down slowly: the shape of a real wail.
        const double u = std::fmod(t, period) / period;
        const double rise =
            u < 0.4 ? std::sin(1.5708 * u / 0.4) : std::cos(1.5708 * (u - 0.4) / 0.6);
        const double hz = 680.0 + 560.0 * rise * rise;
        phase += kTwoPi * hz * (1.0 + 0.004 * fastSin(kTwoPi * 7 * t)) / rate;
        const double tone = fastSin(phase) + 0.3 * fastSin(2 * phase) + 0.12 * fastSin(3 * phase);
        out[i] = distance.step(static_cast<float>(0.6 * tone));
    }
}

void makeLift(std::vector<float>& out, int rate, std::uint32_t seed) {
    Rng rng{seed};
    LowPass air;
    air.setCutoff(400, rate);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        out[i] = static_cast<float>(0.45 * fastSin(kTwoPi * 100 * t) +
                                    0.2 * fastSin(kTwoPi * 200 * t + 0.7) +
                                    0.05 * fastSin(kTwoPi * 820 * t) + 0.3 * air.step(rng.next()));
    }
}

// ---- one-shots -----------------------------------------------------------------------

void makeClick(std::vector<float>& out, int rate, Rng& rng) {
    addTone(out, rate, 0.0, 0.05, 1800, 0.6, Wave::Sine, 0.0005, 0.01, 70);
    addTone(out, rate, 0.0, 0.05, 600, 0.4, Wave::Sine, 0.0005, 0.01, 50);
    addNoiseHit(out, rate, rng, 0.0, 0.006, 0.4, 300, true);
}

void makeCoin(std::vector<float>& out, int rate, double seconds) {
    const double b5 = 987.77, e6 = 1318.51;
    if (seconds < 0.3) {
        addTone(out, rate, 0.0, 0.06, b5, 0.4, Wave::Square, 0.002, 0.01);
        addTone(out, rate, 0.06, seconds - 0.06, e6, 0.4, Wave::Square, 0.002, 0.05, 8);
        return;
    }
    // The coin add-up: a tick every 90 ms, alternating a little in pitch.
    int n = 0;
    for (double t = 0.0; t + 0.08 <= seconds; t += 0.09, ++n)
        addTone(out, rate, t, 0.08, n % 2 ? e6 : b5 * 1.5, 0.35, Wave::Square, 0.002, 0.03, 20);
}

void makeUnlock(std::vector<float>& out, int rate, double seconds, Rng& rng) {
    const double step = std::min(0.09, seconds / 8);
    const double c5 = 523.25;
    int i = 0;
    for (int semis : {0, 4, 7, 12, 16}) {
        const double t = i++ * step;
        addTone(out, rate, t, seconds - t, semitone(c5, semis), 0.25, Wave::Square, 0.003, 0.05,
                4.0);
    }
    for (int k = 0; k < 12; ++k) {
        const double t = rng.unit() * seconds * 0.8;
        addTone(out, rate, t, 0.12, 2000 + 2000 * rng.unit(), 0.08, Wave::Sine, 0.002, 0.08);
    }
}

// The starter cranks, the engine catches with one swell of revs and settles
// into a quiet idle for the hum to take over: the loudest moment is the catch,
// a few hundredths of a second, not the whole clip.
void makeEngineStart(std::vector<float>& out, int rate, double seconds) {
    const double crank = std::min(0.7, seconds * 0.38);
    constexpr double kSwell = 0.08;  // from the first firing to the top of the revs
    double whine = 0.0, firing = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double s = 0.0;
        // Starter motor: a whine that spins up, pulsing with each compression
        // stroke and a dull thud under it; it lets go just after the catch.
        const double spin = std::min(1.0, t / crank);
        whine += kTwoPi * (150.0 + 60.0 * spin) / rate;
        const double stroke = 0.5 + 0.5 * fastSin(kTwoPi * (7.0 + 3.0 * spin) * t);
        const double starter =
            t < crank ? envelope(t, crank, 0.03, 0.0) : std::max(0.0, 1.0 - (t - crank) / 0.12);
        if (starter > 0.0)
            s += starter * (0.22 * stroke * wave(Wave::Saw, whine) +
                            0.18 * stroke * stroke * stroke * fastSin(whine / 3.0));
        if (t >= crank) {
            // The engine catches: the revs flare and fall back to idle while
            // the level swells to the top and settles under half of it.
            const double u = t - crank;
            const double hz = 38.0 + 52.0 * std::exp(-u * 4.0) * std::min(1.0, u / kSwell);
            firing += kTwoPi * hz / rate;
            // The idle it settles to fades out towards the end as the
            // engine's own hum takes over.
            const double hold = std::min(0.3, (seconds - crank) * 0.5);
            const double handOver = std::clamp((seconds - t) / (seconds - crank - hold), 0.0, 1.0);
            const double level = std::min(1.0, 0.35 + 0.65 * u / kSwell) *
                                 (0.4 + 0.6 * std::exp(-std::max(0.0, u - kSwell) * 6.0)) *
                                 handOver;
            const double e =
                0.55 * fastSin(firing) + 0.3 * fastSin(2 * firing) + 0.2 * fastSin(3 * firing);
            s += level * std::tanh(1.5 * e);
        }
        out[i] = static_cast<float>(s);
    }
}

void makeBlowOff(std::vector<float>& out, int rate, double seconds, Rng& rng) {
    LowPass lo, hi;
    const double len = std::min(seconds, 0.8);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        if (t >= len)
            break;
        const double cut = 600 + 2600 * std::exp(-t * 5.0);
        lo.setCutoff(cut, rate);
        hi.setCutoff(cut * 0.4, rate);
        const float n = rng.next();
        const double e = envelope(t, len, 0.004, len * 0.5) * std::exp(-t * 4.0);
        out[i] = static_cast<float>(1.6 * e * (lo.step(n) - hi.step(n)));
    }
}

void makeLevelComplete(std::vector<float>& out, int rate, double seconds) {
    const double c5 = 523.25;
    const double step = std::min(0.13, seconds / 6);
    int i = 0;
    for (int semis : {0, 4, 7}) {
        addTone(out, rate, i * step, step * 0.95, semitone(c5, semis), 0.35, Wave::Square, 0.004,
                0.03);
        ++i;
    }
    const double held = 3 * step;
    for (int semis : {12, 7, 4, 0})
        addTone(out, rate, held, seconds - held, semitone(c5, semis), 0.2, Wave::Square, 0.01,
                (seconds - held) * 0.6, 1.0);
}

void makeLevelFail(std::vector<float>& out, int rate, double seconds) {
    const double g4 = 392.0;
    const double step = seconds / 4.5;
    for (int k = 0; k < 4; ++k) {
        const double len = k == 3 ? seconds - 3 * step : step * 0.95;
        const Span s = spanOf(out, rate, k * step, len);
        const double hz = semitone(g4, -k);
        for (std::size_t i = s.begin; i < s.end; ++i) {
            const double t = static_cast<double>(i) / rate - k * step;
            const double wobble = k == 3 ? 1.0 + 0.03 * fastSin(kTwoPi * 5 * t) : 1.0;
            out[i] += static_cast<float>(0.35 * envelope(t, len, 0.01, len * 0.4) *
                                         wave(Wave::Square, kTwoPi * hz * wobble * t));
        }
    }
}

void makeCountdown(std::vector<float>& out, int rate, double seconds) {
    // "3, 2, 1, go": three short beeps a second apart, then a long high one;
    // squeezed evenly into shorter clips.
    const double gap = seconds >= 3.2 ? 1.0 : seconds / 4.0;
    for (int k = 0; k < 3; ++k)
        addTone(out, rate, k * gap, std::min(0.18, gap * 0.6), 440.0, 0.5, Wave::Square, 0.003,
                0.02);
    const double go = 3 * gap;
    addTone(out, rate, go, std::min(0.55, seconds - go), 880.0, 0.5, Wave::Square, 0.003, 0.1);
}

void makeTransition(std::vector<float>& out, int rate, double seconds, Rng& rng) {
    LowPass lp;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double u = static_cast<double>(i) / rate / seconds;  // 0..1
        const double shape = fastSin(3.14159265 * u);
        lp.setCutoff(300 + 4500 * shape * shape, rate);
        out[i] = static_cast<float>(1.4 * shape * shape * lp.step(rng.next()));
    }
}

void makeGeneric(std::vector<float>& out, int rate, double seconds) {
    const double len = std::min(seconds, 1.0);
    addTone(out, rate, 0.0, len, 440.0, 0.5, Wave::Sine, 0.01, std::min(0.1, len * 0.5));
    addTone(out, rate, 0.0, len, 880.0, 0.12, Wave::Sine, 0.01, std::min(0.1, len * 0.5));
}

double clampedSeconds(float seconds) {
    return std::isfinite(seconds) ? std::clamp(static_cast<double>(seconds),
                                               double{kMinClipSeconds}, double{kMaxClipSeconds})
                                  : double{kMinClipSeconds};
}

void normalize(std::vector<float>& s, float peakTarget) {
    float peak = 0.0f;
    for (float v : s)
        peak = std::max(peak, std::abs(v));
    if (peak <= 0.0f)
        return;
    const float k = peakTarget / peak;
    for (float& v : s)
        v = std::clamp(v * k, -1.0f, 1.0f);
}

// One-shots end in silence, so a looping one-shot does not click.
void fadeOutEnd(std::vector<float>& s, int rate) {
    const std::size_t n = std::min(s.size() / 4, static_cast<std::size_t>(rate / 100));
    for (std::size_t i = 0; i < n; ++i)
        s[s.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(n);
}

}  // namespace

ClipKind classifyClip(std::string_view clipName) {
    const std::string s = lower(clipName);
    if (hasAny(s, {"blow"}))
        return ClipKind::BlowOff;
    if (hasAny(s, {"squeal", "screech", "skid"}))
        return ClipKind::TyreSqueal;
    if (hasAny(s, {"wind"}))
        return ClipKind::Wind;
    if (hasAny(s, {"thump", "landing", "impact"}))
        return ClipKind::Thump;
    if (hasAny(s, {"nitro", "nos", "boost"}))
        return ClipKind::Nitro;
    if (hasAny(s, {"carstart", "enginestart", "ignition", "starter"}))
        return ClipKind::EngineStart;
    if (hasAny(s, {"hum", "engine", "motor", "idle"}))
        return ClipKind::EngineHum;
    if (s.starts_with("mm") || hasAny(s, {"menu"}))
        return ClipKind::MenuMusic;
    if (s.starts_with("gp") || hasAny(s, {"gameplay", "music", "bgm", "theme"}))
        return ClipKind::GameplayMusic;
    if (hasAny(s, {"click", "button"}))
        return ClipKind::Click;
    if (hasAny(s, {"coin", "cash", "money"}))
        return ClipKind::Coin;
    if (hasAny(s, {"unlock", "purchase"}))
        return ClipKind::Unlock;
    if (hasAny(s, {"crowd", "cheer", "applause"}))
        return ClipKind::Crowd;
    if (hasAny(s, {"train"}))
        return ClipKind::Train;
    if (hasAny(s, {"lift", "elevator", "hydraulic"}))
        return ClipKind::Lift;
    if (hasAny(s, {"siren", "ambulance"}))
        return ClipKind::Siren;
    if (hasAny(s, {"complete", "victory", "success", "finish"}))
        return ClipKind::LevelComplete;
    if (hasAny(s, {"fail", "lose", "gameover"}))
        return ClipKind::LevelFail;
    if (hasAny(s, {"countdown", "count", "beep"}))
        return ClipKind::Countdown;
    if (hasAny(s, {"transition", "whoosh", "swoosh", "swish"}))
        return ClipKind::Transition;
    // Last: a looping track is music unless something above claimed it.
    if (hasAny(s, {"track", "loop", "stunt"}))
        return ClipKind::GameplayMusic;
    return ClipKind::Generic;
}

std::string_view clipKindName(ClipKind kind) {
    switch (kind) {
        case ClipKind::MenuMusic:
            return "menu music";
        case ClipKind::GameplayMusic:
            return "gameplay music";
        case ClipKind::Click:
            return "click";
        case ClipKind::Coin:
            return "coin";
        case ClipKind::Unlock:
            return "unlock";
        case ClipKind::EngineStart:
            return "engine start";
        case ClipKind::EngineHum:
            return "engine hum";
        case ClipKind::Nitro:
            return "nitro";
        case ClipKind::BlowOff:
            return "blow-off";
        case ClipKind::Crowd:
            return "crowd";
        case ClipKind::Train:
            return "train";
        case ClipKind::Lift:
            return "lift";
        case ClipKind::Siren:
            return "siren";
        case ClipKind::LevelComplete:
            return "level complete";
        case ClipKind::LevelFail:
            return "level fail";
        case ClipKind::Countdown:
            return "countdown";
        case ClipKind::Transition:
            return "transition";
        case ClipKind::TyreSqueal:
            return "tyre squeal";
        case ClipKind::Wind:
            return "wind";
        case ClipKind::Thump:
            return "thump";
        case ClipKind::Generic:
            return "tone";
    }
    return "tone";
}

bool isStreamed(ClipKind kind) {
    return kind == ClipKind::MenuMusic || kind == ClipKind::GameplayMusic;
}

bool isContinuous(ClipKind kind) {
    switch (kind) {
        case ClipKind::MenuMusic:
        case ClipKind::GameplayMusic:
        case ClipKind::EngineHum:
        case ClipKind::Nitro:
        case ClipKind::Crowd:
        case ClipKind::Train:
        case ClipKind::Lift:
        case ClipKind::Siren:
        case ClipKind::TyreSqueal:
        case ClipKind::Wind:
            return true;
        default:
            return false;
    }
}

float clipPeak(ClipKind kind) {
    switch (kind) {
        case ClipKind::MenuMusic:
        case ClipKind::GameplayMusic:
            return 0.6f;
        case ClipKind::Siren:
            return 0.45f;
        case ClipKind::Crowd:
            return 0.9f;  // a dense roar, played quietly
        case ClipKind::EngineStart:
            return 0.38f;
        // The jingle and the coin ticks play together over the engine's
        // idle at the finish: made quiet enough that their sum stays under
        // the mixer's limiter.
        case ClipKind::LevelComplete:
        case ClipKind::LevelFail:
            return 0.4f;
        case ClipKind::Coin:
            return 0.22f;
        // A button's click also plays over the drive (the tutorial closed
        // as the engine starts): a tick, not a bang.
        case ClipKind::Click:
            return 0.22f;
        case ClipKind::Lift:
        case ClipKind::Train:
            return 0.55f;
        case ClipKind::Nitro:
            return 0.28f;
        case ClipKind::BlowOff:
            return 0.32f;
        default:
            return 0.85f;
    }
}

float mixCeiling(ClipKind kind) {
    switch (kind) {
        case ClipKind::MenuMusic:
        case ClipKind::GameplayMusic:
            return 0.62f;
        case ClipKind::Siren:
            return 0.2f;
        case ClipKind::Crowd:
            return 0.25f;
        case ClipKind::EngineStart:
            return 0.4f;
        case ClipKind::LevelComplete:
        case ClipKind::LevelFail:
            return 0.42f;
        case ClipKind::Coin:
            return 0.24f;
        case ClipKind::Click:
            return 0.24f;
        case ClipKind::Lift:
        case ClipKind::Train:
            return 0.56f;
        case ClipKind::Nitro:
            return 0.32f;
        case ClipKind::BlowOff:
            return 0.36f;
        default:
            return 0.86f;
    }
}

namespace {
// Where each gear ends, as a share of top speed: short low gears, long top.
constexpr float kGearTops[kEngineGears] = {0.18f, 0.36f, 0.56f, 0.78f, 1.0f};
}  // namespace

int engineGear(float speedKmh, float topSpeedKmh) {
    const float share = std::max(0.0f, speedKmh) / std::max(topSpeedKmh, 1.0f);
    for (int g = 0; g < kEngineGears; ++g)
        if (share < kGearTops[g])
            return g + 1;
    return kEngineGears;
}

float engineHumPitch(float speedKmh, float topSpeedKmh) {
    const float top = std::max(topSpeedKmh, 1.0f);
    const float share = std::clamp(std::max(0.0f, speedKmh) / top, 0.0f, 1.0f);
    const int g = engineGear(speedKmh, top) - 1;
    const float from = g == 0 ? 0.0f : kGearTops[g - 1];
    const float revs = (share - from) / (kGearTops[g] - from);  // 0..1 within the gear
    // Low gears rev from higher up; each shift drops the revs, not to idle.
    const float low = g == 0 ? 0.75f : 1.05f + 0.05f * static_cast<float>(g);
    const float high = 1.7f + 0.1f * static_cast<float>(g);
    return low + (high - low) * revs;
}

std::vector<float> synthesizeClip(std::string_view clipName, float seconds, int sampleRate) {
    return synthesizeClip(classifyClip(clipName), clipName, seconds, sampleRate);
}

std::vector<float> synthesizeClip(ClipKind kind, std::string_view clipName, float seconds,
                                  int sampleRate) {
    const int rate = std::max(sampleRate, 1000);
    const double len = clampedSeconds(seconds);
    const std::size_t n =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(len * rate)));
    const std::uint32_t seed = hashName(clipName);
    Rng rng{seed};

    std::vector<float> out;
    switch (kind) {
        case ClipKind::MenuMusic:
        case ClipKind::GameplayMusic: {
            out.assign(n, 0.0f);
            const MusicPlan plan = planMusic(n, rate, len, seed, kind == ClipKind::GameplayMusic);
            makeMusic(out, plan, seed);
            const std::size_t reference =
                plan.begins[static_cast<std::size_t>(std::min(plan.beats, kMusicLevelBeats))];
            applyGain(out.data(), n, musicGain(peakOf(out.data(), reference), kind));
            return out;
        }
        case ClipKind::EngineHum:
            out.assign(n, 0.0f);
            makeEngineHum(out, rate, len);
            break;
        case ClipKind::Nitro:
            out = seamless(n, rate, [&](std::vector<float>& s) { makeNitro(s, rate, seed); });
            break;
        case ClipKind::Crowd:
            out = seamless(n, rate, [&](std::vector<float>& s) { makeCrowd(s, rate, len, seed); });
            break;
        case ClipKind::Train:
            out = seamless(n, rate, [&](std::vector<float>& s) { makeTrain(s, rate, len, seed); });
            break;
        case ClipKind::Lift:
            out = seamless(n, rate, [&](std::vector<float>& s) { makeLift(s, rate, seed); });
            break;
        case ClipKind::Siren:
            out = seamless(n, rate, [&](std::vector<float>& s) { makeSiren(s, rate, len); });
            break;
        case ClipKind::TyreSqueal:
            out = seamless(n, rate,
                           [&](std::vector<float>& s) { makeTyreSqueal(s, rate, len, seed); });
            break;
        case ClipKind::Wind:
            out = seamless(n, rate, [&](std::vector<float>& s) { makeWind(s, rate, len, seed); });
            break;
        default:
            out.assign(n, 0.0f);
            break;
    }
    switch (kind) {
        case ClipKind::Click:
            makeClick(out, rate, rng);
            break;
        case ClipKind::Coin:
            makeCoin(out, rate, len);
            break;
        case ClipKind::Unlock:
            makeUnlock(out, rate, len, rng);
            break;
        case ClipKind::EngineStart:
            makeEngineStart(out, rate, len);
            break;
        case ClipKind::BlowOff:
            makeBlowOff(out, rate, len, rng);
            break;
        case ClipKind::LevelComplete:
            makeLevelComplete(out, rate, len);
            break;
        case ClipKind::LevelFail:
            makeLevelFail(out, rate, len);
            break;
        case ClipKind::Countdown:
            makeCountdown(out, rate, len);
            break;
        case ClipKind::Transition:
            makeTransition(out, rate, len, rng);
            break;
        case ClipKind::Thump:
            makeThump(out, rate, len, rng);
            break;
        case ClipKind::Generic:
            makeGeneric(out, rate, len);
            break;
        default:
            break;
    }

    normalize(out, clipPeak(kind));
    if (!isContinuous(kind))
        fadeOutEnd(out, rate);
    return out;
}

}  // namespace app

namespace app {

// ---- MusicScore ----------------------------------------------------------------------

MusicScore::MusicScore(ClipKind kind, std::string_view clipName, float seconds, int sampleRate)
    : kind_(kind) {
    const std::uint32_t seed = hashName(clipName);
    const int rate = std::max(sampleRate, 1000);
    const double len = clampedSeconds(seconds);
    const std::size_t n =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(len * rate)));
    plan_ = std::make_shared<const MusicPlan>(
        planMusic(n, rate, len, seed, kind == ClipKind::GameplayMusic));
    // The level, from the first bars as the whole track has it.
    std::vector<float> piece;
    float peak = 0.0f;
    for (std::size_t p = 0; p < std::min<std::size_t>(pieceCount(), kMusicLevelBeats); ++p) {
        makeRawPiece(p, piece);
        peak = std::max(peak, peakOf(piece.data(), piece.size()));
    }
    gain_ = musicGain(peak, kind);
}

int MusicScore::sampleRate() const {
    return plan_->rate;
}

std::size_t MusicScore::size() const {
    return plan_->length;
}

std::size_t MusicScore::pieceCount() const {
    return static_cast<std::size_t>(plan_->beats);
}

std::size_t MusicScore::pieceBegin(std::size_t piece) const {
    return plan_->begins[std::min(piece, pieceCount())];
}

std::size_t MusicScore::pieceAt(std::size_t sample) const {
    const auto& b = plan_->begins;
    const auto it = std::upper_bound(b.begin(), b.end() - 1, sample);
    return static_cast<std::size_t>(it - b.begin()) - 1;
}

void MusicScore::makeRawPiece(std::size_t piece, std::vector<float>& out) const {
    const std::size_t begin = pieceBegin(piece), end = pieceBegin(piece + 1);
    out.assign(end - begin, 0.0f);
    const Track window{out.data(), plan_->length, begin, end - begin};
    // The beat before may ring a sample or two into this one.
    for (std::size_t b = piece > 0 ? piece - 1 : 0; b <= piece; ++b) {
        const MusicPlan::BeatStart& at = plan_->starts[b];
        Rng rng{at.noise};
        int melodyStep = at.melodyStep;
        addBeat(window, *plan_, static_cast<int>(b), rng, melodyStep);
    }
}

void MusicScore::makePiece(std::size_t piece, std::vector<float>& out) const {
    makeRawPiece(piece, out);
    applyGain(out.data(), out.size(), gain_);
}

}  // namespace app
