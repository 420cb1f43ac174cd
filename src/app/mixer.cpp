#include "app/mixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/clip_synth.h"
#include "engine/engine.h"
#include "kit/vehicle_controller.h"

namespace app {

// ---- MixerCore -----------------------------------------------------------------------

MixerCore::Voice* MixerCore::find(Key key) {
    for (Voice& v : voices_)
        if (v.active && v.key == key)
            return &v;
    return nullptr;
}

const MixerCore::Voice* MixerCore::find(Key key) const {
    for (const Voice& v : voices_)
        if (v.active && v.key == key)
            return &v;
    return nullptr;
}

void MixerCore::start(Key key, ClipSamples samples, float gain, float pitch, bool loop,
                      double offsetSeconds) {
    if (!samples || samples->empty())
        return;
    Voice* v = find(key);
    if (!v)
        for (Voice& free : voices_)
            if (!free.active) {
                v = &free;
                break;
            }
    if (!v)
        return;
    v->active = true;
    v->key = key;
    v->samples = std::move(samples);
    const double len = static_cast<double>(v->samples->size());
    double pos = std::max(0.0, offsetSeconds) * sampleRate_;
    if (loop)
        pos = std::fmod(pos, len);
    v->position = pos;
    v->gain = v->currentGain = std::max(0.0f, gain);
    v->pitch = std::max(0.01f, pitch);
    v->loop = loop;
    v->peak = 0.0f;
    if (!loop && pos >= len)
        v->active = false;
}

void MixerCore::stop(Key key) {
    if (Voice* v = find(key))
        v->active = false;
}

void MixerCore::stopAll() {
    for (Voice& v : voices_)
        v.active = false;
}

void MixerCore::set(Key key, float gain, float pitch, bool loop) {
    if (Voice* v = find(key)) {
        v->gain = std::max(0.0f, gain);
        v->pitch = std::max(0.01f, pitch);
        v->loop = loop;
    }
}

bool MixerCore::playing(Key key) const {
    return find(key) != nullptr;
}

float MixerCore::gain(Key key) const {
    const Voice* v = find(key);
    return v ? v->gain : 0.0f;
}

float MixerCore::pitch(Key key) const {
    const Voice* v = find(key);
    return v ? v->pitch : 0.0f;
}

int MixerCore::voiceCount() const {
    return static_cast<int>(
        std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.active; }));
}

float MixerCore::takePeak(Key key) {
    for (Voice& v : voices_)
        if (v.key == key && (v.active || v.peak > 0.0f)) {
            const float p = v.peak;
            v.peak = 0.0f;
            return p;
        }
    return 0.0f;
}

void MixerCore::render(float* out, int frames) {
    std::fill(out, out + 2 * frames, 0.0f);
    for (Voice& v : voices_) {
        if (!v.active)
            continue;
        const std::vector<float>& s = *v.samples;
        const double len = static_cast<double>(s.size());
        const float g0 = v.currentGain;
        const float dg = frames > 0 ? (v.gain - g0) / static_cast<float>(frames) : 0.0f;
        float peak = v.peak;
        for (int i = 0; i < frames; ++i) {
            if (v.position >= len) {
                if (!v.loop) {
                    v.active = false;
                    break;
                }
                v.position = std::fmod(v.position, len);
            }
            const std::size_t a = static_cast<std::size_t>(v.position);
            const std::size_t b = a + 1 < s.size() ? a + 1 : (v.loop ? 0 : a);
            const float f = static_cast<float>(v.position - static_cast<double>(a));
            const float sample = s[a] + (s[b] - s[a]) * f;
            const float g = g0 + dg * static_cast<float>(i + 1);
            out[2 * i] += sample * g;
            out[2 * i + 1] += sample * g;
            peak = std::max(peak, std::abs(sample * g));
            v.position += v.pitch;
        }
        v.peak = peak;
        v.currentGain = v.gain;
        if (!v.active)
            v.samples.reset();
    }
    constexpr float kRoom = 1.0f - kLimiterKnee;
    for (int i = 0; i < 2 * frames; ++i) {
        const float a = std::abs(out[i]);
        if (a > kLimiterKnee)
            out[i] = std::copysign(
                std::min(1.0f, kLimiterKnee + kRoom * std::tanh((a - kLimiterKnee) / kRoom)),
                out[i]);
    }
}

// ---- ClipBank ------------------------------------------------------------------------

ClipSamples ClipBank::get(const engine::AudioClip& clip) {
    auto key = std::make_pair(clip.name, clip.length);
    auto it = clips_.find(key);
    if (it == clips_.end()) {
        Entry e;
        auto make = [name = clip.name, length = clip.length, rate = sampleRate_]() -> ClipSamples {
            return std::make_shared<const std::vector<float>>(synthesizeClip(name, length, rate));
        };
        if (clip.length > kBackgroundSeconds) {
            e.making = std::async(std::launch::async, make).share();
            clips_.emplace(std::move(key), std::move(e));
            return nullptr;  // never ready in the call that starts it, however quick
        }
        e.ready = make();
        it = clips_.emplace(std::move(key), std::move(e)).first;
    }
    Entry& e = it->second;
    if (!e.ready && e.making.valid() &&
        e.making.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        e.ready = e.making.get();
        e.making = {};
    }
    return e.ready;
}

void ClipBank::waitForPending() {
    for (auto& [key, e] : clips_)
        if (e.making.valid())
            e.making.wait();
}

// ---- EngineMixer ---------------------------------------------------------------------

namespace {
MixerCore::Key keyOf(const engine::AudioSource& s) {
    return reinterpret_cast<MixerCore::Key>(&s);
}

bool audible(const engine::AudioSource& s) {
    return s.enabled() && s.gameObject().activeInHierarchy() && !s.gameObject().pendingDestroy();
}
}  // namespace

EngineMixer::EngineMixer(MixerCore& core, std::function<void()> lock, std::function<void()> unlock)
    : core_(core), bank_(core.sampleRate()), lock_(std::move(lock)), unlock_(std::move(unlock)) {}

float EngineMixer::listenerGain(engine::Engine& engine) {
    bool any = false;
    for (engine::GameObject* o : engine.objects()) {
        if (o->pendingDestroy())
            continue;
        for (const auto& c : o->components()) {
            const auto* l = dynamic_cast<const engine::AudioListener*>(c.get());
            if (!l)
                continue;
            any = true;
            if (l->enabled() && o->activeInHierarchy())
                return 1.0f;
        }
    }
    return any ? 0.0f : 1.0f;
}

float EngineMixer::sourceGain(const engine::AudioSource& s, float listenerVolume,
                              float listenerSwitch) {
    if (!audible(s))
        return 0.0f;
    return std::clamp(s.volume, 0.0f, 1.0f) * std::clamp(listenerVolume, 0.0f, 1.0f) *
           listenerSwitch;
}

float EngineMixer::sourcePitch(const engine::AudioSource& s) {
    float pitch = s.pitch;
    if (s.clip && classifyClip(s.clip->name) == ClipKind::EngineHum) {
        for (engine::GameObject* o = &s.gameObject(); o; o = o->parent())
            if (auto* v = o->getComponent<kit::VehicleController>()) {
                pitch *= engineHumPitch(v->speed, v->spec.topSpeed);
                break;
            }
    }
    return std::max(pitch, 0.01f);
}

void EngineMixer::startVoice(engine::AudioSource& source, double offsetSeconds) {
    if (!source.clip)
        return;
    const ClipSamples samples = bank_.get(*source.clip);
    const MixerCore::Key key = keyOf(source);
    lock();
    meterPlaying();  // what the key played before counts before it restarts
    if (samples)
        core_.start(key, samples, sourceGain(source, listenerVolume_, listenerSwitch_),
                    sourcePitch(source), source.loop, offsetSeconds);
    else
        core_.stop(key);  // whatever the source played before ends now
    unlock();
    std::erase_if(playing_, [key](const Playing& p) { return p.key == key; });
    playing_.push_back({engine::Ref<engine::AudioSource>(source), key, source.startedAt(), !samples,
                        source.clip->name});
}

void EngineMixer::meterPlaying() {
    for (const Playing& p : playing_) {
        const float peak = core_.takePeak(p.key);
        if (peak > 0.0f) {
            float& heard = heardPeaks_[p.clip];
            heard = std::max(heard, peak);
        }
    }
}

void EngineMixer::played(engine::AudioSource& source) {
    listenerVolume_ = source.engine().audio().listenerVolume;
    listenerSwitch_ = listenerGain(source.engine());
    startVoice(source, 0.0);
}

void EngineMixer::stopped(engine::AudioSource& source) {
    const MixerCore::Key key = keyOf(source);
    lock();
    meterPlaying();
    core_.stop(key);
    unlock();
    std::erase_if(playing_, [key](const Playing& p) { return p.key == key; });
}

void EngineMixer::stopAll() {
    lock();
    core_.stopAll();
    unlock();
    playing_.clear();
}

void EngineMixer::sync(engine::Engine& engine) {
    listenerVolume_ = engine.audio().listenerVolume;
    listenerSwitch_ = listenerGain(engine);

    const double now = engine.time().realtime;
    // Sources whose clip has just been made start as far in as they would
    // have played. Collected first: starting one rewrites playing_.
    ready_.clear();
    for (const Playing& p : playing_) {
        engine::AudioSource* s = p.source.get();
        if (p.waiting && s && s->clip && s->isPlaying() && bank_.get(*s->clip))
            ready_.push_back(s);
    }
    for (engine::AudioSource* s : ready_)
        startVoice(*s, now - s->startedAt());

    lock();
    meterPlaying();
    for (auto it = playing_.begin(); it != playing_.end();) {
        engine::AudioSource* s = it->source.get();
        if (!s || !s->isPlaying()) {
            // Destroyed, stopped behind our back, or a one-shot the engine
            // counts as finished.
            core_.stop(it->key);
            it = playing_.erase(it);
            continue;
        }
        core_.set(it->key, sourceGain(*s, listenerVolume_, listenerSwitch_), sourcePitch(*s),
                  s->loop);
        ++it;
    }
    unlock();

    // Sources playing that no voice stands for: start them where they are.
    for (engine::AudioSource* s : engine.findObjectsOfType<engine::AudioSource>()) {
        if (!s->isPlaying())
            continue;
        const MixerCore::Key key = keyOf(*s);
        const bool known = std::any_of(playing_.begin(), playing_.end(), [&](const Playing& p) {
            return p.key == key && p.startedAt == s->startedAt();
        });
        if (!known)
            startVoice(*s, now - s->startedAt());
    }
}

}  // namespace app
